// Feedback where the user acted: page notices (per page and tab, closing,
// fading on the frame clock), the lifecycle buttons' busy state, and the
// task times of the activity page.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "core/timestamps.h"
#include "support/sync.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

TEST(NoticeBoard, SuccessFadesFromItsFirstDrawingErrorsStay) {
  NoticeBoard board;
  board.post("a", NoticeTone::Success, "saved");
  board.post("b", NoticeTone::Error, "refused");
  struct Case {
    double at;
    bool successShown;
    float opacity;
  };
  // First drawn at 10: full until the fade, then fading, then gone.
  const Case cases[] = {{10, true, 1.f},
                        {10 + kSuccessSeconds - kNoticeFadeSeconds, true, 1.f},
                        {10 + kSuccessSeconds - kNoticeFadeSeconds / 2, true, 0.5f},
                        {10 + kSuccessSeconds, false, 0.f}};
  for (const Case& c : cases) {
    const PageNotice* n = board.show("a", c.at);
    EXPECT_EQ(n != nullptr, c.successShown) << c.at;
    if (n) {
      EXPECT_NEAR(NoticeBoard::opacity(*n, c.at), c.opacity, 1e-4) << c.at;
    }
    ASSERT_NE(board.show("b", c.at), nullptr) << "errors wait to be closed";
  }
  EXPECT_EQ(board.find("a"), nullptr);
  board.post("b", NoticeTone::Error, "");
  EXPECT_EQ(board.find("b"), nullptr) << "an empty text clears";
}

// A form error posted on the backup page's import tab is checked as it follows navigation: it
// shows only on that page and tab, and closing it removes it from the board under the key
// "backup/import".
TEST(PageNotices, AFormErrorStaysOnItsTabAndPageAndCloses) {
  ViewHarness v;
  v.frame(2);
  v.app->Nav.Page = Page::Backup;
  v.frame(2);
  const std::string missing = v.app->t("backup.needImport");
  // Clicking import with the form still empty is what posts the error notice.
  ASSERT_TRUE(v.click(v.app->t("backup.import")));
  ASSERT_TRUE(v.shows(missing));
  EXPECT_TRUE(v.shows(v.app->t("notice.error"))) << "in the error style";

  struct Step {
    std::string click;
    bool shown;
  };
  // Leaving the tab hides the notice and returning shows it again, and the same holds for leaving
  // the page; each step is clicked and then drawn for two frames before checking.
  const Step steps[] = {{v.app->t("backup.exportTab"), false},
                        {v.app->t("backup.importTab"), true},
                        {v.app->t("nav.activity"), false},
                        {v.app->t("nav.backup"), true}};
  for (const Step& s : steps) {
    ASSERT_TRUE(v.click(s.click)) << s.click;
    v.frame(2);
    EXPECT_EQ(v.shows(missing), s.shown) << "after " << s.click;
  }
  v.app->OpenSettings();
  v.frame(2);
  EXPECT_FALSE(v.find(missing, 1)) << "not in the settings window";
  v.app->CloseSettings();
  v.frame(2);

  // Closing removes the notice from the board itself, as the check on Notices shows, not just from
  // the drawing.
  ASSERT_TRUE(v.click(v.app->t("notice.close")));
  v.frame(2);
  EXPECT_FALSE(v.shows(missing));
  EXPECT_EQ(v.app->Notices.find("backup/import"), nullptr);
}

TEST(PageNotices, ASuccessFadesOnTheFrameClock) {
  ViewHarness v;
  v.frame(2);
  v.app->Nav.Page = Page::Activity;
  v.app->notify("activity", NoticeTone::Success, "Export tar Ubuntu · Completed");
  v.frame();
  ASSERT_TRUE(v.shows("Export tar Ubuntu · Completed"));
  ASSERT_TRUE(v.shows(v.app->t("notice.success")));
  // The second argument moves the frame clock forward, so this frame lands half a second before
  // the success notice's time runs out.
  v.h.frame(v.build, kSuccessSeconds - 0.5);
  v.frame();
  EXPECT_TRUE(v.shows("Export tar Ubuntu · Completed")) << "still there before its time";
  // One more second puts the clock half a second past the notice's time; the twenty frames that
  // follow let its exit transition finish.
  v.h.frame(v.build, 1.0);
  v.frame(20);  // its exit transition
  EXPECT_FALSE(v.shows("Export tar Ubuntu · Completed"));
}

