// The action pages' operations on App over a fake backend and a real library
// in a temporary actions.json: the editor's draft and its validation, edits
// and deletions (through the confirmation), import and export, runs with
// and without confirmation, captured runs (never tasks), and the match cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/service.h"
#include "app/core/app.h"
#include "app_fakes.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

namespace quill::app {
namespace {

using actions::Action;
using quill::test::readText;
using quill::test::TempDir;
using quill::test::writeText;
using test::distro;

// Records RunAction like FakeBackend and answers with `run` (blocking on
// `hold` first when set).
class RunBackend : public test::FakeBackend {
 public:
  // The value every RunAction call returns; by default it is a success with empty output, and one
  // value answers every run until a test replaces it.
  Result<std::string> run = std::string();
  // Not owned; when it is set, each RunAction blocks on the gate after recording the call, so a
  // test can keep runs in flight until it opens the gate.
  test::Gate* hold = nullptr;
  // The call goes to the base class first so that count() and calls() see it even while the run is
  // blocked; the base's own result is then discarded in favour of `run`.
  Result<std::string> RunAction(const Context& ctx, const Action& a,
                                const wsl::Distro& d) override {
    (void)FakeBackend::RunAction(ctx, a, d);
    if (hold) hold->wait();
    return run;
  }
};

// Builds an action with the fixed command "echo hi"; the default scope "all" needs neither a
// distribution list nor a pattern, so the action validates as given.
Action action(std::string id, std::string name, std::string scope = "all") {
  return Action{.ID = std::move(id),
                .Name = std::move(name),
                .Command = "echo hi",
                .Scope = std::move(scope)};
}

// Members are built in declaration order and destroyed in reverse: `folder` comes before `library`
// because the library's path comes from it, and `backend` and `tm` come before `app`, which is
// destroyed first.
class ActionsControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seeds the library with a1 then a2; the tests that follow rely on this order and content, and
    // the ASSERT stops the test at once if the save fails.
    ASSERT_TRUE(library->Save({action("a1", "Clean"), action("a2", "Update")}));
    // Index 0 is the running distribution with an ID and a path, and index 1 is a stopped one; the
    // match test later looks them up by position.
    app->Distros = {ubuntu, distro("Debian", wsl::State::Stopped, "{d}")};
  }
  // Expectations are compared against text from the zh catalogue rather than literal strings,
  // because zh is the language App starts in.
  std::string zh(std::string_view key) { return std::string(i18n::T("zh", key)); }
  // Lists the IDs in library order, read through the same shared service that App uses, so it
  // shows App's view of the library.
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const Action& a : library->List()) out.push_back(a.ID);
    return out;
  }
  // What a fresh library reads from the file.
  std::vector<Action> onDisk() {
    // A second Service on the same file shows what was actually persisted, not the shared
    // library's in-memory list; EXPECT rather than ASSERT means a load failure is reported and
    // whatever List holds is still returned.
    actions::Service fresh(folder / "actions.json");
    EXPECT_TRUE(fresh.Load());
    return fresh.List();
  }

  test::ManualDispatcher dispatch;  // outlives App
  TempDir folder;
  // App is given this same shared_ptr, so a Save made through `library` is visible to App at once;
  // the tests use this to simulate changes made elsewhere while a page or dialog is open.
  std::shared_ptr<actions::Service> library = actions::NewService(folder / "actions.json");
  std::shared_ptr<RunBackend> backend = std::make_shared<RunBackend>();
  std::shared_ptr<tasks::Manager> tm = std::make_shared<tasks::Manager>();
  // The null second argument means App runs without a settings store; the backend, library and
  // task manager are the fixture's own objects, so the tests can inspect them afterwards.
  std::unique_ptr<App> app = New(backend, nullptr, library, tm);
  wsl::Distro ubuntu = distro("Ubuntu", wsl::State::Running, "{u}", "C:\\u");
};

