// The resource poller, driven by a fake timer that the test fires itself,
// and fetch functions that report and optionally hold each fetch.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/core/app.h"
#include "app/core/poller.h"
#include "app/core/snapshot.h"
#include "app_fakes.h"

namespace quill::app {
namespace {

using namespace std::chrono_literals;
using test::Guard;
using Duration = Poller::Duration;

// Records every timer the loop arms; the test fires them.
class FakeTimer {
 public:
  Poller::Timer timer() {
    return [this](Duration d, std::function<void()> fire) {
      auto armed = std::make_shared<Armed>(Armed{d, std::move(fire)});
      {
        std::lock_guard lock(mu_);
        armed_.push_back(armed);
      }
      cv_.notify_all();
      return [this, armed] {
        std::lock_guard lock(mu_);
        armed->stopped = true;
      };
    };
  }
  // The duration of the n-th armed timer (1-based), once armed.
  std::optional<Duration> waitArmed(size_t n) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, Guard, [&] { return armed_.size() >= n; })) return std::nullopt;
    return armed_[n - 1]->d;
  }
  size_t armedCount() {
    std::lock_guard lock(mu_);
    return armed_.size();
  }
  // Fires the n-th timer unless it was stopped; true when it fired.
  bool fire(size_t n) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (n > armed_.size() || armed_[n - 1]->stopped) return false;
      fn = armed_[n - 1]->fire;
    }
    fn();
    return true;
  }

 private:
  struct Armed {
    Duration d;
    std::function<void()> fire;
    bool stopped = false;
  };
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Armed>> armed_;
};

// Counts fetches and applies; while `hold` is set, each fetch waits for
// release() before returning.
class Fetches {
 public:
  Poller::FetchFunc fetch() {
    return [this](const Context&) {
      std::unique_lock lock(mu_);
      int n = ++started_;
      cv_.notify_all();
      if (hold_) cv_.wait_for(lock, Guard, [&] { return released_ >= n; });
      return wsl::ResourceBatch{{}, "fetch " + std::to_string(n)};
    };
  }
  Poller::ApplyFunc apply() {
    return [this](const wsl::ResourceBatch& b) {
      std::lock_guard lock(mu_);
      applied_.push_back(b.Note);
      cv_.notify_all();
    };
  }
  void hold(bool on) {
    std::lock_guard lock(mu_);
    hold_ = on;
  }
  // Lets fetch number n (and those before it) return.
  void release(int n) {
    {
      std::lock_guard lock(mu_);
      released_ = n;
    }
    cv_.notify_all();
  }
  bool waitStarted(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, Guard, [&] { return started_ >= n; });
  }
  bool waitApplied(size_t n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, Guard, [&] { return applied_.size() >= n; });
  }
  int started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  std::vector<std::string> applied() {
    std::lock_guard lock(mu_);
    return applied_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool hold_ = false;
  int started_ = 0;
  int released_ = 0;
  std::vector<std::string> applied_;
};

class PollerTest : public ::testing::Test {
 protected:
  FakeTimer timer;
  Fetches fetches;
  Context ctx = Context::background();
  std::unique_ptr<Poller> make(Duration every) {
    return std::make_unique<Poller>(every, fetches.fetch(), fetches.apply(), timer.timer());
  }
};

TEST(PollInterval, ForegroundAndBackgroundPeriods) {
  EXPECT_EQ(pollInterval(0s, PollPace::Foreground), 5s);
  EXPECT_EQ(pollInterval(0s, PollPace::Background), 30s);
  EXPECT_EQ(pollInterval(-3s, PollPace::Foreground), 5s);
  EXPECT_EQ(pollInterval(5s, PollPace::Background), 30s);
  EXPECT_EQ(pollInterval(10s, PollPace::Foreground), 10s);
  EXPECT_EQ(pollInterval(10s, PollPace::Background), 60s);
  EXPECT_EQ(pollInterval(20s, PollPace::Background), 120s);
  EXPECT_EQ(pollInterval(1s, PollPace::Background), 30s);
}

