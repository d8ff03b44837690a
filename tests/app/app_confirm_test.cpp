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

class ConfirmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app->RequestRefresh = [this] { finished.add(); };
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
  for (std::string_view op : {"stop", "restart", "unregister"}) {
    app->AskLifecycle(op, ubuntu);
    ASSERT_TRUE(app->Confirm) << op;
    EXPECT_EQ(app->Confirm->Kind, op);
    EXPECT_EQ(app->Confirm->Distro, ubuntu);
  }
  app->AskLifecycle("shutdown", ubuntu);
  EXPECT_EQ(app->Confirm, (Confirm{.Kind = "shutdown"}));
  EXPECT_EQ(backend->count("Lifecycle"), 0);

  app->Confirm.reset();
  app->AskLifecycle("start", ubuntu);  // no window: runs inline at once
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(backend->calls(), std::vector<std::string>{"Lifecycle start Ubuntu"});
  EXPECT_EQ(finished.value(), 1);  // then the list refresh is requested
}

TEST_F(ConfirmTest, ConfirmingStopRunsItAndRefreshesOnSuccessOnly) {
  app->RequestRefresh = nullptr;  // list inline, so the refresh shows as a List call
  app->Toast = "old";
  app->AskLifecycle("stop", ubuntu);
  app->ConfirmRun();
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(app->Toast, "");
  EXPECT_EQ(backend->calls(), (std::vector<std::string>{"Lifecycle stop Ubuntu", "List"}));

  backend->lifecycle = [](const Context&, std::string_view, const wsl::Distro&) {
    return Status(fail("终止失败"));
  };
  app->AskLifecycle("restart", ubuntu);
  app->ConfirmRun();
  EXPECT_EQ(app->Toast, "终止失败");
  EXPECT_EQ(backend->count("List"), 1);  // not refreshed after a failure
}

TEST_F(ConfirmTest, ShutdownRunsWithAnEmptyDistribution) {
  app->AskLifecycle("shutdown", ubuntu);
  app->ConfirmRun();
  EXPECT_EQ(backend->calls()[0], "Lifecycle shutdown ");
}

struct TypedName {
  std::string typed;
  bool accepted;
  friend void PrintTo(const TypedName& c, std::ostream* os) {
    *os << (c.accepted ? "accepts " : "refuses ") << ::testing::PrintToString(c.typed);
  }
};

class TypedNameTest : public ConfirmTest, public ::testing::WithParamInterface<TypedName> {};

