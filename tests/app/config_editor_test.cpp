// The configuration editors' controller: reading and writing wsl.conf through
// the backend (with confirmations, conflicts and stale results), loading and
// saving .wslconfig in a temporary folder, and structured field edits applied
// to the raw text.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/app.h"
#include "app_fakes.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace quill::app::test {
namespace {

namespace fs = std::filesystem;
using quill::test::readText;
using quill::test::TempDir;
using quill::test::writeText;

// A backend whose distributions share one wsl.conf text; reads may be held
// at a gate. With `checked`, it also offers the checked write, which refuses
// a file that no longer holds the original.
class ConfBackend : public FakeBackend, public CheckedConfigBackend {
 public:
  // file and setFile take the lock because, in manual-dispatch tests, App's worker calls the
  // backend while the test reads or replaces the text.
  std::string file() {
    std::lock_guard lock(mu_);
    return file_;
  }
  void setFile(std::string text) {
    std::lock_guard lock(mu_);
    file_ = std::move(text);
  }
  // A scripted failure that every read returns once it is set.
  std::optional<Error> readError;                  // set before sharing
  Gate* readGate = nullptr;                        // set before sharing
  std::string nextBackup = "/etc/wsl.conf.bak-1";  // what a checked write reports

  // Records the call, then blocks on the gate if one is set, so a test can move the selection
  // while the read is still in flight.
  Result<std::string> ReadDistroConfig(const Context&, const wsl::Distro& d) override {
    record("ReadDistroConfig " + d.Name);
    if (readGate) {
      EXPECT_TRUE(readGate->wait());
    }
    if (readError) return fail(*readError);
    return file();
  }
  Result<std::string> WriteDistroConfig(const Context&, const wsl::Distro& d,
                                        std::string_view text) override {
    record("WriteDistroConfig " + d.Name);
    setFile(std::string(text));
    return std::string("/etc/wsl.conf.bak-plain");
  }
  // The compare and the write happen under one lock. If the current text differs from the original
  // the editor read, nothing is written and a Conflict error comes back.
  Result<std::string> WriteDistroConfigChecked(const Context&, const wsl::Distro& d,
                                               std::string_view text,
                                               std::string_view original) override {
    record("WriteDistroConfigChecked " + d.Name);
    std::lock_guard lock(mu_);
    if (file_ != original) return fail("配置已被外部修改，请重新读取后合并", ErrorKind::Conflict);
    file_ = std::string(text);
    return nextBackup;
  }

 private:
  std::mutex mu_;
  std::string file_;
};

// Only the base interface: writes take the plain path.
class PlainConfBackend : public FakeBackend {
 public:
  // Reads return the current text; no checked write is offered, so App must use WriteDistroConfig.
  Result<std::string> ReadDistroConfig(const Context&, const wsl::Distro&) override { return text; }
  Result<std::string> WriteDistroConfig(const Context&, const wsl::Distro& d,
                                        std::string_view t) override {
    record("WriteDistroConfig " + d.Name);
    text = std::string(t);
    return std::string("/etc/wsl.conf.bak-plain");
  }
  std::string text = "[boot]\nsystemd=true\n";
};

// A running Ubuntu and a stopped Debian with distinct IDs and paths, so their identities can be
// told apart.
std::vector<wsl::Distro> twoDistros() {
  return {distro("Ubuntu", wsl::State::Running, "{u}", "C:\\u"),
          distro("Debian", wsl::State::Stopped, "{d}", "C:\\d")};
}

// App over ConfBackend. Without `manual` asynchronous calls run inline.
struct Editor {
  // The shared file starts as a commented [boot] section. With manual set, results that workers
  // dispatch wait in the dispatcher until the test runs them.
  explicit Editor(bool manual = false) {
    backend = std::make_shared<ConfBackend>();
    backend->setFile("# mine\n[boot]\nsystemd=false\n");
    app = New(backend, nullptr, nullptr, nullptr);
    app->Distros = twoDistros();
    if (manual) app->Dispatch = dispatch.hook();
  }
  ~Editor() { app.reset(); }
  void select(std::string_view name) { app->Select(name); }
  // Runs what the workers dispatched until `done`.
  template <class P>
  void drainUntil(P done) {
    // Each round waits for queued work and runs it; a failed wait fails the test and returns
    // instead of looping forever.
    while (!done()) {
      ASSERT_TRUE(dispatch.waitQueued());
      dispatch.runAll();
    }
  }

