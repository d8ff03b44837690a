// Lifecycle commands and confirmations: what raises a confirmation, what
// confirming performs, the typed-name rule, task-backed unregistering and
// task cancellation.
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "app_fakes.h"
#include "i18n/i18n.h"

namespace quill::app {
namespace {

using test::distro;
using test::noticeAt;

// Each test gets an App with no settings store and no action library, but with a task manager, so
// unregistering runs as a task.
class ConfirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installing RequestRefresh keeps list refreshes off the backend; the counter records one call
    // per finished task.
    app->RequestRefresh = [this] { finished.add(); };
    // The backend lists a single distribution.
    backend->list = std::vector{distro("Ubuntu")};
  }
  std::string zh(std::string_view key) { return std::string(i18n::T("zh", key)); }

  test::Counter finished;  // RequestRefresh: one per finished task; outlives App
  std::shared_ptr<test::FakeBackend> backend = std::make_shared<test::FakeBackend>();
  std::shared_ptr<tasks::Manager> tm = std::make_shared<tasks::Manager>();
  std::unique_ptr<App> app = New(backend, nullptr, nullptr, tm);
  wsl::Distro ubuntu = distro("Ubuntu", wsl::State::Running, "{u}", "C:\\u");
};

TEST_F(ConfirmTest, AskLifecycleRaisesOnlyForDestructiveOperations) {
  // Only Stop, Restart and Unregister raise a confirmation that carries the distribution.
  const std::pair<LifecycleOp, ConfirmKind> asking[] = {
      {LifecycleOp::Stop, ConfirmKind::Stop},
      {LifecycleOp::Restart, ConfirmKind::Restart},
      {LifecycleOp::Unregister, ConfirmKind::Unregister}};
  for (const auto& [op, kind] : asking) {
    app->AskLifecycle(op, ubuntu);
    ASSERT_TRUE(app->Confirm) << toName(op);
    EXPECT_EQ(app->Confirm->Kind, kind);
    EXPECT_EQ(app->Confirm->Distro, ubuntu);
  }
  app->AskLifecycle(LifecycleOp::Shutdown, ubuntu);
  // The Shutdown confirmation carries no distribution; it compares equal to a Confirm with only
  // Kind set.
  EXPECT_EQ(app->Confirm, (Confirm{.Kind = ConfirmKind::Shutdown}));
  // No lifecycle call is made before confirmation.
  EXPECT_EQ(backend->count("Lifecycle"), 0);

  // Clearing the dialog lets the next check show that Start raises none.
  app->Confirm.reset();
  app->AskLifecycle(LifecycleOp::Start, ubuntu);  // no window: runs inline at once
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(backend->calls(), std::vector<std::string>{"Lifecycle start Ubuntu"});
  EXPECT_EQ(finished.value(), 1);  // then the list refresh is requested
}

TEST_F(ConfirmTest, ConfirmingStopRunsItAndRefreshesOnSuccessOnly) {
  app->RequestRefresh = nullptr;  // list inline, so the refresh shows as a List call
  // An old error notice, which a success is expected to clear.
  app->Notices.post("distros", NoticeTone::Error, "old");
  app->AskLifecycle(LifecycleOp::Stop, ubuntu);
  app->ConfirmRun();
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(noticeAt(*app, "distros"), "") << "a success clears the old error";
  EXPECT_EQ(backend->calls(), (std::vector<std::string>{"Lifecycle stop Ubuntu", "List"}));

  // From here on, every lifecycle operation fails with this message.
  backend->lifecycle = [](const Context&, std::string_view, const wsl::Distro&) {
    return Status(fail("终止失败"));
  };
  app->AskLifecycle(LifecycleOp::Restart, ubuntu);
  // The failure is posted as an error notice under "distros", and no list refresh follows.
  app->ConfirmRun();
  EXPECT_EQ(noticeAt(*app, "distros"), "终止失败");
  EXPECT_EQ(app->Notices.find("distros")->Tone, NoticeTone::Error);
  EXPECT_EQ(backend->count("List"), 1);  // not refreshed after a failure
}

