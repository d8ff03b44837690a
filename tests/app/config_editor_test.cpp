// The configuration editors' controller: reading and writing wsl.conf through
// the backend (with confirmations, conflicts and stale results), loading and
// saving .wslconfig in a temporary folder, and structured field edits applied
// to the raw text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/app.h"
#include "app_fakes.h"
#include "core/files.h"

namespace quill::app::test {
namespace {

namespace fs = std::filesystem;

// A backend whose distributions share one wsl.conf text; reads may be held
// at a gate. With `checked`, it also offers the checked write, which refuses
// a file that no longer holds the original.
class ConfBackend : public FakeBackend, public CheckedConfigBackend {
 public:
  std::string file() {
    std::lock_guard lock(mu_);
    return file_;
  }
  void setFile(std::string text) {
    std::lock_guard lock(mu_);
    file_ = std::move(text);
  }
  std::optional<Error> readError;  // set before sharing
  Gate* readGate = nullptr;        // set before sharing

  Result<std::string> ReadDistroConfig(const Context&, const wsl::Distro& d) override {
    record("ReadDistroConfig " + d.Name);
    if (readGate) {
      EXPECT_TRUE(readGate->wait());
    }
    if (readError) return fail(*readError);
    return file();
  }
  Result<std::string> WriteDistroConfig(const Context&, const wsl::Distro& d, std::string_view text) override {
    record("WriteDistroConfig " + d.Name);
    setFile(std::string(text));
    return std::string("/etc/wsl.conf.bak-plain");
  }
  Result<std::string> WriteDistroConfigChecked(const Context&, const wsl::Distro& d, std::string_view text,
                                               std::string_view original) override {
    record("WriteDistroConfigChecked " + d.Name);
    std::lock_guard lock(mu_);
    if (file_ != original) return fail("配置已被外部修改，请重新读取后合并", ErrorKind::Conflict);
    file_ = std::string(text);
    return std::string("/etc/wsl.conf.bak-1");
  }