  ManualDispatcher dispatch;
  std::shared_ptr<ConfBackend> backend;
  std::unique_ptr<App> app;
};

TEST(DistroConfig, ReadingARunningDistributionLoadsItsText) {
  Editor e;
  // Without a selection the read is refused before the backend is called.
  e.app->ReadConf();
  EXPECT_EQ(e.app->ConfigPage.Err, "请先选择发行版");

  e.select("Ubuntu");
  // Inline dispatch completes the read at once: the text and the original match, and the identity
  // and target record which installation they came from.
  e.app->ReadConf();
  EXPECT_TRUE(e.app->ConfigPage.Loaded);
  EXPECT_FALSE(e.app->ConfigPage.Busy);
  EXPECT_EQ(e.app->ConfigPage.Text, "# mine\n[boot]\nsystemd=false\n");
  EXPECT_EQ(e.app->ConfigPage.Original, e.app->ConfigPage.Text);
  EXPECT_EQ(e.app->ConfigPage.Identity, identity(e.app->Distros[0]));
  EXPECT_EQ(e.app->ConfigPage.Target, "Ubuntu");
  EXPECT_TRUE(e.app->ConfigPage.Err.empty());
}

TEST(DistroConfig, AStoppedDistributionIsReadOnlyAfterConfirming) {
  Editor e;
  e.select("Debian");
  // Reading a stopped distribution first raises a confirmation and touches nothing, and dropping
  // the confirmation cancels the read.
  e.app->ReadConf();
  ASSERT_TRUE(e.app->Confirm);
  EXPECT_EQ(e.app->Confirm->Kind, ConfirmKind::ReadConf);
  EXPECT_EQ(e.backend->count("ReadDistroConfig"), 0);

  e.app->Confirm.reset();  // cancelled: nothing happens
  EXPECT_FALSE(e.app->ConfigPage.Loaded);
  EXPECT_EQ(e.backend->count("ReadDistroConfig"), 0);

  e.app->ReadConf();
  e.app->ConfirmRun();
  EXPECT_EQ(e.backend->count("ReadDistroConfig Debian"), 1);
  EXPECT_TRUE(e.app->ConfigPage.Loaded);
}

TEST(DistroConfig, ConfirmingAReadAfterTheSelectionMovedReadsNothing) {
  Editor e;
  e.select("Debian");
  // The confirmation remembers its target, so running it after the selection changed fails with an
  // error instead of reading the new selection.
  e.app->ReadConf();
  ASSERT_TRUE(e.app->Confirm);
  e.select("Ubuntu");  // e.g. the poller dropped the selection meanwhile
  e.app->ConfirmRun();
  EXPECT_EQ(e.backend->count("ReadDistroConfig"), 0);
  EXPECT_EQ(e.app->ConfigPage.Err, "配置目标已变化，请重新读取");
  EXPECT_FALSE(e.app->ConfigPage.Busy);
}

TEST(DistroConfig, AReadErrorShowsItsText) {
  Editor e;
  e.backend->readError = Error("读取失败: 权限不足");
  e.select("Ubuntu");
  e.app->ReadConf();
  EXPECT_FALSE(e.app->ConfigPage.Loaded);
  EXPECT_FALSE(e.app->ConfigPage.Busy);
  EXPECT_EQ(e.app->ConfigPage.Err, "读取失败: 权限不足");
}

TEST(DistroConfig, SavingNeedsASuccessfulReadOfTheSelection) {
  Editor e;
  e.select("Ubuntu");
  // Writing before any successful read of the selection is refused.
  e.app->WriteConf();
  EXPECT_EQ(e.app->ConfigPage.Err, "请先成功读取当前发行版的配置");
  EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);
}

