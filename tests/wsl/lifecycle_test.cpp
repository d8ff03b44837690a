/*
 * Tests Client::Lifecycle against the scripted runner. It checks which wsl.exe arguments each
 * operation runs and which CallLimit it runs under, that a restart stops and then starts, and that
 * an unregister first compares the listed GUID with the one the caller holds. The probe in SetUp
 * lacks --distribution-id, so every command names the distribution "Ubuntu". Cases that are
 * refused or find a replaced distribution expect no command at all.
 */
#include "wsl/lifecycle.h"

#include <gtest/gtest.h>

#include "scripted_client.h"

namespace quill::wsl {
namespace {

using testing::failed;
using testing::Listed;
using testing::noteLimit;
using testing::Reply;
using testing::wide;
using Args = std::vector<std::string>;

// Unregister compares the ID {1111} against the fresh listing.
const Distro kUbuntu{.Name = "Ubuntu", .ID = "{1111}", .Path = "C:\\WSL\\Ubuntu"};

struct LifecycleTest : testing::ScriptedClientTest {
  void SetUp() override { help("--set-version"); }  // no --distribution-id: select by name
};

TEST_F(LifecycleTest, EachOperationRunsItsCommandWithItsLimit) {
  // Distinct values for the two limits, so a recorded limit shows which one the call got.
  client.Timeout = std::chrono::minutes(1);
  client.BootTimeout = std::chrono::hours(1);
  // Unregister needs this listing: the same name with the same GUID lets it go ahead.
  list({{.name = "Ubuntu", .id = "{1111}"}});
  struct Case {
    std::string_view op;
    State state;
    Args args;
    CallLimit limit;
  };
  // Start always gets the Boot limit; unregister runs Unlimited; stop, set-default and shutdown
  // are Timed.
  const Case cases[] = {
      // A start may boot whatever the record says: it may be stale, and a
      // restart starts what its stop has just stopped.
      {LifecycleStart, State::Stopped, {"-d", "Ubuntu", "--exec", "/bin/true"}, CallLimit::Boot},
      {LifecycleStart, State::Running, {"-d", "Ubuntu", "--exec", "/bin/true"}, CallLimit::Boot},
      {LifecycleStop, State::Running, {"--terminate", "Ubuntu"}, CallLimit::Timed},
      {LifecycleDefault, State::Stopped, {"--set-default", "Ubuntu"}, CallLimit::Timed},
      {LifecycleUnregister, State::Stopped, {"--unregister", "Ubuntu"}, CallLimit::Unlimited},
      {LifecycleShutdown, State::Running, {"--shutdown"}, CallLimit::Timed},
  };
  for (const auto& c : cases) {
    CallLimit seen{};
    // Output is dropped; only the exit status counts.
    runner->on(c.args, noteLimit(client, seen, wide("some output\n")));
    Distro d = kUbuntu;
    d.State = c.state;
    // Counting before and after shows exactly one run per operation, even though the cases share
    // one runner.
    int before = runner->count(c.args);
    EXPECT_TRUE(client.Lifecycle(ctx, c.op, d)) << c.op;
    EXPECT_EQ(runner->count(c.args), before + 1) << c.op;
    EXPECT_EQ(seen, c.limit) << c.op;
  }
}

// Expects just these two commands, stop first.
TEST_F(LifecycleTest, RestartStopsThenStarts) {
  runner->on({"--terminate", "Ubuntu"}, Reply{});
  runner->on({"-d", "Ubuntu", "--exec", "/bin/true"}, Reply{});
  ASSERT_TRUE(client.Lifecycle(ctx, LifecycleRestart, kUbuntu));
  EXPECT_EQ(commands(), (std::vector<Args>{{"--terminate", "Ubuntu"},
                                           {"-d", "Ubuntu", "--exec", "/bin/true"}}));
}

TEST_F(LifecycleTest, RestartWhoseStopFailsDoesNotStart) {
  // The failed stop's error carries its exit code and stderr, and the start must not follow.
  runner->on({"--terminate", "Ubuntu"}, failed(1, "nope"));
  auto st = client.Lifecycle(ctx, LifecycleRestart, kUbuntu);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "命令失败 (exit=1): exit status 1\nnope");
  EXPECT_EQ(commands(), (std::vector<Args>{{"--terminate", "Ubuntu"}}));
}

TEST_F(LifecycleTest, StartFailureIsTheClassifiedError) {
  // The text in the output picks a specific message instead of the generic "command failed"
  // wording seen in the restart test.
  runner->on({"-d", "Ubuntu", "--exec", "/bin/true"}, failed(1, "", "Wsl/0x80370102"));
  auto st = client.Lifecycle(ctx, LifecycleStart, kUbuntu);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "虚拟化不可用 (exit=1): exit status 1\nWsl/0x80370102");
}