// A single element is split at commas; when there are several elements, each one is only trimmed.
// Blank pieces are dropped, duplicates are kept, and full-width spaces (U+3000) are trimmed like
// ASCII space.
TEST(SplitList, TrimsDropsBlanksAndSplitsOnlyALoneElement) {
  struct Case {
    std::vector<std::string> in;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {{" Ubuntu , \t ,Debian "}, {"Ubuntu", "Debian"}},
      {{""}, {}},
      {{"a,a,,b"}, {"a", "a", "b"}},
      {{"a,b", " c "}, {"a,b", "c"}},  // several elements are not split at commas
      {{"\u3000Ubuntu\u3000"}, {"Ubuntu"}},
  };
  // Streaming the first input names the failing case in the gtest output.
  for (const Case& c : cases) EXPECT_EQ(App::splitList(c.in), c.want) << c.in.front();
}

TEST_F(ActionsControllerTest, NewAppStartsWithAnEmptyDraftOfScopeAllAndBothHandlers) {
  // The expected empty draft has every field default except Scope "all"; New registers the real
  // handlers for both action confirmation kinds.
  EXPECT_EQ(app->ActionsPage.Draft, (Action{.Scope = "all"}));
  EXPECT_TRUE(app->pages.Confirmations.contains(ConfirmKind::Action));
  EXPECT_TRUE(app->pages.Confirmations.contains(ConfirmKind::ActionDelete));
}

TEST_F(ActionsControllerTest, AddingADraftAppendsItTrimmedAndClearsTheEditor) {
  app->OpenNewAction();
  app->ActionsPage.Draft.ID = "  a3 ";
  app->ActionsPage.Draft.Name = " Ping ";
  app->ActionsPage.Draft.Command = " ping -c1 x ";
  app->ActionsPage.Draft.Scope = "specific";
  app->ActionsPage.DistrosText = " Ubuntu , ,Debian ";
  // A stale error is set so the test can show that a successful add clears it.
  app->ActionsPage.Err = "old";
  // With no EditingID set, AddAction appends; fields are trimmed and DistrosText is split like
  // splitList into Distros.
  app->AddAction();

  EXPECT_EQ(app->ActionsPage.Err, "");
  EXPECT_EQ(app->ActionsPage.Msg, zh("actions.saved"));
  EXPECT_EQ(app->ActionsPage.Draft, (Action{.Scope = "all"}));
  EXPECT_EQ(app->ActionsPage.EditingID, "");
  const Action want{.ID = "a3",
                    .Name = "Ping",
                    .Command = "ping -c1 x",
                    .Scope = "specific",
                    .Distros = {"Ubuntu", "Debian"}};
  // Each onDisk call opens a new service, so both checks read the file afresh.
  ASSERT_EQ(onDisk().size(), 3u);
  EXPECT_EQ(onDisk().back(), want);
  EXPECT_EQ(library->List().back(), want);
}