TEST_P(TypedNameTest, UnregisterNeedsTheExactNameUpToSurroundingSpace) {
  app->AskLifecycle("unregister", ubuntu);
  app->Confirm->Input = GetParam().typed;
  app->ConfirmRun();
  if (!GetParam().accepted) {
    ASSERT_TRUE(app->Confirm);
    EXPECT_EQ(app->Confirm->Err, zh("confirm.nameMismatch"));
    EXPECT_EQ(app->Confirm->Input, GetParam().typed);  // the dialog keeps the text
    EXPECT_TRUE(tm->Snapshot().empty());
    return;
  }
  EXPECT_FALSE(app->Confirm);
  ASSERT_TRUE(finished.waitFor(1));
  auto tasks = tm->Snapshot();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Key, "unregister:" + identity(ubuntu));
  EXPECT_EQ(tasks[0].Kind, "unregister");
  EXPECT_EQ(tasks[0].Title, zh("distro.unregister") + " Ubuntu");
  EXPECT_EQ(tasks[0].State, tasks::State::Succeeded);
  EXPECT_EQ(backend->count("Lifecycle unregister Ubuntu"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedNameTest,
                         ::testing::Values(TypedName{"Ubuntu", true},
                                           TypedName{"  Ubuntu\t\n", true},
                                           TypedName{"\u3000Ubuntu\u3000", true},
                                           TypedName{"ubuntu", false},
                                           TypedName{"Ubuntu2", false},
                                           TypedName{"U buntu", false},
                                           TypedName{"", false}));

TEST_F(ConfirmTest, SecondUnregisterOfTheSameDistributionIsRefusedWhileTheFirstRuns) {
  test::Gate release;
  test::Counter started;
  backend->lifecycle = [&](const Context&, std::string_view, const wsl::Distro&) {
    started.add();
    release.wait();
    return ok();
  };
  for (int i = 0; i < 2; ++i) {
    app->AskLifecycle("unregister", ubuntu);
    app->Confirm->Input = "Ubuntu";
    app->ConfirmRun();
    ASSERT_TRUE(started.waitFor(1));
  }
  std::string title = zh("distro.unregister") + " Ubuntu";
  EXPECT_EQ(app->Toast, "该操作正在进行中（" + title + "）");
  ASSERT_EQ(tm->Snapshot().size(), 1u);
  EXPECT_EQ(tm->Snapshot()[0].Stage, "注销发行版");
  release.open();
  ASSERT_TRUE(finished.waitFor(1));
  EXPECT_EQ(backend->count("Lifecycle unregister"), 1);
}

TEST_F(ConfirmTest, TaskCancel) {
  // A running task: cancelled, with the hint that WSL is not rolled back.
  auto id = tm->Submit(Context::background(), "k", "kind", "title",
                       [&](const Context& ctx, const tasks::StageFunc&) {
                         ctx.wait();
                         return Status(fail(*ctx.err()));
                       });
  ASSERT_TRUE(id);
  app->Confirm = Confirm{.Kind = "taskcancel", .Input = *id};
  EXPECT_EQ(app->confirmBody(*app->Confirm), i18n::T("zh", "confirm.cancelTask", "title"));
  app->ConfirmRun();
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(app->Toast, zh("task.cancelHint"));
  ASSERT_TRUE(finished.waitFor(1));

  // The same task, finished while the dialog was open.
  app->Confirm = Confirm{.Kind = "taskcancel", .Input = *id};
  app->ConfirmRun();
  EXPECT_EQ(app->Toast, "任务已结束");

  app->Confirm = Confirm{.Kind = "taskcancel", .Input = "task-999"};
  EXPECT_EQ(app->confirmBody(*app->Confirm), "");
  app->ConfirmRun();
  EXPECT_EQ(app->Toast, "任务不存在");
}

TEST_F(ConfirmTest, AnActionDeletedWhileTheDialogWasOpenHasNoBodyAndRunsNothing) {
  app->Actions = actions::NewService("/nonexistent/actions.json");  // an empty library
  int runs = 0;
  app->pages.Confirmations["action"] = [&](App& a, const Confirm& c) {
    for (const auto& action : a.Actions->List()) runs += action.ID == c.Input ? 1 : 0;
  };
  app->Confirm = Confirm{.Kind = "action", .Distro = ubuntu, .Input = "gone"};
  EXPECT_EQ(app->confirmBody(*app->Confirm), "");
  app->ConfirmRun();
  EXPECT_FALSE(app->Confirm);
  EXPECT_EQ(runs, 0);
}

TEST_F(ConfirmTest, QuitCallsTheHookIfInstalled) {
  app->Confirm = Confirm{.Kind = "quit"};
  app->ConfirmRun();  // no hook: nothing, but the dialog closes
  EXPECT_FALSE(app->Confirm);
  int quits = 0;
  app->OnQuitConfirmed = [&] { ++quits; };
  app->Confirm = Confirm{.Kind = "quit"};
  app->ConfirmRun();
  EXPECT_EQ(quits, 1);
}

TEST_F(ConfirmTest, PageKindsGoToTheirRegisteredHandlerAfterTheDialogClosed) {
  app->Confirm = Confirm{.Kind = "manage", .Input = "move"};
  app->ConfirmRun();  // no handler registered: nothing runs
  EXPECT_FALSE(app->Confirm);

  std::vector<Confirm> seen;
  app->pages.Confirmations["manage"] = [&](App& a, const Confirm& c) {
    seen.push_back(c);
    EXPECT_FALSE(a.Confirm);  // cleared before acting
    a.Confirm = Confirm{.Kind = "readconf", .Distro = c.Distro};  // may raise its own
  };
  app->Confirm = Confirm{.Kind = "manage", .Distro = ubuntu, .Input = "move", .Text = "D:\\x"};
  app->ConfirmRun();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text, "D:\\x");
  ASSERT_TRUE(app->Confirm);
  EXPECT_EQ(app->Confirm->Kind, "readconf");
}

