// The close and quit rules: when closing hides, asks or closes, what
// before-quit lets pass, and what RequestQuit and a cancelled quit change.
#include "app/shell/quit.h"

#include <gtest/gtest.h>

#include "app/core/app.h"
#include "app_fakes.h"

namespace quill::app {
namespace {

// An App whose task manager holds one running task while `busy` is set.
class QuitRules : public ::testing::Test {
 protected:
  // The App gets a fake backend and the shared task manager; the two middle dependencies stay null
  // because none of these rules need them.
  void SetUp() override {
    tm_ = std::make_shared<tasks::Manager>();
    app_ = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, tm_);
  }
  // The gate must open before the resets: the task's worker is blocked in release_.wait(), so
  // resetting tm_ first would wait forever on a task that never returns.
  void TearDown() override {
    release_.open();
    app_.reset();
    tm_.reset();  // joins the task's worker
  }
  // The submitted task blocks on release_ until TearDown opens it, so BusyAny stays true for the
  // rest of the test and every rule sees a busy manager.
  void startTask() {
    auto id = tm_->Submit(Context::background(), "test:busy", "test", "busy",
                          [this](const Context&, const tasks::StageFunc&) -> Status {
                            (void)release_.wait();
                            return ok();
                          });
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(tm_->BusyAny());
  }
  // A pending confirmation of another kind, such as Stop, counts as not shown, so the tests can
  // tell a quit prompt apart from other dialogs.
  bool quitConfirmationShown() const {
    return app_->Confirm && app_->Confirm->Kind == ConfirmKind::Quit;
  }