TEST(DistroConfig, TwoSuccessiveSavesCompareAgainstTheLastWrite) {
  Editor e;
  e.select("Ubuntu");
  e.app->ReadConf();
  e.app->ConfigPage.Text = "[boot]\nsystemd=true\n";
  // The checked write compares against Original, which is then set to the written text, so the
  // second save does not mistake its own first write for an outside change.
  e.app->WriteConf();
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=true\n");
  EXPECT_EQ(e.app->ConfigPage.Original, "[boot]\nsystemd=true\n");
  EXPECT_EQ(e.app->ConfigPage.Msg, e.app->t("settings.restartHint") + " " +
                                       e.app->t("settings.backupPath", "/etc/wsl.conf.bak-1"));

  e.app->ConfigPage.Text = "[boot]\nsystemd=false\n";
  e.app->WriteConf();
  EXPECT_TRUE(e.app->ConfigPage.Err.empty()) << e.app->ConfigPage.Err;
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=false\n");
  EXPECT_EQ(e.backend->count("WriteDistroConfigChecked"), 2);
}

// The user field refused, or lines WSL skips, stop the save; neither loses
// the text. A write that made no backup says nothing about one.
TEST(DistroConfig, RefusedFieldsAndUnknownLinesStopTheSave) {
  Editor e;
  e.select("Ubuntu");
  e.app->ReadConf();
  // A draft that the user field refuses blocks the save and names that field; nothing is written.
  e.app->ConfigPage.Drafts["field:default-user"] = "Not A User";
  e.app->WriteConf();
  EXPECT_EQ(e.app->refusedConfigFields(DistroConfigFields),
            e.app->t("conf.fieldsRefused", e.app->t("manage.user")));
  EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);

  e.app->ConfigPage.Drafts["field:default-user"] = "dev";
  e.app->ConfigPage.Text += "systemd on\n";
  e.app->WriteConf();
  EXPECT_EQ(e.app->ConfigPage.Lines.Text, e.app->t("conf.notUnderstood", "4"));
  EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);

  // Those lines were shown already, so this save goes ahead. The accepted user draft lands in a
  // new [user] section, and with no backup path the message is only the restart hint.
  e.backend->nextBackup = "";
  e.app->WriteConf();
  EXPECT_EQ(e.backend->file(),
            "# mine\n[boot]\nsystemd=false\nsystemd on\n\n[user]\ndefault = dev\n");
  EXPECT_EQ(e.app->ConfigPage.Msg, e.app->t("settings.restartHint"));
}

TEST(DistroConfig, AFileChangedInsideTheDistributionIsNotOverwritten) {
  Editor e;
  e.select("Ubuntu");
  e.app->ReadConf();
  // The file changes behind the editor. WriteConf compares it with Original before writing, so the
  // checked write is never called and the editor must read again.
  e.backend->setFile("[boot]\nsystemd=true\n# someone else\n");
  e.app->ConfigPage.Text = "[user]\ndefault=me\n";
  e.app->WriteConf();
  EXPECT_EQ(e.app->ConfigPage.Err, "配置已被外部修改，请重新读取后合并");
  EXPECT_FALSE(e.app->ConfigPage.Loaded) << "the user must read again";
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=true\n# someone else\n");
  EXPECT_EQ(e.backend->count("WriteDistroConfigChecked"), 0) << "the pre-check already refused";
}

TEST(DistroConfig, StoppedOrEmptiedFilesAskBeforeWriting) {
  struct Case {
    std::string name, text;
    ConfirmKind kind;
  };
  // A stopped target asks before writing. Text that is empty or only whitespace asks before
  // clearing, even on a running distribution, and the confirmation keeps the text it was raised
  // with.
  for (const Case& c : {Case{"Debian", "[boot]\nsystemd=true\n", ConfirmKind::WriteConf},
                        Case{"Ubuntu", " \n\t", ConfirmKind::ClearConf},
                        Case{"Debian", "", ConfirmKind::ClearConf}}) {
    SCOPED_TRACE(c.name + (c.kind == ConfirmKind::WriteConf ? " writeconf" : " clearconf"));
    Editor e;
    e.select(c.name);
    e.app->ReadConf();
    if (e.app->Confirm) e.app->ConfirmRun();  // the read of a stopped one
    ASSERT_TRUE(e.app->ConfigPage.Loaded);
    e.app->ConfigPage.Text = c.text;
    e.app->WriteConf();
    ASSERT_TRUE(e.app->Confirm);
    EXPECT_EQ(e.app->Confirm->Kind, c.kind);
    EXPECT_EQ(e.app->Confirm->Text, c.text);
    EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);

    e.app->ConfigPage.Text = "changed after asking";  // the confirmation keeps its copy
    e.app->ConfirmRun();
    EXPECT_EQ(e.backend->file(), c.text);
  }
}