TEST_F(ConfirmTest, ClearGlobalChecksThatTheFileIsStillTheOneShown) {
  int saves = 0;
  app->pages.Confirmations["clearglobal"] = [&](App&, const Confirm&) { ++saves; };
  app->ConfigPage.Global.Path = "/home/u/.wslconfig";
  app->ConfigPage.Global.Original = "[wsl2]\n";

  app->Confirm = Confirm{.Kind = "clearglobal", .Input = "/home/u/.wslconfig",
                         .Original = "[wsl2]\nmemory=4GB\n"};
  app->ConfirmRun();
  EXPECT_EQ(app->ConfigPage.Global.Err, "配置目标已变化，请重新读取");
  EXPECT_EQ(saves, 0);

  app->ConfigPage.Global.Err.clear();
  app->Confirm = Confirm{.Kind = "clearglobal", .Input = "/home/u/.wslconfig",
                         .Original = "[wsl2]\n"};
  app->ConfirmRun();
  EXPECT_EQ(app->ConfigPage.Global.Err, "");
  EXPECT_EQ(saves, 1);
}

TEST_F(ConfirmTest, DeletingTheEditedActionClosesTheEditor) {
  std::vector<std::string> deleted;
  app->pages.Confirmations["actiondelete"] = [&](App&, const Confirm& c) {
    deleted.push_back(c.Input);
  };
  app->ActionsPage.EditorOpen = true;
  app->ActionsPage.EditingID = "other";
  app->Confirm = Confirm{.Kind = "actiondelete", .Input = "a1", .Text = "Clean"};
  EXPECT_EQ(app->confirmBody(*app->Confirm), i18n::T("zh", "actions.deleteBody", "Clean"));
  app->ConfirmRun();
  EXPECT_TRUE(app->ActionsPage.EditorOpen);

  app->ActionsPage.EditingID = "a1";
  app->Confirm = Confirm{.Kind = "actiondelete", .Input = "a1"};
  app->ConfirmRun();
  EXPECT_FALSE(app->ActionsPage.EditorOpen);
  EXPECT_EQ(app->ActionsPage.EditingID, "");
  EXPECT_EQ(deleted, (std::vector<std::string>{"a1", "a1"}));
}

TEST_F(ConfirmTest, ConfirmRunWithoutAPendingConfirmationDoesNothing) {
  app->ConfirmRun();
  EXPECT_TRUE(backend->calls().empty());
}

TEST_F(ConfirmTest, LaunchShowsOnlyAFailure) {
  app->Toast = "keep";
  app->Launch("terminal", ubuntu, "");
  EXPECT_EQ(app->Toast, "keep");
  backend->launchResult = fail("无法启动终端");
  app->Launch("ide", ubuntu, "");
  EXPECT_EQ(app->Toast, "无法启动终端");
  EXPECT_EQ(backend->calls(),
            (std::vector<std::string>{"Launch terminal Ubuntu ", "Launch ide Ubuntu "}));
}

TEST(ConfirmKinds, DangerTitlesAndButtons) {
  for (std::string_view kind :
       {"stop", "restart", "shutdown", "unregister", "clearconf", "clearglobal", "actiondelete"}) {
    EXPECT_TRUE(confirmDanger(kind)) << kind;
  }
  for (std::string_view kind : {"quit", "action", "manage", "readconf", "writeconf", "taskcancel"}) {
    EXPECT_FALSE(confirmDanger(kind)) << kind;
  }
  EXPECT_EQ(confirmTitleKey("unregister"), "confirm.unregister.title");
  EXPECT_EQ(confirmTitleKey("actiondelete"), "actions.deleteTitle");
  EXPECT_EQ(confirmTitleKey("stop"), "confirm.title");
  EXPECT_EQ(confirmActionKey("unregister"), "confirm.unregister.action");
  EXPECT_EQ(confirmActionKey("actiondelete"), "actions.deleteConfirm");
  EXPECT_EQ(confirmActionKey("quit"), "common.confirm");
}

}  // namespace
}  // namespace quill::app