TEST_F(PollerTest, FetchesAtStartThenWaitsThePeriodOfTheWindowState) {
  auto p = make(0s);
  EXPECT_FALSE(p->Active());
  p->Start(ctx);
  EXPECT_TRUE(p->Active());
  ASSERT_EQ(timer.waitArmed(1), Duration(5s));
  EXPECT_EQ(fetches.started(), 1);

  p->Configure(0s, PollPace::Background);  // hidden: wait again, longer, without fetching
  ASSERT_EQ(timer.waitArmed(2), Duration(30s));
  p->Configure(10s, PollPace::Background);
  ASSERT_EQ(timer.waitArmed(3), Duration(60s));
  EXPECT_EQ(fetches.started(), 1);

  p->Configure(10s, PollPace::Foreground);  // shown again: fetch at once, then the short period
  ASSERT_EQ(timer.waitArmed(4), Duration(10s));
  EXPECT_EQ(fetches.started(), 2);

  ASSERT_TRUE(timer.fire(4));
  ASSERT_EQ(timer.waitArmed(5), Duration(10s));
  EXPECT_EQ(fetches.started(), 3);
  EXPECT_EQ(fetches.applied(), (std::vector<std::string>{"fetch 1", "fetch 2", "fetch 3"}));
}

TEST_F(PollerTest, ConfigureWithUnchangedValuesDoesNothing) {
  auto p = make(10s);
  p->Start(ctx);
  ASSERT_EQ(timer.waitArmed(1), Duration(10s));
  p->Configure(10s, PollPace::Background);
  ASSERT_EQ(timer.waitArmed(2), Duration(60s));

  p->Configure(10s, PollPace::Background);  // same again: no retune may restart the wait
  // The armed timer still fires: a retune would have stopped it, and its
  // replacement would swallow the tick.
  ASSERT_TRUE(timer.fire(2));
  ASSERT_TRUE(fetches.waitStarted(2));
  ASSERT_EQ(timer.waitArmed(3), Duration(60s));
  EXPECT_EQ(timer.armedCount(), 3u);
}

TEST_F(PollerTest, FiveRefreshesDuringAFetchGiveExactlyOneMore) {
  fetches.hold(true);
  auto p = make(5s);
  p->Start(ctx);
  ASSERT_TRUE(fetches.waitStarted(1));
  for (int i = 0; i < 5; ++i) p->Refresh();
  fetches.release(1);
  ASSERT_TRUE(fetches.waitStarted(2));
  fetches.release(2);
  // After the second fetch the loop settles on a timer that only the test
  // can fire; a leftover wake-up would stop it and fetch on its own.
  ASSERT_EQ(timer.waitArmed(2), Duration(5s));
  ASSERT_TRUE(timer.fire(2));
  ASSERT_TRUE(fetches.waitStarted(3));
  fetches.release(3);
  ASSERT_TRUE(fetches.waitApplied(3));
  EXPECT_EQ(fetches.started(), 3);
}

TEST_F(PollerTest, StopDuringAFetchDiscardsItsResult) {
  fetches.hold(true);
  auto p = make(5s);
  p->Start(ctx);
  ASSERT_TRUE(fetches.waitStarted(1));
  p->Stop();
  EXPECT_FALSE(p->Active());
  fetches.release(1);
  p->Join();
  EXPECT_TRUE(fetches.applied().empty());
  EXPECT_EQ(fetches.started(), 1);
}

TEST_F(PollerTest, ARestartDuringAFetchDiscardsTheOldGenerationsResult) {
  fetches.hold(true);
  auto p = make(5s);
  p->Start(ctx);
  ASSERT_TRUE(fetches.waitStarted(1));
  p->Stop();
  p->Start(ctx);  // its first fetch is refused: one is still running
  ASSERT_EQ(timer.waitArmed(1), Duration(5s));
  fetches.release(1);
  // The old loop arms its wait once its fetch is over, and then sees that it
  // was stopped: from here on the new loop may fetch.
  ASSERT_TRUE(timer.waitArmed(2));
  ASSERT_TRUE(timer.fire(1));
  ASSERT_TRUE(fetches.waitStarted(2));
  fetches.release(2);
  ASSERT_TRUE(fetches.waitApplied(1));
  EXPECT_EQ(fetches.applied(), std::vector<std::string>{"fetch 2"});
}