  std::shared_ptr<tasks::Manager> tm_;
  std::unique_ptr<App> app_;
  test::Gate release_;
};

// Hiding needs close-to-tray on, a working tray and no quit under way; for example {true, true,
// true} gives false because quitting wins. For the busy prompt, only the first call, with (true,
// false), asks.
TEST(QuitDecisions, HideAndPromptRules) {
  struct Case {
    bool closeToTray, tray, quitting, hide;
  } hides[] = {
      {true, true, false, true}, {true, false, false, false},  {false, true, false, false},
      {true, true, true, false}, {false, false, false, false},
  };
  for (const Case& c : hides) {
    EXPECT_EQ(shouldHideOnClose(c.closeToTray, c.tray, c.quitting), c.hide)
        << c.closeToTray << c.tray << c.quitting;
  }
  EXPECT_TRUE(shouldPromptBusyOnClose(true, false));
  EXPECT_FALSE(shouldPromptBusyOnClose(true, true));
  EXPECT_FALSE(shouldPromptBusyOnClose(false, false));
}

TEST_F(QuitRules, WindowClose) {
  startTask();
  struct Case {
    const char* name;
    bool closeToTray, tray, quitting;
    CloseDecision want;
  } cases[] = {
      {"to tray even with tasks", true, true, false, CloseDecision::HideToTray},
      {"tray failed: asks", true, false, false, CloseDecision::AskFirst},
      {"close-to-tray off: asks", false, true, false, CloseDecision::AskFirst},
      {"quitting: closes", true, true, true, CloseDecision::Close},
      {"quitting without tray: closes", false, false, true, CloseDecision::Close},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Confirm is cleared before each case so that a prompt raised by an earlier AskFirst case
    // cannot make a later case look as if it asked.
    app_->Confirm.reset();
    app_->Settings.CloseToTray = c.closeToTray;
    ShellFlags flags;
    flags.quitting = c.quitting;
    EXPECT_EQ(decideWindowClose(*app_, c.tray, flags), c.want);
    // AskFirst is the only decision that raises the quit confirmation; hiding and closing leave
    // Confirm empty.
    EXPECT_EQ(quitConfirmationShown(), c.want == CloseDecision::AskFirst);
  }
}

// No task is started here, so when the window cannot hide it closes outright instead of asking.
TEST_F(QuitRules, IdleCloseEndsWhenItCannotHide) {
  ShellFlags flags;
  app_->Settings.CloseToTray = false;
  EXPECT_EQ(decideWindowClose(*app_, true, flags), CloseDecision::Close);
  app_->Settings.CloseToTray = true;
  EXPECT_EQ(decideWindowClose(*app_, false, flags), CloseDecision::Close);
  EXPECT_FALSE(app_->Confirm);
}

TEST_F(QuitRules, BeforeQuitWhileBusy) {
  startTask();
  struct Case {
    const char* name;
    bool quitting, systemEnding, alive, allow;
  } cases[] = {
      {"already quitting", true, false, true, true},
      {"log-off or shutdown", false, true, true, true},
      {"window gone", false, false, false, true},
      {"asks first", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->Confirm.reset();
    ShellFlags flags;
    flags.quitting = c.quitting;
    flags.alive = c.alive;
    // allowQuit sets flags.quitting exactly when it lets the quit pass, and raises the
    // confirmation only when it refuses.
    EXPECT_EQ(allowQuit(*app_, flags, c.systemEnding), c.allow);
    EXPECT_EQ(flags.quitting.load(), c.allow);
    EXPECT_EQ(quitConfirmationShown(), !c.allow);
  }
}

TEST_F(QuitRules, BeforeQuitIdleOrWithoutManagerPasses) {
  ShellFlags flags;
  EXPECT_TRUE(allowQuit(*app_, flags, false));
  EXPECT_TRUE(flags.quitting);

  // With no task manager at all, nothing can be busy, so the quit passes just as in the idle case.
  auto bare = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  ShellFlags other;
  EXPECT_TRUE(allowQuit(*bare, other, false));
  EXPECT_TRUE(other.quitting);
}

TEST_F(QuitRules, QuitCancelledClearsQuittingAndConfirmation) {
  ShellFlags flags;
  flags.quitting = true;
  raiseQuitConfirmation(*app_);
  quitCancelled(*app_, flags);
  EXPECT_FALSE(flags.quitting);
  EXPECT_FALSE(app_->Confirm);

  // Right after before-quit refused, the confirmation it raised stays; any
  // other pending dialog goes.
  raiseQuitConfirmation(*app_);
  // With keepConfirmation set, a pending Quit confirmation survives, while any other kind, such as
  // Stop below, is still cleared.
  quitCancelled(*app_, flags, /*keepConfirmation=*/true);
  EXPECT_TRUE(quitConfirmationShown());
  app_->Confirm = Confirm{.Kind = ConfirmKind::Stop};
  quitCancelled(*app_, flags, true);
  EXPECT_FALSE(app_->Confirm);
}

TEST_F(QuitRules, RequestQuit) {
  int prompts = 0, confirmed = 0;
  std::atomic<int> redraws{0};  // the task manager's change callback redraws from its worker
  app_->OnQuitPrompt = [&] { ++prompts; };
  app_->OnQuitConfirmed = [&] { ++confirmed; };
  app_->Invalidate = [&] { ++redraws; };

  RequestQuit(*app_);  // nothing running: quits at once
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(prompts, 0);
  EXPECT_FALSE(app_->Confirm);

  startTask();
  redraws = 0;
  RequestQuit(*app_);  // tasks running: the window comes forward and asks
  EXPECT_EQ(confirmed, 1);
  EXPECT_EQ(prompts, 1);
  // The redraw count is checked as at least one because the task manager's worker may also redraw
  // at any moment.
  EXPECT_GE(redraws, 1);
  ASSERT_TRUE(quitConfirmationShown());

  // Confirming the dialog quits although the task still runs.
  app_->ConfirmRun();
  // The count goes from 1 to 2 because OnQuitConfirmed fires again, this time from ConfirmRun
  // rather than from RequestQuit.
  EXPECT_EQ(confirmed, 2);
  EXPECT_TRUE(tm_->BusyAny());
}

}  // namespace
}  // namespace quill::app