TEST(DistroConfig, AWriteConfirmedForAnotherFileIsRefused) {
  Editor e;
  e.select("Debian");
  e.app->ReadConf();
  e.app->ConfirmRun();
  e.app->ConfigPage.Text = "[boot]\nsystemd=true\n";
  e.app->WriteConf();
  ASSERT_TRUE(e.app->Confirm);
  // The pending write is copied, the editor moves to Ubuntu and reads it, and then the old
  // confirmation is put back and run; its target no longer matches, so it is refused.
  Confirm pending = *e.app->Confirm;

  // Meanwhile the editor moved on to Ubuntu and read it.
  e.select("Ubuntu");
  e.app->ReadConf();
  ASSERT_TRUE(e.app->ConfigPage.Loaded);
  e.app->Confirm = pending;
  e.app->ConfirmRun();
  EXPECT_EQ(e.app->ConfigPage.Err, "配置目标已变化，请重新读取");
  EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);
}

TEST(DistroConfig, ABackendWithoutTheCheckedWriteUsesThePlainOne) {
  // A backend without CheckedConfigBackend takes the plain write, and its backup path reaches the
  // message.
  auto backend = std::make_shared<PlainConfBackend>();
  auto app = New(backend, nullptr, nullptr, nullptr);
  app->Distros = twoDistros();
  app->Select("Ubuntu");
  app->ReadConf();
  app->ConfigPage.Text = "[boot]\nsystemd=false\n";
  app->WriteConf();
  EXPECT_EQ(backend->count("WriteDistroConfig Ubuntu"), 1);
  EXPECT_EQ(backend->text, "[boot]\nsystemd=false\n");
  EXPECT_NE(app->ConfigPage.Msg.find("/etc/wsl.conf.bak-plain"), std::string::npos);
}

TEST(DistroConfig, ALateReadForAnEarlierSelectionIsDropped) {
  // The read is held at the gate while the selection moves to Debian, which clears Busy. Once the
  // gate opens, the result is dropped, the editor stays empty and Debian stays the target.
  Gate gate;
  Editor e(true);
  e.backend->readGate = &gate;
  e.select("Ubuntu");
  e.app->ReadConf();
  EXPECT_TRUE(e.app->ConfigPage.Busy);
  e.select("Debian");
  EXPECT_FALSE(e.app->ConfigPage.Busy);
  gate.open();
  e.app->waitBackground();
  e.dispatch.runAll();
  EXPECT_FALSE(e.app->ConfigPage.Loaded);
  EXPECT_TRUE(e.app->ConfigPage.Text.empty());
  EXPECT_EQ(e.app->ConfigPage.Target, "Debian");
}

TEST(DistroConfig, ALateWriteForAnEarlierSelectionIsDropped) {
  Editor e(true);
  e.select("Ubuntu");
  e.app->ReadConf();
  // Drains until the read has landed, so the write starts from a loaded editor.
  e.drainUntil([&] { return e.app->ConfigPage.Loaded; });
  e.app->ConfigPage.Text = "[boot]\nsystemd=true\n";
  e.app->WriteConf();
  EXPECT_TRUE(e.app->ConfigPage.Busy);
  // Moving away mid-write does not stop the write in the backend, but its result and message are
  // not applied to the new selection.
  e.select("Debian");
  e.app->waitBackground();
  e.dispatch.runAll();
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=true\n") << "the write itself went through";
  EXPECT_TRUE(e.app->ConfigPage.Original.empty())
      << "but its result does not land in Debian's editor";
  EXPECT_TRUE(e.app->ConfigPage.Msg.empty());
  EXPECT_FALSE(e.app->ConfigPage.Busy);
}

// --- .wslconfig ---

struct Global {
  // The editor points at a file in a fresh temporary folder; the file itself is not created.
  Global() {
    app = New(std::make_shared<FakeBackend>(), nullptr, nullptr, nullptr);
    app->ConfigPage.Global.Path = path.string();
  }
  GlobalConfigState& editor() { return app->ConfigPage.Global; }
  // The structured field wsl2.`key` loses the focus.
  void leave(std::string_view key) {
    app->leaveConfigField(key, editor().Text, editor().Err, "wsl2", key);
  }
  TempDir dir;  // outlives app
  fs::path path = dir / ".wslconfig";
  std::unique_ptr<App> app;
};