TEST_F(PollerTest, CancellingTheParentEndsTheLoop) {
  Context parent = Context::background().withCancel();
  auto p = make(5s);
  p->Start(parent);
  ASSERT_TRUE(timer.waitArmed(1));
  parent.cancel();
  p->Join();
  EXPECT_FALSE(p->Active());
  p->Refresh();  // not running: nothing to wake

  p->Start(ctx);  // and it can run again
  ASSERT_TRUE(fetches.waitStarted(2));
  EXPECT_TRUE(p->Active());
}

TEST_F(PollerTest, FetchOnceIsGuarded) {
  auto p = make(5s);
  EXPECT_TRUE(p->FetchOnce(ctx));  // never started: a one-off fetch, applied
  EXPECT_EQ(fetches.applied(), std::vector<std::string>{"fetch 1"});

  Context cancelled = Context::background().withCancel();
  cancelled.cancel();
  EXPECT_FALSE(p->FetchOnce(cancelled));

  Poller none(5s, nullptr, fetches.apply(), timer.timer());
  EXPECT_FALSE(none.FetchOnce(ctx));

  fetches.hold(true);
  p->Start(ctx);
  ASSERT_TRUE(fetches.waitStarted(2));
  EXPECT_FALSE(p->FetchOnce(ctx));  // one fetch at a time
  fetches.release(2);
}

TEST_F(PollerTest, RealTimerKeepsFetching) {
  Poller p(1ms, fetches.fetch(), fetches.apply());
  p.Start(ctx);
  EXPECT_TRUE(fetches.waitApplied(3));
  p.Stop();
  p.Join();
}

// The entry's wiring in small: fetch a snapshot on the poller's worker, apply
// it to App on the "UI thread" through Dispatch.
TEST(PollerWithApp, IdenticalSnapshotsReportNoChange) {
  auto backend = std::make_shared<test::FakeBackend>();
  backend->list = std::vector{test::distro("Ubuntu")};
  backend->resources["Ubuntu"] =
      wsl::Resources{"MemTotal: 2097152 kB\nMemAvailable: 1048576 kB", "", "0.1 0.2 0.3"};
  auto app = New(backend, nullptr, nullptr, nullptr);
  test::ManualDispatcher ui;
  app->Dispatch = ui.hook();
  app->Loading = true;

  std::mutex mu;
  Snapshot pending;  // written by fetch, read by apply, both on the worker
  FakeTimer timer;
  std::vector<bool> changes;
  Poller p(
      5s,
      [&, backend](const Context& ctx) {
        auto [s, err] = FetchSnapshot(ctx, *backend);
        std::lock_guard lock(mu);
        pending = s;
        return wsl::ResourceBatch{s.Resources, s.Note};
      },
      [&](const wsl::ResourceBatch&) {
        Snapshot s;
        {
          std::lock_guard lock(mu);
          s = pending;
        }
        app->Dispatch([&, s] { changes.push_back(app->ApplySnapshot(s)); });
      },
      timer.timer());
  p.Start(Context::background());
  ASSERT_TRUE(ui.waitQueued());
  ASSERT_TRUE(timer.waitArmed(1));
  ASSERT_TRUE(timer.fire(1));
  ASSERT_TRUE(timer.waitArmed(2));
  p.Stop();
  p.Join();
  ui.runAll();
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_FALSE(app->Loading);
  EXPECT_EQ(app->ResourceLabels["Ubuntu"].Memory, "1.0 GiB / 2.0 GiB");
}

}  // namespace
}  // namespace quill::app