TEST_F(ActionsControllerTest, InvalidDraftsShowTheReasonAndChangeNothing) {
  // The file's bytes before any attempt; they are compared at the end to show that no failing case
  // wrote to it.
  const std::string before = readText(folder / "actions.json");
  struct Case {
    std::string what;
    Action draft;
    std::string distros;
    std::string want;
  };
  // Scope is checked case-sensitively; " , " splits to nothing, which fails the specific scope; an
  // ID made only of spaces trims to empty; the duplicate-ID message is a literal, not a catalogue
  // entry.
  const Case cases[] = {
      {"capitalised scope", action("a3", "X", "Specific"), "Ubuntu",
       i18n::T("zh", "actions.invalid", "scope 只能是 all、specific 或 pattern")},
      {"blank distributions", action("a3", "X", "specific"), " , ",
       i18n::T("zh", "actions.invalid", "specific 范围需至少一个发行版")},
      {"blank id after trimming", action("  ", "X"), "",
       i18n::T("zh", "actions.invalid", "动作 id 与名称不能为空")},
      {"duplicate id", action("a1", "Again"), "", "重复的动作 id: a1"},
  };
  for (const Case& c : cases) {
    app->OpenNewAction();
    app->ActionsPage.Draft = c.draft;
    app->ActionsPage.DistrosText = c.distros;
    app->AddAction();
    EXPECT_EQ(app->ActionsPage.Err, c.want) << c.what;
    // The stored draft still equals the untrimmed input, so a failed AddAction writes no trimmed
    // values back into the editor.
    EXPECT_EQ(app->ActionsPage.Draft, c.draft) << c.what << ": the draft stays for correction";
  }
  EXPECT_EQ(ids(), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(readText(folder / "actions.json"), before);
}

TEST_F(ActionsControllerTest, EditingReplacesInPlaceAndRefusesDuplicatesAndVanishedActions) {
  // A copy of a2, taken before the library is edited.
  const Action a2 = library->List()[1];
  app->OpenEditAction(a2);
  EXPECT_EQ(app->ActionsPage.EditingID, "a2");
  EXPECT_TRUE(app->ActionsPage.EditorOpen);

  // An ID held by another action counts as a duplicate even while editing.
  app->ActionsPage.Draft.ID = "a1";  // another action's ID
  app->AddAction();
  EXPECT_EQ(app->ActionsPage.Err, "重复的动作 id: a1");
  EXPECT_EQ(ids(), (std::vector<std::string>{"a1", "a2"}));

  app->ActionsPage.Draft.ID = "a2-renamed";
  // Renaming the edited action's own ID is allowed, and the replacement keeps its position, so the
  // order stays a1 then a2-renamed.
  app->AddAction();
  EXPECT_EQ(app->ActionsPage.Err, "");
  EXPECT_EQ(ids(), (std::vector<std::string>{"a1", "a2-renamed"}));

  Action specific = action("s", "Scoped", "specific");
  specific.Distros = {"Ubuntu", "Debian"};
  ASSERT_TRUE(library->Save({action("a1", "Clean"), specific}));
  app->OpenEditAction(specific);
  // Opening the editor joins Distros with bare commas, without spaces.
  EXPECT_EQ(app->ActionsPage.DistrosText, "Ubuntu,Debian");

  ASSERT_TRUE(library->Save({action("a1", "Clean")}));  // deleted meanwhile (an import, say)
  // EditingID still names "s", which has just left the library; AddAction refuses instead of
  // appending it again.
  app->AddAction();
  EXPECT_EQ(app->ActionsPage.Err, "待编辑动作已不存在");
  EXPECT_EQ(ids(), std::vector<std::string>{"a1"});
}

TEST_F(ActionsControllerTest, DeletingGoesThroughTheConfirmationAndClosesItsEditor) {
  app->OpenEditAction(library->List()[0]);
  // Input carries the ID to delete and Text the name shown in the body; ConfirmRun reaches the
  // real handler that New registered.
  app->Confirm = Confirm{.Kind = ConfirmKind::ActionDelete, .Input = "a1", .Text = "Clean"};
  app->ConfirmRun();
  EXPECT_EQ(ids(), std::vector<std::string>{"a2"});
  EXPECT_EQ(onDisk().size(), 1u);
  EXPECT_FALSE(app->ActionsPage.EditorOpen);
  EXPECT_EQ(app->ActionsPage.EditingID, "");
  EXPECT_EQ(app->ActionsPage.Err, "");
  EXPECT_EQ(app->ActionsPage.Msg, "") << "a deletion shows no message";

  app->Confirm = Confirm{.Kind = ConfirmKind::ActionDelete, .Input = "a2"};
  app->ConfirmRun();
  EXPECT_TRUE(library->List().empty());
  // An empty library is still written out as an empty JSON array, not removed.
  EXPECT_EQ(readText(folder / "actions.json"), "[]\n");
}

TEST_F(ActionsControllerTest, AFailedSaveShowsItsErrorAndKeepsTheLibrary) {
  // The library's folder is a file now, so the save cannot write.
  std::filesystem::remove_all(folder.path());
  writeText(folder.path(), "not a folder");
  // DeleteAction is called directly, with no confirmation, to reach the save path.
  app->DeleteAction("a1");
  EXPECT_NE(app->ActionsPage.Err, "");
  // After the failed save the in-memory library still holds both actions.
  EXPECT_EQ(ids(), (std::vector<std::string>{"a1", "a2"}));
  // Puts a folder back at the path so that TempDir's cleanup finds a directory.
  std::filesystem::remove(folder.path());
  std::filesystem::create_directory(folder.path());
}

TEST_F(ActionsControllerTest, ExportNeedsAnAbsolutePathAndImportReplacesTheLibrary) {
  // A relative path is refused before anything is written, so no "relative" folder appears.
  app->SaveActionsExport("relative/actions.json");
  EXPECT_EQ(app->ActionsPage.Err, zh("backup.badPath"));
  EXPECT_FALSE(std::filesystem::exists(folder / "relative"));

  const std::filesystem::path exported = folder / "out" / "export.json";
  // Surrounding spaces are trimmed, and the missing "out" folder is created by the export, since
  // the file is read back next.
  app->SaveActionsExport("  " + exported.string() + " ");
  EXPECT_EQ(app->ActionsPage.Msg, zh("settings.saved"));
  EXPECT_EQ(app->ActionsPage.Err, zh("backup.badPath")) << "success leaves the error line alone";
  EXPECT_EQ(readText(exported), readText(folder / "actions.json"));

  // The import file uses the lowercase JSON keys.
  writeText(folder / "other.json", R"([{"id":"z","name":"Zed","command":"true","scope":"all"}])");
  app->ActionsPage.Msg.clear();
  // The import replaces the whole library and persists it to actions.json.
  app->ImportActions(" " + (folder / "other.json").string() + " ");
  EXPECT_EQ(app->ActionsPage.Msg, zh("settings.saved"));
  EXPECT_EQ(ids(), std::vector<std::string>{"z"});
  EXPECT_EQ(onDisk().size(), 1u);

  writeText(folder / "broken.json", "[{");
  app->ActionsPage.Err.clear();
  // Truncated JSON yields the parse-failure prefix followed by the parser's detail, and the
  // library keeps the previous import.
  app->ImportActions((folder / "broken.json").string());
  EXPECT_TRUE(app->ActionsPage.Err.starts_with("动作文件解析失败: ")) << app->ActionsPage.Err;
  EXPECT_EQ(ids(), std::vector<std::string>{"z"});

  app->ImportActions("relative.json");
  // A relative import path gets its own literal message, not the export's catalogue key.
  EXPECT_EQ(app->ActionsPage.Err, "导入路径必须是绝对路径");
}

TEST_F(ActionsControllerTest, RunsShowTheirResultInline) {
  struct Case {
    std::string what;
    bool terminal;
    Result<std::string> result;
    std::string msg;
    std::string err;
  };
  // Output is shown verbatim; empty output shows the generic success text; a terminal action shows
  // its own text whatever the output; a failure shows the error and leaves Msg empty.
  const Case cases[] = {
      {"captured output", false, std::string("hello\n"), "hello\n", ""},
      {"empty output", false, std::string(), zh("task.succeeded"), ""},
      {"terminal", true, std::string(), zh("actions.terminalResult"), ""},
      {"failure", false, fail("该动作要求发行版已停止"), "", "该动作要求发行版已停止"},
  };
  for (const Case& c : cases) {
    backend->run = c.result;
    Action a = action("a1", "Clean");
    a.RunInTerminal = c.terminal;
    // Stale values on both lines show that each run overwrites both of them.
    app->ActionsPage.Msg = "stale";
    app->ActionsPage.Err = "stale";
    app->RunAction(a, ubuntu);  // no window: runs inline
    EXPECT_EQ(app->ActionsPage.Msg, c.msg) << c.what;
    EXPECT_EQ(app->ActionsPage.Err, c.err) << c.what;
  }
  // Each of the four runs is recorded with the action ID and the distribution name.
  EXPECT_EQ(backend->count("RunAction a1 Ubuntu"), 4);
  EXPECT_TRUE(tm->Snapshot().empty()) << "without a window nothing becomes a task";
}

TEST_F(ActionsControllerTest, ConfirmedRunsLookTheActionUpAgain) {
  Action guarded = action("g", "Guarded");
  guarded.Confirm = true;
  guarded.Command = "echo old";
  // The library now holds only g, so the confirmation's lookup can find it.
  ASSERT_TRUE(library->Save({guarded}));

  // Because Confirm is set on the action, a confirmation is raised instead; it holds only the ID
  // and the distribution, not a copy of the action.
  app->RunAction(guarded, ubuntu);
  ASSERT_TRUE(app->Confirm);
  EXPECT_EQ(app->Confirm, (Confirm{.Kind = ConfirmKind::Action, .Distro = ubuntu, .Input = "g"}));
  EXPECT_EQ(backend->count("RunAction"), 0);

  // Edited while the dialog was open: the library's version runs.
  guarded.Command = "echo new";
  guarded.Name = "Guarded now";
  ASSERT_TRUE(library->Save({guarded}));
  // ConfirmRun looks up "g" in the library at confirm time, so the action saved a moment ago is
  // the one that runs.
  app->ConfirmRun();
  EXPECT_EQ(backend->calls().back(), "RunAction g Ubuntu");

  app->RunAction(guarded, ubuntu);
  ASSERT_TRUE(library->Save({}));  // deleted while the dialog was open
  // The library no longer holds "g", so the lookup finds nothing and the backend count stays at
  // one.
  app->ConfirmRun();
  EXPECT_EQ(backend->count("RunAction"), 1);
}

TEST_F(ActionsControllerTest, CapturedRunsAreNotTasksAndMayRunTogether) {
  // With a Dispatch hook, runs go to the background and their results are queued on the manual
  // dispatcher instead of being applied inline.
  app->Dispatch = dispatch.hook();
  test::Gate hold;
  backend->hold = &hold;
  backend->run = std::string("done\n");
  const Action a = action("a1", "Clean");

  app->RunAction(a, ubuntu);
  // Both runs stay blocked on `hold` at this point.
  app->RunAction(a, ubuntu);  // a second run of the same action is not refused
  EXPECT_TRUE(app->ActionsPage.Err.empty()) << app->ActionsPage.Err;
  EXPECT_TRUE(tm->Snapshot().empty()) << "runs never appear in the task views";

  hold.open();
  // waitQueued waits for at least one result, and runAll applies it; waitBackground then waits for
  // the rest of the background work, and the second runAll applies whatever arrived since.
  ASSERT_TRUE(dispatch.waitQueued());
  dispatch.runAll();
  app->waitBackground();
  dispatch.runAll();
  EXPECT_EQ(backend->count("RunAction"), 2);
  EXPECT_EQ(app->ActionsPage.Msg, "done\n");
}

TEST_F(ActionsControllerTest, AFailedCapturedRunShowsTheError) {
  app->Dispatch = dispatch.hook();
  // Even with the Conflict kind, the test expects only the message on the error line.
  backend->run = fail("目标发行版身份已变化", ErrorKind::Conflict);
  app->RunAction(action("a1", "Clean"), ubuntu);
  ASSERT_TRUE(dispatch.waitQueued());
  dispatch.runAll();
  EXPECT_EQ(app->ActionsPage.Err, "目标发行版身份已变化");
  EXPECT_TRUE(tm->Snapshot().empty());
}

TEST_F(ActionsControllerTest, MatchAnswersFollowTheLibraryAndTheList) {
  Action pattern = action("p", "Pattern", "pattern");
  pattern.Pattern = "^Ub";
  ASSERT_TRUE(library->Save({action("a1", "All"), pattern}));
  // Answers follow library order: a1 has scope all and matches both; "^Ub" matches only the first
  // distribution's name.
  EXPECT_EQ(app->actionMatchesFor(ubuntu), (std::vector<bool>{true, true}));
  EXPECT_EQ(app->actionMatchesFor(app->Distros[1]), (std::vector<bool>{true, false}));
  // The cache is keyed by distribution name; the two queries leave two entries.
  EXPECT_EQ(app->ActionsPage.Matches.ByName.size(), 2u);
  EXPECT_EQ(app->actionMatchesFor(ubuntu), (std::vector<bool>{true, true}))
      << "asked again: the same answer";

  pattern.Pattern = "^De";
  // The library was replaced, so the next queries compute fresh answers instead of returning
  // cached ones.
  ASSERT_TRUE(library->Save({pattern}));  // the library changed
  EXPECT_EQ(app->actionLibrary().size(), 1u);
  EXPECT_EQ(app->actionMatchesFor(ubuntu), std::vector<bool>{false});
  EXPECT_EQ(app->actionMatchesFor(app->Distros[1]), std::vector<bool>{true});

  app->Distros.pop_back();  // the list changed: earlier answers are dropped
  (void)app->actionLibrary();
  EXPECT_TRUE(app->ActionsPage.Matches.ByName.empty());
}

}  // namespace
}  // namespace quill::app