TEST_F(LifecycleTest, UnregisterRefusesAReplacedDistribution) {
  struct Case {
    const char* what;
    std::vector<Listed> now;
    std::string want;
  };
  // Matching is by GUID first. A name reused by another GUID counts as replaced even when the old
  // GUID is still listed under a new name, and a missing entry gets its own message.
  const Case cases[] = {
      {"same name, other GUID",
       {{.name = "Ubuntu", .id = "{2222}"}},
       "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表"},
      // The GUID now carries another name while a newcomer holds "Ubuntu":
      // unregistering by name would remove the newcomer.
      {"GUID renamed, name reused",
       {{.name = "Ubuntu-old", .id = "{1111}"}, {.name = "Ubuntu", .id = "{3333}"}},
       "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表"},
      {"gone", {{.name = "Debian", .id = "{4444}"}}, "发行版已不存在"},
  };
  for (const auto& c : cases) {
    list(c.now);
    auto st = client.Lifecycle(ctx, LifecycleUnregister, kUbuntu);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), c.want) << c.what;
  }
  // Every case stops before the unregister command.
  EXPECT_TRUE(commands().empty());
}

TEST_F(LifecycleTest, UnregisterWithoutRegistryMatchesByName) {
  list({{.name = "Ubuntu"}});
  runner->on({"--unregister", "Ubuntu"}, Reply{});
  // With an empty ID the check falls back to the name alone.
  EXPECT_TRUE(client.Lifecycle(ctx, LifecycleUnregister, Distro{.Name = "Ubuntu"}));
  EXPECT_EQ(runner->count({"--unregister", "Ubuntu"}), 1);
}

TEST_F(LifecycleTest, UnregisterListingFailureIsReturned) {
  // If the listing fails, its classified error is returned and no unregister is attempted.
  runner->on({"--list", "--quiet"}, failed(1, "", "0x8007019e"));
  auto st = client.Lifecycle(ctx, LifecycleUnregister, kUbuntu);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "WSL 功能未启用 (exit=1): exit status 1\n0x8007019e");
  EXPECT_TRUE(commands().empty());
}

TEST_F(LifecycleTest, RefusalsBeforeAnythingRuns) {
  struct Case {
    std::string_view op;
    Distro d;
    std::string want;
  };
  const Case cases[] = {
      {LifecycleStop, {.Name = "-x"}, "发行版名称无效"},
      {LifecycleUnregister, {.Name = ""}, "发行版名称无效"},
      {"pause", kUbuntu, "未知操作"},
  };
  for (const auto& c : cases) {
    auto st = client.Lifecycle(ctx, c.op, c.d);
    ASSERT_FALSE(st) << c.op;
    EXPECT_EQ(st.error().message(), c.want) << c.op;
  }
  EXPECT_TRUE(runner->requests().empty());
}

TEST_F(LifecycleTest, ShutdownNeedsNoDistribution) {
  runner->on({"--shutdown"}, Reply{});
  // Shutdown skips name validation, so an empty Distro is accepted.
  EXPECT_TRUE(client.Lifecycle(ctx, LifecycleShutdown, Distro{}));
  EXPECT_EQ(runner->count({"--shutdown"}), 1);
}

}  // namespace
}  // namespace quill::wsl
