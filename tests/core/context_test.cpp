/*
 * Tests the tree of Context values. Contexts derived with withCancel, withTimeout or withDeadline
 * finish when cancelled, when their deadline passes, or when a parent finishes, and err() reports
 * which of these happened. Callbacks registered with onDone stay registered only while the
 * returned handle lives.
 */
#include "core/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quill {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenNotParents) {
  Context root = Context::background().withCancel();
  Context child = root.withCancel();
  // Cancelling child finishes grandchild with Canceled even though its one-hour timeout is far
  // off; root is unaffected.
  Context grandchild = child.withTimeout(1h);
  child.cancel();
  EXPECT_FALSE(root.done());
  ASSERT_TRUE(grandchild.err());
  EXPECT_TRUE(grandchild.err()->is(ErrorKind::Canceled));
  root.cancel();
  // A child made from a finished parent starts finished.
  EXPECT_TRUE(root.withCancel().done());
}

TEST(Context, BackgroundIsNeverDone) {
  Context bg = Context::background();
  // background has no way to finish: cancel is ignored, and waitFor returns false after waiting 1
  // ms.
  bg.cancel();
  EXPECT_FALSE(bg.done());
  EXPECT_FALSE(bg.waitFor(1ms));
}

TEST(Context, DeadlineReportsDeadlineExceeded) {
  Context ctx = Context::background().withTimeout(20ms);
  ctx.wait();
  ASSERT_TRUE(ctx.err());
  EXPECT_TRUE(ctx.err()->is(ErrorKind::DeadlineExceeded));
  // A child cannot extend its parent's deadline.
  Context parent = Context::background().withDeadline(Context::Clock::now() - 1s);
  // The parent's deadline is already past, so the child's one-hour timeout cannot move the
  // effective deadline later, and the child starts finished.
  EXPECT_TRUE(parent.withTimeout(1h).err()->is(ErrorKind::DeadlineExceeded));
}

TEST(Context, CallbacksRunOnceAndCanBeRemoved) {
  Context ctx = Context::background().withCancel();
  std::atomic<int> ran{0}, removed{0};
  auto keep = ctx.onDone([&] { ++ran; });
  {
    // The handle is destroyed at the end of this block, which unregisters the callback before
    // cancel runs.
    auto gone = ctx.onDone([&] { ++removed; });
  }
  ctx.cancel();
  // A second cancel must not run the callbacks again.
  ctx.cancel();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(removed, 0);
  // Registering on a finished context runs at once.
  auto late = ctx.onDone([&] { ++ran; });
  EXPECT_EQ(ran, 2);
}

TEST(Context, DeadlineFiresCallback) {
  Context ctx = Context::background().withTimeout(10ms);
  std::atomic<bool> fired{false};
  // A second context serves as a signal, so the test thread waits for the timer-driven callback
  // without sleeping.
  Context signal = Context::background().withCancel();
  auto cb = ctx.onDone([&] {
    fired = true;
    signal.cancel();
  });
  signal.wait();
  EXPECT_TRUE(fired);
}

TEST(Context, ConcurrentCancelAndWait) {
  for (int round = 0; round < 20; ++round) {
    Context root = Context::background().withCancel();
    std::vector<std::jthread> waiters;
    std::atomic<int> woke{0};
    for (int i = 0; i < 8; ++i) {
      waiters.emplace_back([&, i] {
        // Half the waiters derive with withCancel and half with withTimeout, racing root.cancel.
        // Whether a waiter derives before or after the cancel, it must wake.
        Context mine = i % 2 ? root.withCancel() : root.withTimeout(1h);
        mine.wait();
        ++woke;
      });
    }
    root.cancel();
    // Clearing the vector joins every jthread, so woke is read only after every waiter has
    // returned.
    waiters.clear();
    EXPECT_EQ(woke, 8);
  }
}

}  // namespace
}  // namespace quill