// A hand-written file with leading bytes, CRLF endings, an inline comment, a second section and no
// final newline, used to show which bytes a structured edit touches.
constexpr std::string_view kUserFile =
    "\xEF\xBB\xBF# tuned by hand\r\n[wsl2]\r\nmemory = 4GB  # half\r\nkernelCommandLine = quiet\r\n"
    "\r\n[experimental]\r\nsparseVhd=true";

TEST(GlobalConfig, LoadingReadsTheFileOrNotesThatItIsMissing) {
  Global g;
  // A missing file still gives a document to edit, marked as not existing and with an empty text.
  g.app->LoadWSLConfig();
  EXPECT_TRUE(g.editor().Document);
  EXPECT_FALSE(g.editor().Exists);
  EXPECT_EQ(g.editor().Msg, "文件不存在，保存后创建");
  EXPECT_TRUE(g.editor().Text.empty());

  writeText(g.path, kUserFile);
  g.app->LoadWSLConfig();
  EXPECT_TRUE(g.editor().Exists);
  EXPECT_TRUE(g.editor().Msg.empty());
  EXPECT_EQ(g.editor().Text, kUserFile);
  EXPECT_EQ(g.editor().Original, kUserFile);

  // An empty path is refused with an error.
  g.editor().Path.clear();
  g.app->LoadWSLConfig();
  EXPECT_EQ(g.editor().Err, "配置路径为空");
}

TEST(GlobalConfig, AStructuredEditKeepsEveryOtherByte) {
  Global g;
  writeText(g.path, kUserFile);
  g.app->LoadWSLConfig();

  // memory is replaced in place and keeps its inline comment, though the spacing shrinks to one
  // space. swap is new and is appended at the end of [wsl2] with CRLF, before the blank line, and
  // every other byte, the leading ones included, stays as it was.
  g.app->ConfigPage.Drafts["field:memory"] = "8GB";
  g.leave("memory");
  g.app->ConfigPage.Drafts["field:swap"] = "0";
  g.leave("swap");
  const std::string expected =
      "\xEF\xBB\xBF# tuned by hand\r\n[wsl2]\r\nmemory = 8GB # half\r\nkernelCommandLine = "
      "quiet\r\nswap = 0\r\n"
      "\r\n[experimental]\r\nsparseVhd=true";
  EXPECT_EQ(g.editor().Text, expected);
  EXPECT_TRUE(g.app->ConfigPage.Drafts.empty());
  EXPECT_TRUE(g.editor().Err.empty());

  g.app->SaveWSLConfig();
  EXPECT_TRUE(g.editor().Err.empty()) << g.editor().Err;
  EXPECT_EQ(readText(g.path), expected);
  EXPECT_EQ(g.editor().Original, expected);
  // After the save, the message holds the restart hint followed by " · " and the backup's name.
  EXPECT_NE(g.editor().Msg.find(g.app->t("settings.restartHint") + " · "), std::string::npos)
      << "a backup of the previous file is named: " << g.editor().Msg;
}

TEST(GlobalConfig, ARejectedValueKeepsTheDraftAndTheText) {
  Global g;
  g.app->LoadWSLConfig();
  // "8" is refused while "8GB" is accepted. The error is kept per field and prefixed with the
  // section and key, and both the draft and the text stay untouched.
  g.app->ConfigPage.Drafts["field:memory"] = "8";
  g.leave("memory");
  const std::string& refused = g.app->ConfigPage.FieldErrs["field:memory"];
  EXPECT_TRUE(refused.starts_with("wsl2.memory: ")) << refused;
  EXPECT_TRUE(g.editor().Err.empty()) << "the error belongs to the field";
  EXPECT_EQ(g.app->ConfigPage.Drafts["field:memory"], "8");
  EXPECT_TRUE(g.editor().Text.empty());

  g.app->ConfigPage.Drafts["field:memory"] = "8GB";
  g.leave("memory");
  EXPECT_TRUE(g.app->ConfigPage.FieldErrs.empty());
  // With no file loaded, an accepted value creates the [wsl2] section with LF endings.
  EXPECT_EQ(g.editor().Text, "[wsl2]\nmemory = 8GB\n");
}