TEST(PageNotices, TheNarrowListLeavesADistributionsNoticeToItsPage) {
  // At 800 wide the list and the workspace take turns, so whether the notice shows depends on
  // DetailsPage.Open.
  ViewHarness v({800, 600});
  v.frame(2);
  v.app->Selected = "Debian";
  v.app->DetailsPage.Open = false;
  // The notice key pairs the page with the distribution, so it belongs to Debian's own page.
  v.app->notify("distros/Debian", NoticeTone::Error, "启动失败");
  v.frame(2);
  EXPECT_FALSE(v.shows("启动失败")) << "over the list and its navigation";
  v.app->DetailsPage.Open = true;
  v.frame(2);
  EXPECT_TRUE(v.shows("启动失败")) << "on the distribution's own page";
}

TEST(LifecycleButtons, BusyFromTheClickUntilTheNewListArrives) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click("Debian"));
  const std::string start = v.app->t("distro.start"), busy = v.app->t("distro.starting");
  // The button label joins the action text with the distribution name, and the busy label replaces
  // it as soon as the click happens.
  ASSERT_TRUE(v.click(start + " Debian"));
  auto button = v.find(busy + " Debian");
  ASSERT_TRUE(button) << "the busy state shows at once";
  EXPECT_TRUE(button->disabled);
  auto restart = v.find(v.app->t("distro.restart") + " Debian");
  ASSERT_TRUE(restart) << "Restart keeps its slot while stopped";
  EXPECT_TRUE(restart->disabled);

  // Distros[2] is Debian in the sample list; the loop drains background work until its identity
  // leaves LifecycleBusy, which happens once the new list arrives.
  v.drainUntil([&] { return !v.app->LifecycleBusy.contains(identity(v.app->Distros[2])); });
  button = v.find(start + " Debian");
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->disabled);
  // The fake backend records each call, so exactly one start request reached it for the single
  // click.
  EXPECT_EQ(v.backend->count("Lifecycle start Debian"), 1);
}

TEST(LifecycleButtons, AFailureEndsTheBusyStateAndShowsOnTheWorkspace) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click("Debian"));
  // Every lifecycle call now fails with the given text, so the busy state has to end on the
  // failure path too.
  v.backend->lifecycle = [](const Context&, std::string_view, const wsl::Distro&) {
    return Status(fail("启动失败"));
  };
  ASSERT_TRUE(v.click(v.app->t("distro.start") + " Debian"));
  v.drain();
  v.frame();
  EXPECT_TRUE(v.shows("启动失败"));
  EXPECT_FALSE(v.find(v.app->t("distro.starting") + " Debian"));
  // The failure notice is tied to Debian's workspace, so selecting kali must hide it.
  ASSERT_TRUE(v.click("kali"));
  v.frame(2);
  EXPECT_FALSE(v.shows("启动失败")) << "another distribution's workspace";
}

TEST(Activity, RowsShowWhenTasksStartedAndFinished) {
  ViewHarness v;
  quill::test::Counter finished;
  quill::test::Gate release;  // both outlive the manager's worker
  // The manager reads time through the lambda below: t0 plus the atomic seconds. Setting seconds
  // before opening the gate fixes the finish time at 75 seconds after the start.
  const auto t0 = std::chrono::system_clock::from_time_t(1'700'000'000);
  std::atomic<int> seconds{0};
  auto tm =
      std::make_shared<tasks::Manager>([&] { return t0 + std::chrono::seconds(seconds.load()); });
  v.app->Tasks = tm;
  // The completion callback counts finished tasks, so the test can wait for the worker before
  // drawing.
  tm->SetOnComplete([&](const tasks::Task&) { finished.add(); });
  // The task blocks on the gate, so it is still running when the page is first drawn at second 0
  // and only its start time can show.
  ASSERT_TRUE(tm->Submit(Context::background(), "k", "test", "Slow",
                         [&](const Context&, const tasks::StageFunc&) {
                           release.wait();
                           return ok();
                         }));
  v.app->Nav.Page = Page::Activity;
  v.frame(2);
  // Formats t0 plus s seconds as local time, so the expected text matches what the page prints on
  // any time zone.
  auto at = [&](int s) {
    return core::formatLocalTime(std::chrono::system_clock::to_time_t(t0) + s, "%H:%M:%S");
  };
  EXPECT_TRUE(v.shows(v.app->t("task.startedAt", at(0))));
  seconds = 75;
  release.open();
  // Waits for the completion callback first, so the frame that follows sees the finished task and
  // its finish time.
  ASSERT_TRUE(finished.waitFor(1));
  v.frame(2);
  EXPECT_TRUE(
      v.shows(v.app->t("task.startedAt", at(0)) + " · " + v.app->t("task.finishedAt", at(75))));
  // The callback captures locals of this test by reference, so it is cleared and the harness's own
  // task manager restored before they go out of scope.
  tm->SetOnComplete({});
  v.app->Tasks = v.tasks;
}

}  // namespace
}  // namespace quill::app::test
