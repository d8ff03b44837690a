#include "platform/posix/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "support/sync.h"

namespace quill::platform::posix {
namespace {

void (*handlerOf(int signal))(int) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

// The signal reaches the callback on the watcher thread, the process lives
// on, and the handlers that were there before come back afterwards.
TEST(QuitSignals, ASignalReachesTheCallbackAndThenTheOldHandlersReturn) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(handlerOf(signal), SIG_DFL);
    test::Gate taken;
    std::atomic<int> seen{0};
    auto installed = QuitSignals::install([&](int s) {
      seen.store(s);
      taken.open();
    });
    ASSERT_TRUE(installed) << installed.error().message();
    EXPECT_FALSE(QuitSignals::install([](int) {}));
    ASSERT_EQ(::raise(signal), 0);
    ASSERT_TRUE(taken.wait());
    EXPECT_EQ(seen.load(), signal);
    installed->reset();
    EXPECT_EQ(handlerOf(signal), SIG_DFL);
  }
}

TEST(QuitSignals, ASignalStartedIgnoredStaysIgnored) {
  ::signal(SIGINT, SIG_IGN);
  {
    auto installed = QuitSignals::install([](int) { std::abort(); });
    ASSERT_TRUE(installed);
    EXPECT_EQ(handlerOf(SIGINT), SIG_IGN);
    EXPECT_NE(handlerOf(SIGTERM), SIG_DFL);
    ASSERT_EQ(::raise(SIGINT), 0);
  }
  ::signal(SIGINT, SIG_DFL);
}

// A quit that hangs still ends on the second signal.
TEST(QuitSignalsDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto installed = QuitSignals::install([](int) {});
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace quill::platform::posix