// Every refused field keeps its error while the others are edited, and no
// save happens until each is fixed: saving then would drop what was typed.
TEST(GlobalConfig, EveryRefusedFieldBlocksTheSave) {
  Global g;
  writeText(g.path, "[wsl2]\nswap=0\n");
  g.app->LoadWSLConfig();
  auto& drafts = g.app->ConfigPage.Drafts;
  auto& refused = g.app->ConfigPage.FieldErrs;
  // memory and processors are refused, while swap is accepted and replaces its line; both refused
  // fields are named, joined with "、".
  drafts["field:memory"] = "lots";
  g.leave("memory");
  drafts["field:processors"] = "-1";
  g.leave("processors");
  drafts["field:swap"] = "2GB";
  g.leave("swap");
  EXPECT_TRUE(refused.contains("field:memory"));
  EXPECT_TRUE(refused.contains("field:processors"));
  EXPECT_EQ(refused.size(), 2u);
  EXPECT_EQ(g.app->refusedConfigFields(GlobalConfigFields),
            g.app->t("conf.fieldsRefused", "内存上限、处理器数量"));

  // Any refused field blocks the save, so the file keeps its old text.
  g.app->SaveWSLConfig();
  EXPECT_EQ(readText(g.path), "[wsl2]\nswap=0\n");

  drafts["field:processors"] = "4";
  g.leave("processors");
  g.app->SaveWSLConfig();
  EXPECT_EQ(readText(g.path), "[wsl2]\nswap=0\n") << "memory is still refused";
  EXPECT_EQ(g.app->refusedConfigFields(GlobalConfigFields),
            g.app->t("conf.fieldsRefused", "内存上限"));

  // Typing still in a field when Save is pressed counts like a field left.
  drafts["field:memory"] = "6GB";
  g.app->SaveWSLConfig();
  EXPECT_TRUE(g.editor().Err.empty()) << g.editor().Err;
  // The pending memory draft is applied on save: swap was edited in place, and processors and
  // memory are appended in the order they were accepted.
  EXPECT_EQ(readText(g.path), "[wsl2]\nswap = 2GB\nprocessors = 4\nmemory = 6GB\n");
  EXPECT_TRUE(drafts.empty());
  EXPECT_TRUE(g.app->refusedConfigFields(GlobalConfigFields).empty());

  // A load starts over: nothing refused, nothing pending.
  drafts["field:memory"] = "x";
  g.leave("memory");
  g.app->LoadWSLConfig();
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(drafts.empty());
}