TEST_F(ConfirmTest, ShutdownRunsWithAnEmptyDistribution) {
  app->AskLifecycle(LifecycleOp::Shutdown, ubuntu);
  app->ConfirmRun();
  // The recorded call ends in a space because the distribution name is empty.
  EXPECT_EQ(backend->calls()[0], "Lifecycle shutdown ");
}

// One case for the typed-name rule; PrintTo gives each parameter a readable name in gtest output.
struct TypedName {
  std::string typed;
  bool accepted;
  friend void PrintTo(const TypedName& c, std::ostream* os) {
    *os << (c.accepted ? "accepts " : "refuses ") << ::testing::PrintToString(c.typed);
  }
};

class TypedNameTest : public ConfirmTest, public ::testing::WithParamInterface<TypedName> {};

TEST_P(TypedNameTest, UnregisterNeedsTheExactNameUpToSurroundingSpace) {
  app->AskLifecycle(LifecycleOp::Unregister, ubuntu);
  // Setting Input stands in for the text the user typed into the dialog.
  app->Confirm->Input = GetParam().typed;
  app->ConfirmRun();
  // A refused name keeps the dialog open with a mismatch error and submits no task.
  if (!GetParam().accepted) {
    ASSERT_TRUE(app->Confirm);
    EXPECT_EQ(app->Confirm->Err, zh("confirm.nameMismatch"));
    EXPECT_EQ(app->Confirm->Input, GetParam().typed);  // the dialog keeps the text
    EXPECT_TRUE(tm->Snapshot().empty());
    return;
  }
  EXPECT_FALSE(app->Confirm);
  // The task finishes in the background; the finished counter is how the test waits for it.
  ASSERT_TRUE(finished.waitFor(1));
  auto tasks = tm->Snapshot();
  ASSERT_EQ(tasks.size(), 1u);
  // The key is built from the distribution's identity; that key is what the second-unregister test
  // relies on to refuse a concurrent duplicate.
  EXPECT_EQ(tasks[0].Key, "unregister:" + identity(ubuntu));
  EXPECT_EQ(tasks[0].Kind, "unregister");
  EXPECT_EQ(tasks[0].Title, zh("distro.unregister") + " Ubuntu");
  EXPECT_EQ(tasks[0].State, tasks::State::Succeeded);
  EXPECT_EQ(backend->count("Lifecycle unregister Ubuntu"), 1);
}

// Accepted: the exact name, and the name with surrounding ASCII or full-width whitespace. Refused:
// a case change, an extra suffix, an inner space, and empty input.
INSTANTIATE_TEST_SUITE_P(Cases, TypedNameTest,
                         ::testing::Values(TypedName{"Ubuntu", true},
                                           TypedName{"  Ubuntu\t\n", true},
                                           TypedName{"\u3000Ubuntu\u3000", true},
                                           TypedName{"ubuntu", false}, TypedName{"Ubuntu2", false},
                                           TypedName{"U buntu", false}, TypedName{"", false}));

TEST_F(ConfirmTest, SecondUnregisterOfTheSameDistributionIsRefusedWhileTheFirstRuns) {
  test::Gate release;
  test::Counter started;
  // The lifecycle call counts its entry and then blocks, so the first unregister is still running
  // when the second is confirmed.
  backend->lifecycle = [&](const Context&, std::string_view, const wsl::Distro&) {
    started.add();
    release.wait();
    return ok();
  };
  for (int i = 0; i < 2; ++i) {
    app->AskLifecycle(LifecycleOp::Unregister, ubuntu);
    app->Confirm->Input = "Ubuntu";
    app->ConfirmRun();
    // waitFor(1) succeeds on both passes because the first task has started; the refused second
    // one never adds to `started`.
    ASSERT_TRUE(started.waitFor(1));
  }
  std::string title = zh("distro.unregister") + " Ubuntu";
  // The refusal is shown as an in-progress notice that names the running task's title.
  EXPECT_EQ(noticeAt(*app, "distros"), "该操作正在进行中（" + title + "）");
  ASSERT_EQ(tm->Snapshot().size(), 1u);
  // The stage text is set by the unregister task while it runs.
  EXPECT_EQ(tm->Snapshot()[0].Stage, "注销发行版");
  release.open();
  ASSERT_TRUE(finished.waitFor(1));
  // Only one unregister reached the backend.
  EXPECT_EQ(backend->count("Lifecycle unregister"), 1);
}

