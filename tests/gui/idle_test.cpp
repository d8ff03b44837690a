// An idle window draws nothing: polls whose results show nothing new ask for
// no frame, and the frames of a change settle without timed wake-ups.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>

#include "app/core/snapshot.h"
#include "core/format.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

constexpr double kPollSeconds = 5;

// The harness's frames drawn by the platform loop's rule (platform/glfw_app.cpp):
// a frame when a redraw was asked for, while the frame before needs another,
// and when the timed wake-up a frame asked for comes; in between the window
// sleeps. Results of background work run here, between frames, and each asks
// for a redraw, as the window stage's Dispatch does.
class IdleWindow {
 public:
  IdleWindow() {
    v.app->Invalidate = [this] { redraw_.store(true); };
  }

  // One poll, fetched and applied as the window stage does it.
  void poll() {
    auto [snapshot, status] = FetchSnapshot(Context::background(), *v.backend);
    ASSERT_TRUE(status) << status.error().message();
    if (v.app->ApplySnapshot(snapshot)) v.app->invalidate();
  }

  // Lets `seconds` pass on the frame clock; returns the frames drawn.
  int pass(double seconds) {
    const double end = v.h.time() + seconds;
    int drawn = 0;
    while (v.h.time() < end) {
      settleBackground();
      const double now = v.h.time();
      bool due = redraw_.exchange(false) || needsFrame_;
      if (now >= wakeAt_) {
        wakeAt_ = kNever;
        due = true;
      }
      if (!due) {
        v.h.wait(std::min(wakeAt_, end) - now);
        continue;
      }
      const ui::FrameResult r = v.h.frame(v.build);
      ++drawn;
      needsFrame_ = r.NeedsFrame;
      if (std::isfinite(r.WakeAfter)) wakeAt_ = std::min(wakeAt_, now + r.WakeAfter);
    }
    return drawn;
  }

  // Samples of the two running distributions; `pid` and `availableKiB`
  // move the load's newest process and the free memory, which show nowhere
  // at these sizes.
  void sample(int usedPercent, int pid, int availableKiB = 0) {
    const int total = 16'000'000;
    const int available = total - total / 100 * usedPercent + availableKiB;
    for (const char* name : {"archlinux", "Ubuntu"}) {
      v.backend->resources[name] =
          wsl::Resources{format("MemTotal: %d kB\nMemAvailable: %d kB", total, available),
                         "Filesystem Size Used Avail Use% Mounted on\n/dev/sdc 251G 12G 227G 5% /",
                         format("0.52 0.58 0.59 1/234 %d", pid)};
    }
  }

  ViewHarness v;

 private:
  static constexpr double kNever = std::numeric_limits<double>::infinity();

  void settleBackground() {
    for (;;) {
      v.app->waitBackground();
      if (v.dispatch.runAll() == 0) return;
      redraw_.store(true);
    }
  }

  std::atomic<bool> redraw_{true};
  bool needsFrame_ = false;
  double wakeAt_ = kNever;
};

TEST(IdleWindow, PollsThatShowNothingNewDrawNoFrames) {
  IdleWindow w;
  w.sample(25, 1000);
  w.poll();
  EXPECT_GT(w.pass(kPollSeconds), 0) << "the first list and its details are drawn";
  EXPECT_EQ(w.pass(60), 0) << "nothing was polled: nothing may be drawn";

  for (int i = 1; i <= 6; ++i) {
    w.sample(25, 1000 + i, 4 * i);
    w.poll();
    EXPECT_EQ(w.pass(kPollSeconds), 0) << "poll " << i << " changed nothing shown";
  }
}

TEST(IdleWindow, APollThatChangesWhatIsShownDrawsThenSettles) {
  IdleWindow w;
  w.sample(25, 1000);
  w.poll();
  w.pass(kPollSeconds);
  const std::string before = w.v.app->resourceMetrics(w.v.app->Distros[0]).Memory.Percent;

  // The memory meter moves: a frame, then its short animation, then rest.
  w.sample(60, 1001);
  w.poll();
  const int drawn = w.pass(kPollSeconds);
  EXPECT_GE(drawn, 1);
  EXPECT_LE(drawn, 60) << "more than a second of animation for one change";
  EXPECT_NE(w.v.app->resourceMetrics(w.v.app->Distros[0]).Memory.Percent, before);
  EXPECT_EQ(w.pass(kPollSeconds), 0);

  // A distribution stops: the list and its labels change once.
  w.v.backend->list.value()[1].State = wsl::State::Stopped;
  w.poll();
  EXPECT_GE(w.pass(kPollSeconds), 1);
  EXPECT_EQ(w.pass(kPollSeconds), 0);
  w.poll();
  EXPECT_EQ(w.pass(kPollSeconds), 0) << "the same stopped list again";
}

}  // namespace
}  // namespace quill::app::test