 private:
  std::mutex mu_;
  std::string file_;
};

// Only the base interface: writes take the plain path.
class PlainConfBackend : public FakeBackend {
 public:
  Result<std::string> ReadDistroConfig(const Context&, const wsl::Distro&) override { return text; }
  Result<std::string> WriteDistroConfig(const Context&, const wsl::Distro& d, std::string_view t) override {
    record("WriteDistroConfig " + d.Name);
    text = std::string(t);
    return std::string("/etc/wsl.conf.bak-plain");
  }
  std::string text = "[boot]\nsystemd=true\n";
};

std::vector<wsl::Distro> twoDistros() {
  return {distro("Ubuntu", wsl::State::Running, "{u}", "C:\\u"),
          distro("Debian", wsl::State::Stopped, "{d}", "C:\\d")};
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// App over ConfBackend. Without `manual` asynchronous calls run inline.
struct Editor {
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
  e.app->ReadConf();
  EXPECT_EQ(e.app->ConfErr, "请先选择发行版");

  e.select("Ubuntu");
  e.app->ReadConf();
  EXPECT_TRUE(e.app->ConfLoaded);
  EXPECT_FALSE(e.app->ConfBusy);
  EXPECT_EQ(e.app->ConfText, "# mine\n[boot]\nsystemd=false\n");
  EXPECT_EQ(e.app->ConfOriginal, e.app->ConfText);
  EXPECT_EQ(e.app->ConfIdentity, identity(e.app->Distros[0]));
  EXPECT_EQ(e.app->ConfTarget, "Ubuntu");
  EXPECT_TRUE(e.app->ConfErr.empty());
}

TEST(DistroConfig, AStoppedDistributionIsReadOnlyAfterConfirming) {
  Editor e;
  e.select("Debian");
  e.app->ReadConf();
  ASSERT_TRUE(e.app->Confirm);
  EXPECT_EQ(e.app->Confirm->Kind, ConfirmKind::ReadConf);
  EXPECT_EQ(e.backend->count("ReadDistroConfig"), 0);

  e.app->Confirm.reset();  // cancelled: nothing happens
  EXPECT_FALSE(e.app->ConfLoaded);
  EXPECT_EQ(e.backend->count("ReadDistroConfig"), 0);

  e.app->ReadConf();
  e.app->ConfirmRun();
  EXPECT_EQ(e.backend->count("ReadDistroConfig Debian"), 1);
  EXPECT_TRUE(e.app->ConfLoaded);
}

TEST(DistroConfig, ConfirmingAReadAfterTheSelectionMovedReadsNothing) {
  Editor e;
  e.select("Debian");
  e.app->ReadConf();
  ASSERT_TRUE(e.app->Confirm);
  e.select("Ubuntu");  // e.g. the poller dropped the selection meanwhile
  e.app->ConfirmRun();
  EXPECT_EQ(e.backend->count("ReadDistroConfig"), 0);
  EXPECT_EQ(e.app->ConfErr, "配置目标已变化，请重新读取");
  EXPECT_FALSE(e.app->ConfBusy);
}

TEST(DistroConfig, AReadErrorShowsItsText) {
  Editor e;
  e.backend->readError = Error("读取失败: 权限不足");
  e.select("Ubuntu");
  e.app->ReadConf();
  EXPECT_FALSE(e.app->ConfLoaded);
  EXPECT_FALSE(e.app->ConfBusy);
  EXPECT_EQ(e.app->ConfErr, "读取失败: 权限不足");
}

TEST(DistroConfig, SavingNeedsASuccessfulReadOfTheSelection) {
  Editor e;
  e.select("Ubuntu");
  e.app->WriteConf();
  EXPECT_EQ(e.app->ConfErr, "请先成功读取当前发行版的配置");
  EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);
}

TEST(DistroConfig, TwoSuccessiveSavesCompareAgainstTheLastWrite) {
  Editor e;
  e.select("Ubuntu");
  e.app->ReadConf();
  e.app->ConfText = "[boot]\nsystemd=true\n";
  e.app->WriteConf();
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=true\n");
  EXPECT_EQ(e.app->ConfOriginal, "[boot]\nsystemd=true\n");
  EXPECT_EQ(e.app->ConfMsg, e.app->t("settings.restartHint") + " " +
                                e.app->t("settings.backupPath", "/etc/wsl.conf.bak-1"));

  e.app->ConfText = "[boot]\nsystemd=false\n";
  e.app->WriteConf();
  EXPECT_TRUE(e.app->ConfErr.empty()) << e.app->ConfErr;
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=false\n");
  EXPECT_EQ(e.backend->count("WriteDistroConfigChecked"), 2);
}

TEST(DistroConfig, AFileChangedInsideTheDistributionIsNotOverwritten) {
  Editor e;
  e.select("Ubuntu");
  e.app->ReadConf();
  e.backend->setFile("[boot]\nsystemd=true\n# someone else\n");
  e.app->ConfText = "[user]\ndefault=me\n";
  e.app->WriteConf();
  EXPECT_EQ(e.app->ConfErr, "配置已被外部修改，请重新读取后合并");
  EXPECT_FALSE(e.app->ConfLoaded) << "the user must read again";
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=true\n# someone else\n");
  EXPECT_EQ(e.backend->count("WriteDistroConfigChecked"), 0) << "the pre-check already refused";
}

TEST(DistroConfig, StoppedOrEmptiedFilesAskBeforeWriting) {
  struct Case {
    std::string name, text;
    ConfirmKind kind;
  };
  for (const Case& c : {Case{"Debian", "[boot]\nsystemd=true\n", ConfirmKind::WriteConf},
                        Case{"Ubuntu", " \n\t", ConfirmKind::ClearConf}, Case{"Debian", "", ConfirmKind::ClearConf}}) {
    SCOPED_TRACE(c.name + (c.kind == ConfirmKind::WriteConf ? " writeconf" : " clearconf"));
    Editor e;
    e.select(c.name);
    e.app->ReadConf();
    if (e.app->Confirm) e.app->ConfirmRun();  // the read of a stopped one
    ASSERT_TRUE(e.app->ConfLoaded);
    e.app->ConfText = c.text;
    e.app->WriteConf();
    ASSERT_TRUE(e.app->Confirm);
    EXPECT_EQ(e.app->Confirm->Kind, c.kind);
    EXPECT_EQ(e.app->Confirm->Text, c.text);
    EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);

    e.app->ConfText = "changed after asking";  // the confirmation keeps its copy
    e.app->ConfirmRun();
    EXPECT_EQ(e.backend->file(), c.text);
  }
}

TEST(DistroConfig, AWriteConfirmedForAnotherFileIsRefused) {
  Editor e;
  e.select("Debian");
  e.app->ReadConf();
  e.app->ConfirmRun();
  e.app->ConfText = "[boot]\nsystemd=true\n";
  e.app->WriteConf();
  ASSERT_TRUE(e.app->Confirm);
  Confirm pending = *e.app->Confirm;

  // Meanwhile the editor moved on to Ubuntu and read it.
  e.select("Ubuntu");
  e.app->ReadConf();
  ASSERT_TRUE(e.app->ConfLoaded);
  e.app->Confirm = pending;
  e.app->ConfirmRun();
  EXPECT_EQ(e.app->ConfErr, "配置目标已变化，请重新读取");
  EXPECT_EQ(e.backend->count("WriteDistroConfig"), 0);
}

TEST(DistroConfig, ABackendWithoutTheCheckedWriteUsesThePlainOne) {
  auto backend = std::make_shared<PlainConfBackend>();
  auto app = New(backend, nullptr, nullptr, nullptr);
  app->Distros = twoDistros();
  app->Select("Ubuntu");
  app->ReadConf();
  app->ConfText = "[boot]\nsystemd=false\n";
  app->WriteConf();
  EXPECT_EQ(backend->count("WriteDistroConfig Ubuntu"), 1);
  EXPECT_EQ(backend->text, "[boot]\nsystemd=false\n");
  EXPECT_NE(app->ConfMsg.find("/etc/wsl.conf.bak-plain"), std::string::npos);
}

TEST(DistroConfig, ALateReadForAnEarlierSelectionIsDropped) {
  Gate gate;
  Editor e(true);
  e.backend->readGate = &gate;
  e.select("Ubuntu");
  e.app->ReadConf();
  EXPECT_TRUE(e.app->ConfBusy);
  e.select("Debian");
  EXPECT_FALSE(e.app->ConfBusy);
  gate.open();
  e.app->waitBackground();
  e.dispatch.runAll();
  EXPECT_FALSE(e.app->ConfLoaded);
  EXPECT_TRUE(e.app->ConfText.empty());
  EXPECT_EQ(e.app->ConfTarget, "Debian");
}

TEST(DistroConfig, ALateWriteForAnEarlierSelectionIsDropped) {
  Editor e(true);
  e.select("Ubuntu");
  e.app->ReadConf();
  e.drainUntil([&] { return e.app->ConfLoaded; });
  e.app->ConfText = "[boot]\nsystemd=true\n";
  e.app->WriteConf();
  EXPECT_TRUE(e.app->ConfBusy);
  e.select("Debian");
  e.app->waitBackground();
  e.dispatch.runAll();
  EXPECT_EQ(e.backend->file(), "[boot]\nsystemd=true\n") << "the write itself went through";
  EXPECT_TRUE(e.app->ConfOriginal.empty()) << "but its result does not land in Debian's editor";
  EXPECT_TRUE(e.app->ConfMsg.empty());
  EXPECT_FALSE(e.app->ConfBusy);
}

// --- .wslconfig ---

struct Global {
  Global() {
    auto d = core::makeTempDir("quill-global-");
    EXPECT_TRUE(d) << d.error().message();
    dir = *d;
    path = dir / ".wslconfig";
    app = New(std::make_shared<FakeBackend>(), nullptr, nullptr, nullptr);
    app->WSLConfigPath = path.string();
  }
  ~Global() {
    app.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir, path;
  std::unique_ptr<App> app;
};

constexpr std::string_view kUserFile =
    "\xEF\xBB\xBF# tuned by hand\r\n[wsl2]\r\nmemory = 4GB  # half\r\nkernelCommandLine = quiet\r\n"
    "\r\n[experimental]\r\nsparseVhd=true";

TEST(GlobalConfig, LoadingReadsTheFileOrNotesThatItIsMissing) {
  Global g;
  g.app->LoadWSLConfig();
  EXPECT_TRUE(g.app->WSLConfig);
  EXPECT_FALSE(g.app->WSLConfigExists);
  EXPECT_EQ(g.app->WSLConfigMsg, "文件不存在，保存后创建");
  EXPECT_TRUE(g.app->WSLConfigText.empty());

  writeAll(g.path, kUserFile);
  g.app->LoadWSLConfig();
  EXPECT_TRUE(g.app->WSLConfigExists);
  EXPECT_TRUE(g.app->WSLConfigMsg.empty());
  EXPECT_EQ(g.app->WSLConfigText, kUserFile);
  EXPECT_EQ(g.app->WSLConfigOriginal, kUserFile);

  g.app->WSLConfigPath.clear();
  g.app->LoadWSLConfig();
  EXPECT_EQ(g.app->WSLConfigErr, "配置路径为空");
}

TEST(GlobalConfig, AStructuredEditKeepsEveryOtherByte) {
  Global g;
  writeAll(g.path, kUserFile);
  g.app->LoadWSLConfig();

  g.app->ConfigDrafts["field:memory"] = "8GB";
  g.app->leaveConfigField("memory", g.app->WSLConfigText, g.app->WSLConfigErr, "wsl2", "memory");
  g.app->ConfigDrafts["field:swap"] = "0";
  g.app->leaveConfigField("swap", g.app->WSLConfigText, g.app->WSLConfigErr, "wsl2", "swap");
  const std::string expected =
      "\xEF\xBB\xBF# tuned by hand\r\n[wsl2]\r\nmemory = 8GB # half\r\nkernelCommandLine = quiet\r\nswap = 0\r\n"
      "\r\n[experimental]\r\nsparseVhd=true";
  EXPECT_EQ(g.app->WSLConfigText, expected);
  EXPECT_TRUE(g.app->ConfigDrafts.empty());
  EXPECT_TRUE(g.app->WSLConfigErr.empty());

  g.app->SaveWSLConfig();
  EXPECT_TRUE(g.app->WSLConfigErr.empty()) << g.app->WSLConfigErr;
  EXPECT_EQ(readAll(g.path), expected);
  EXPECT_EQ(g.app->WSLConfigOriginal, expected);
  EXPECT_NE(g.app->WSLConfigMsg.find(g.app->t("settings.restartHint") + " · "), std::string::npos)
      << "a backup of the previous file is named: " << g.app->WSLConfigMsg;
}

TEST(GlobalConfig, ARejectedValueKeepsTheDraftAndTheText) {
  Global g;
  g.app->LoadWSLConfig();
  g.app->ConfigDrafts["field:memory"] = "8";
  g.app->leaveConfigField("memory", g.app->WSLConfigText, g.app->WSLConfigErr, "wsl2", "memory");
  EXPECT_TRUE(g.app->WSLConfigErr.starts_with("wsl2.memory: ")) << g.app->WSLConfigErr;
  EXPECT_EQ(g.app->ConfigDrafts["field:memory"], "8");
  EXPECT_TRUE(g.app->WSLConfigText.empty());

  g.app->ConfigDrafts["field:memory"] = "8GB";
  g.app->leaveConfigField("memory", g.app->WSLConfigText, g.app->WSLConfigErr, "wsl2", "memory");
  EXPECT_TRUE(g.app->WSLConfigErr.empty());
  EXPECT_EQ(g.app->WSLConfigText, "[wsl2]\nmemory = 8GB\n");
}

TEST(GlobalConfig, ABlankDraftLeavesTheKeyInTheFile) {
  Global g;
  writeAll(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  g.app->WSLConfigErr = "wsl2.memory: earlier mistake";
  g.app->ConfigDrafts["field:memory"] = "  ";
  g.app->leaveConfigField("memory", g.app->WSLConfigText, g.app->WSLConfigErr, "wsl2", "memory");
  EXPECT_EQ(g.app->WSLConfigText, "[wsl2]\nmemory=4GB\n");
  EXPECT_TRUE(g.app->WSLConfigErr.empty());
  EXPECT_TRUE(g.app->ConfigDrafts.empty());
}

TEST(GlobalConfig, RawEditsSaveAsTypedAndAConflictIsRefused) {
  Global g;
  writeAll(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  g.app->WSLConfigText = "[wsl2]\nmemory=6GB\n# raw note\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(readAll(g.path), "[wsl2]\nmemory=6GB\n# raw note\n");

  writeAll(g.path, "[wsl2]\nmemory=2GB\n");  // another writer
  g.app->WSLConfigText = "[wsl2]\nmemory=7GB\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(g.app->WSLConfigErr, "配置已被外部修改，请重新读取后合并");
  EXPECT_EQ(readAll(g.path), "[wsl2]\nmemory=2GB\n");

  // Saving stays blocked until a reload picks up the other writer's text.
  g.app->SaveWSLConfig();
  EXPECT_EQ(readAll(g.path), "[wsl2]\nmemory=2GB\n");
  g.app->LoadWSLConfig();
  EXPECT_TRUE(g.app->WSLConfigErr.empty());
  EXPECT_EQ(g.app->WSLConfigText, "[wsl2]\nmemory=2GB\n");
}

TEST(GlobalConfig, SavingBeforeALoadIsRefused) {
  Global g;
  g.app->WSLConfigText = "[wsl2]\nmemory=6GB\n";
  g.app->SaveWSLConfig();
  EXPECT_EQ(g.app->WSLConfigErr, "尚未加载 .wslconfig");
  EXPECT_FALSE(fs::exists(g.path));
}

TEST(GlobalConfig, EmptyingTheFileAsksFirst) {
  Global g;
  writeAll(g.path, "[wsl2]\nmemory=4GB\n");
  g.app->LoadWSLConfig();
  g.app->WSLConfigText = "\n";
  g.app->SaveWSLConfig();
  ASSERT_TRUE(g.app->Confirm);
  EXPECT_EQ(g.app->Confirm->Kind, ConfirmKind::ClearGlobal);
  EXPECT_EQ(readAll(g.path), "[wsl2]\nmemory=4GB\n");
  g.app->ConfirmRun();
  EXPECT_EQ(readAll(g.path), "\n");
  EXPECT_TRUE(g.app->WSLConfigErr.empty());
}

TEST(GlobalConfig, ALoadForAnEarlierPathIsDropped) {
  Global g;
  writeAll(g.path, "[wsl2]\nmemory=4GB\n");
  ManualDispatcher dispatch;
  g.app->Dispatch = dispatch.hook();
  g.app->LoadWSLConfig();
  g.app->WSLConfigPath = (g.dir / "other.wslconfig").string();
  g.app->waitBackground();
  dispatch.runAll();
  EXPECT_FALSE(g.app->WSLConfig);
  EXPECT_TRUE(g.app->WSLConfigText.empty());
  g.app->Dispatch = nullptr;
}

}  // namespace
}  // namespace quill::app::test