TEST_F(ConfirmTest, TaskCancel) {
  // A running task: cancelled, with the hint that WSL is not rolled back.
  auto id = tm->Submit(Context::background(), "k", "kind", "title",
                       [&](const Context& ctx, const tasks::StageFunc&) {
                         // The task blocks until its context is cancelled, then fails with the
                         // context's error.
                         ctx.wait();
                         return Status(fail(*ctx.err()));
                       });
  ASSERT_TRUE(id);
  // Input carries the task ID returned by Submit.
  app->Confirm = Confirm{.Kind = ConfirmKind::TaskCancel, .Input = *id};
  // The body is the cancel text filled in with the task's title.
  EXPECT_EQ(app->confirmBody(*app->Confirm), i18n::T("zh", "confirm.cancelTask", "title"));
  app->ConfirmRun();
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(noticeAt(*app, "distros"), zh("task.cancelHint"));
  // Waiting for the task to finish lets the next attempt see it as already ended.
  ASSERT_TRUE(finished.waitFor(1));

  // The same task, finished while the dialog was open.
  app->Confirm = Confirm{.Kind = ConfirmKind::TaskCancel, .Input = *id};
  app->ConfirmRun();
  EXPECT_EQ(noticeAt(*app, "distros"), "任务已结束");

  // An unknown ID yields an empty body and a not-found notice.
  app->Confirm = Confirm{.Kind = ConfirmKind::TaskCancel, .Input = "task-999"};
  EXPECT_EQ(app->confirmBody(*app->Confirm), "");
  app->ConfirmRun();
  EXPECT_EQ(noticeAt(*app, "distros"), "任务不存在");
}

TEST_F(ConfirmTest, AnActionDeletedWhileTheDialogWasOpenHasNoBodyAndRunsNothing) {
  app->Actions = actions::NewService("/nonexistent/actions.json");  // an empty library
  int runs = 0;
  // The real handler is replaced by one that counts how many library actions match the confirmed
  // ID.
  app->pages.Confirmations[ConfirmKind::Action] = [&](App& a, const Confirm& c) {
    for (const auto& action : a.Actions->List()) runs += action.ID == c.Input ? 1 : 0;
  };
  app->Confirm = Confirm{.Kind = ConfirmKind::Action, .Distro = ubuntu, .Input = "gone"};
  // An empty body means the action's ID was not found in the library.
  EXPECT_EQ(app->confirmBody(*app->Confirm), "");
  app->ConfirmRun();
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(runs, 0);
}

TEST_F(ConfirmTest, QuitCallsTheHookIfInstalled) {
  app->Confirm = Confirm{.Kind = ConfirmKind::Quit};
  // No hook is installed, so confirming only closes the dialog.
  app->ConfirmRun();  // no hook: nothing, but the dialog closes
  EXPECT_FALSE(app->Confirm);
  int quits = 0;
  app->OnQuitConfirmed = [&] { ++quits; };
  app->Confirm = Confirm{.Kind = ConfirmKind::Quit};
  app->ConfirmRun();
  EXPECT_EQ(quits, 1);
}