// Lines WSL skips stop the first save with their numbers; saving again writes
// them as they are, until a line not shown yet appears.
TEST(GlobalConfig, LinesWslDoesNotUnderstandAreShownBeforeSaving) {
  Global g;
  writeText(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  LineWarning& warning = g.editor().Lines;
  g.editor().Text = "[wsl2]\nmemory=4GB\nswap 2GB\n# fine\n[wsl2\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(warning.Text, g.app->t("conf.notUnderstood", "3、5"));
  EXPECT_EQ(readText(g.path), "[wsl2]\nmemory=4GB\n");

  // Saving again with the same lines clears the warning and writes the text as it is.
  g.app->SaveWSLConfig();
  EXPECT_TRUE(warning.Text.empty());
  EXPECT_EQ(readText(g.path), "[wsl2]\nmemory=4GB\nswap 2GB\n# fine\n[wsl2\n");

  g.editor().Text = "[wsl2]\nmemory=8GB\nswap 2GB\n# fine\n[wsl2\n";
  g.app->SaveWSLConfig();
  EXPECT_TRUE(warning.Text.empty()) << "the same lines were shown already";
  EXPECT_EQ(readText(g.path), g.editor().Text);

  // A new bad line, 6, stops the save again, and the list repeats every bad line.
  g.editor().Text += "oops\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(warning.Text, g.app->t("conf.notUnderstood", "3、5、6"));
  EXPECT_NE(readText(g.path), g.editor().Text);

  // Many lines: the list stops after twelve.
  g.app->LoadWSLConfig();
  std::string many = "[wsl2]\n";
  // Fourteen bad lines, numbered 2 to 15: the list shows twelve of them and then an ellipsis.
  for (int i = 0; i < 14; ++i) many += "x\n";
  g.editor().Text = many;
  g.app->SaveWSLConfig();
  EXPECT_EQ(warning.Text,
            g.app->t("conf.notUnderstood", "2、3、4、5、6、7、8、9、10、11、12、13、…"));
}

TEST(GlobalConfig, ABlankDraftLeavesTheKeyInTheFile) {
  Global g;
  writeText(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  // A blank draft is dropped without touching the key, and it clears the earlier error for that
  // field.
  g.app->ConfigPage.FieldErrs["field:memory"] = "wsl2.memory: earlier mistake";
  g.app->ConfigPage.Drafts["field:memory"] = "  ";
  g.leave("memory");
  EXPECT_EQ(g.editor().Text, "[wsl2]\nmemory=4GB\n");
  EXPECT_TRUE(g.app->ConfigPage.FieldErrs.empty());
  EXPECT_TRUE(g.app->ConfigPage.Drafts.empty());
}

TEST(GlobalConfig, RawEditsSaveAsTypedAndAConflictIsRefused) {
  Global g;
  writeText(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  g.editor().Text = "[wsl2]\nmemory=6GB\n# raw note\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(readText(g.path), "[wsl2]\nmemory=6GB\n# raw note\n");

  // Another writer changes the file after the last save, so the next save is refused and the file
  // keeps that writer's text.
  writeText(g.path, "[wsl2]\nmemory=2GB\n");  // another writer
  g.editor().Text = "[wsl2]\nmemory=7GB\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(g.editor().Err, "配置已被外部修改，请重新读取后合并");
  EXPECT_EQ(readText(g.path), "[wsl2]\nmemory=2GB\n");

  // Saving stays blocked until a reload picks up the other writer's text.
  g.app->SaveWSLConfig();
  EXPECT_EQ(readText(g.path), "[wsl2]\nmemory=2GB\n");
  g.app->LoadWSLConfig();
  EXPECT_TRUE(g.editor().Err.empty());
  EXPECT_EQ(g.editor().Text, "[wsl2]\nmemory=2GB\n");
}

TEST(GlobalConfig, SavingBeforeALoadIsRefused) {
  Global g;
  g.editor().Text = "[wsl2]\nmemory=6GB\n";
  // Saving with no load is refused, and no file is created.
  g.app->SaveWSLConfig();
  EXPECT_EQ(g.editor().Err, "尚未加载 .wslconfig");
  EXPECT_FALSE(fs::exists(g.path));
}

TEST(GlobalConfig, EmptyingTheFileAsksFirst) {
  Global g;
  writeText(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  // A text of only a newline counts as emptying the file: the save asks first and writes only once
  // confirmed.
  g.editor().Text = "\n";
  g.app->SaveWSLConfig();
  ASSERT_TRUE(g.app->Confirm);
  EXPECT_EQ(g.app->Confirm->Kind, ConfirmKind::ClearGlobal);
  EXPECT_EQ(readText(g.path), "[wsl2]\nmemory=4GB\n");
  g.app->ConfirmRun();
  EXPECT_EQ(readText(g.path), "\n");
  EXPECT_TRUE(g.editor().Err.empty());
}

TEST(GlobalConfig, ALoadForAnEarlierPathIsDropped) {
  Global g;
  writeText(g.path, "[wsl2]\nmemory=4GB\n");
  ManualDispatcher dispatch;
  g.app->Dispatch = dispatch.hook();
  g.app->LoadWSLConfig();
  // The path changes while the load runs in the background, so its result is dropped, leaving no
  // document and no text.
  g.editor().Path = (g.dir / "other.wslconfig").string();
  g.app->waitBackground();
  dispatch.runAll();
  EXPECT_FALSE(g.editor().Document);
  EXPECT_TRUE(g.editor().Text.empty());
  // Dispatch is cleared before the local dispatcher goes out of scope, while the App lives on
  // inside g.
  g.app->Dispatch = nullptr;
}

// --- saved configuration waiting for a restart ---

// A save marks what waits; the lists the poller brings clear it once they
// show the restart: everything stopped for .wslconfig, the distribution
// stopped (or gone) for its wsl.conf.
TEST(PendingRestart, ASaveWaitsUntilTheListShowsTheRestart) {
  Editor e;
  const std::vector<wsl::Distro> running = twoDistros();
  // The first list has Ubuntu running, so its wsl.conf save waits for it to restart; .wslconfig is
  // not marked yet.
  e.app->ApplySnapshot({running, {}, ""});
  e.select("Ubuntu");
  e.app->ReadConf();
  e.app->ConfigPage.Text = "[boot]\nsystemd=true\n";
  e.app->WriteConf();
  ASSERT_TRUE(e.app->ConfigPage.Err.empty()) << e.app->ConfigPage.Err;
  EXPECT_TRUE(e.app->Pending.waits(running[0]));
  EXPECT_FALSE(e.app->Pending.Wsl);

  // .wslconfig saved while Ubuntu runs.
  TempDir dir;
  e.app->ConfigPage.Global.Path = (dir / ".wslconfig").string();
  e.app->LoadWSLConfig();
  e.app->ConfigPage.Global.Text = "[wsl2]\nmemory=4GB\n";
  e.app->SaveWSLConfig();
  ASSERT_TRUE(e.app->ConfigPage.Global.Err.empty()) << e.app->ConfigPage.Global.Err;
  // The .wslconfig save waits for WSL as a whole, since Ubuntu still runs.
  EXPECT_TRUE(e.app->Pending.Wsl);

  // Still running: both wait, and the list is no change.
  EXPECT_FALSE(e.app->ApplySnapshot({running, {}, ""}));
  EXPECT_TRUE(e.app->Pending.Wsl);
  EXPECT_TRUE(e.app->Pending.waits(running[0]));

  // Ubuntu seen stopped while another runs: its notice goes, WSL's stays.
  std::vector<wsl::Distro> ubuntuStopped = running;
  ubuntuStopped[0].State = wsl::State::Stopped;
  ubuntuStopped[1].State = wsl::State::Running;
  // Ubuntu is stopped while Debian runs: settling clears Ubuntu's wait, which counts as a change,
  // but WSL still waits.
  EXPECT_TRUE(e.app->ApplySnapshot({ubuntuStopped, {}, ""}));
  EXPECT_FALSE(e.app->Pending.waits(running[0]));
  EXPECT_TRUE(e.app->Pending.Wsl);

  // Nothing running: WSL has restarted.
  std::vector<wsl::Distro> allStopped = ubuntuStopped;
  allStopped[1].State = wsl::State::Stopped;
  EXPECT_TRUE(e.app->ApplySnapshot({allStopped, {}, ""}));
  EXPECT_FALSE(e.app->Pending.Wsl);
}

TEST(PendingRestart, NothingWaitsWhenNothingRanOrTheInstallationWentAway) {
  const wsl::Distro ubuntu = distro("Ubuntu", wsl::State::Running, "{u}");
  const wsl::Distro debian = distro("Debian", wsl::State::Running, "{d}");
  PendingRestarts p;
  // Saves made while nothing ran, or while the target was stopped, mark nothing.
  p.wslConfigSaved({distro("Ubuntu", wsl::State::Stopped, "{u}")});
  p.distroConfigSaved(distro("Debian", wsl::State::Stopped, "{d}"));
  EXPECT_FALSE(p.Wsl);
  EXPECT_TRUE(p.Distros.empty());

  // Both running distributions now wait. settle returns true when a wait clears, and Ubuntu's
  // clears because the listed ID under its name changed, even though that entry is still running.
  p.distroConfigSaved(ubuntu);
  p.distroConfigSaved(debian);
  // Unregistered, or another installation under the name: it no longer waits.
  EXPECT_TRUE(p.settle({debian, distro("Ubuntu", wsl::State::Running, "{u2}")}));
  EXPECT_FALSE(p.waits(ubuntu));
  EXPECT_TRUE(p.waits(debian));
  // Starting or stopping counts as still running.
  wsl::Distro stopping = debian;
  stopping.State = wsl::State::Transition;
  // A distribution in Transition still counts as running, so nothing clears and settle returns
  // false.
  EXPECT_FALSE(p.settle({stopping, ubuntu}));
  EXPECT_TRUE(p.waits(debian));
}

}  // namespace
}  // namespace quill::app::test