TEST_F(ConfirmTest, PageKindsGoToTheirRegisteredHandlerAfterTheDialogClosed) {
  app->Confirm = Confirm{.Kind = ConfirmKind::Manage, .Input = "move"};
  // No handler is registered for Manage yet.
  app->ConfirmRun();  // no handler registered: nothing runs
  EXPECT_FALSE(app->Confirm);

  std::vector<Confirm> seen;
  app->pages.Confirmations[ConfirmKind::Manage] = [&](App& a, const Confirm& c) {
    seen.push_back(c);
    EXPECT_FALSE(a.Confirm);  // cleared before acting
    a.Confirm = Confirm{.Kind = ConfirmKind::ReadConf, .Distro = c.Distro};  // may raise its own
  };
  app->Confirm =
      Confirm{.Kind = ConfirmKind::Manage, .Distro = ubuntu, .Input = "move", .Text = "D:\\x"};
  // ConfirmRun clears the dialog before calling the handler and does not clear it afterwards, so
  // the handler's own confirmation survives.
  app->ConfirmRun();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "D:\\x");
  ASSERT_TRUE(app->Confirm);
  EXPECT_EQ(app->Confirm->Kind, ConfirmKind::ReadConf);
}

TEST_F(ConfirmTest, ClearGlobalChecksThatTheFileIsStillTheOneShown) {
  int saves = 0;
  // The handler only counts calls; ConfirmRun performs the target check before calling it.
  app->pages.Confirmations[ConfirmKind::ClearGlobal] = [&](App&, const Confirm&) { ++saves; };
  app->ConfigPage.Global.Path = "/home/u/.wslconfig";
  app->ConfigPage.Global.Original = "[wsl2]\n";

  // Same path but different Original text: the file shown has changed, so Err is set and the
  // handler is skipped.
  app->Confirm = Confirm{.Kind = ConfirmKind::ClearGlobal,
                         .Input = "/home/u/.wslconfig",
                         .Original = "[wsl2]\nmemory=4GB\n"};
  app->ConfirmRun();
  EXPECT_EQ(app->ConfigPage.Global.Err, "配置目标已变化，请重新读取");
  EXPECT_EQ(saves, 0);

  app->ConfigPage.Global.Err.clear();
  // Path and Original both match what the page holds, so the handler runs.
  app->Confirm = Confirm{
      .Kind = ConfirmKind::ClearGlobal, .Input = "/home/u/.wslconfig", .Original = "[wsl2]\n"};
  app->ConfirmRun();
  EXPECT_EQ(app->ConfigPage.Global.Err, "");
  EXPECT_EQ(saves, 1);
}

TEST_F(ConfirmTest, DeletingTheEditedActionClosesTheEditor) {
  std::vector<std::string> deleted;
  // Recording each delete shows that the handler runs whether or not the editor is affected.
  app->pages.Confirmations[ConfirmKind::ActionDelete] = [&](App&, const Confirm& c) {
    deleted.push_back(c.Input);
  };
  app->ActionsPage.EditorOpen = true;
  app->ActionsPage.EditingID = "other";
  app->Confirm = Confirm{.Kind = ConfirmKind::ActionDelete, .Input = "a1", .Text = "Clean"};
  // The body is built from Text, the action's name.
  EXPECT_EQ(app->confirmBody(*app->Confirm), i18n::T("zh", "actions.deleteBody", "Clean"));
  app->ConfirmRun();
  // The editor is open on a different action, so it stays open.
  EXPECT_TRUE(app->ActionsPage.EditorOpen);

  app->ActionsPage.EditingID = "a1";
  app->Confirm = Confirm{.Kind = ConfirmKind::ActionDelete, .Input = "a1"};
  app->ConfirmRun();
  // The editor is closed only when EditingID equals the deleted ID.
  EXPECT_FALSE(app->ActionsPage.EditorOpen);
  EXPECT_EQ(app->ActionsPage.EditingID, "");
  EXPECT_EQ(deleted, (std::vector<std::string>{"a1", "a1"}));
}

TEST_F(ConfirmTest, ConfirmRunWithoutAPendingConfirmationDoesNothing) {
  app->ConfirmRun();
  // With no pending confirmation, nothing reaches the backend.
  EXPECT_TRUE(backend->calls().empty());
}

TEST_F(ConfirmTest, LaunchSaysItIsOpeningThenShowsAFailure) {
  // Launching posts a success-toned "opening" notice first; a failure replaces it with an error
  // notice.
  app->Launch(LaunchKind::Terminal, ubuntu, "");
  ASSERT_TRUE(app->Notices.find("distros"));
  EXPECT_EQ(app->Notices.find("distros")->Tone, NoticeTone::Success);
  EXPECT_EQ(noticeAt(*app, "distros"), zh("distro.openingTerminal"));
  backend->launchResult = fail("无法启动终端");
  app->Launch(LaunchKind::IDE, ubuntu, "");
  EXPECT_EQ(noticeAt(*app, "distros"), "无法启动终端");
  EXPECT_EQ(app->Notices.find("distros")->Tone, NoticeTone::Error);
  // Each launch is recorded with its kind, name and trailing empty argument.
  EXPECT_EQ(backend->calls(),
            (std::vector<std::string>{"Launch terminal Ubuntu ", "Launch ide Ubuntu "}));
}

TEST(ConfirmKinds, DangerTitlesAndButtons) {
  for (ConfirmKind kind :
       {ConfirmKind::Stop, ConfirmKind::Restart, ConfirmKind::Shutdown, ConfirmKind::Unregister,
        ConfirmKind::ClearConf, ConfirmKind::ClearGlobal, ConfirmKind::ActionDelete}) {
    // Danger marks the kinds that stop, remove or clear something.
    EXPECT_TRUE(confirmDanger(kind)) << static_cast<int>(kind);
  }
  for (ConfirmKind kind :
       {ConfirmKind::Quit, ConfirmKind::Action, ConfirmKind::Manage, ConfirmKind::ReadConf,
        ConfirmKind::WriteConf, ConfirmKind::TaskCancel}) {
    EXPECT_FALSE(confirmDanger(kind)) << static_cast<int>(kind);
  }
  // Unregister and ActionDelete have their own title and button keys; the other kinds fall back to
  // the generic keys.
  EXPECT_EQ(confirmTitleKey(ConfirmKind::Unregister), "confirm.unregister.title");
  EXPECT_EQ(confirmTitleKey(ConfirmKind::ActionDelete), "actions.deleteTitle");
  EXPECT_EQ(confirmTitleKey(ConfirmKind::Stop), "confirm.title");
  EXPECT_EQ(confirmActionKey(ConfirmKind::Unregister), "confirm.unregister.action");
  EXPECT_EQ(confirmActionKey(ConfirmKind::ActionDelete), "actions.deleteConfirm");
  EXPECT_EQ(confirmActionKey(ConfirmKind::Quit), "common.confirm");
}

// The backend gets the client's names of operations and launchers.
TEST(LifecycleNames, TheClientsVocabulary) {
  const std::pair<LifecycleOp, std::string_view> ops[] = {
      {LifecycleOp::Start, "start"},           {LifecycleOp::Stop, "stop"},
      {LifecycleOp::Restart, "restart"},       {LifecycleOp::Default, "default"},
      {LifecycleOp::Unregister, "unregister"}, {LifecycleOp::Shutdown, "shutdown"}};
  // Each name converts back to its operation; an unknown name gives nullopt.
  for (const auto& [op, name] : ops) {
    EXPECT_EQ(toName(op), name);
    EXPECT_EQ(lifecycleOpNamed(name), op) << name;
  }
  EXPECT_EQ(lifecycleOpNamed("move"), std::nullopt);
  EXPECT_EQ(toName(LaunchKind::Terminal), "terminal");
  EXPECT_EQ(toName(LaunchKind::Explorer), "explorer");
  EXPECT_EQ(toName(LaunchKind::IDE), "ide");
}

}  // namespace
}  // namespace quill::app
