// Lifecycle and catalogue install of the real client (ExecRunner) against
// the simulated wsl.exe (on Windows the stand-in).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/exec_runner.h"
#include "support/sim_client.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/lifecycle.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;

struct LifecycleIntegration : test::WslSimTest {
  std::shared_ptr<Client> client = New(std::make_shared<platform::ExecRunner>());
  Context ctx = Context::background();

  Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }

  void run(std::string_view op, const Distro& d) {
    auto st = client->Lifecycle(ctx, op, d);
    ASSERT_TRUE(st) << op << ": " << st.error().message();
  }
};

TEST_F(LifecycleIntegration, OperationsChangeTheListing) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Ubuntu", .makeDefault = true});
  sim.add({.name = "Debian"});
  // Starting runs a command that does nothing (the stand-in's answer).
  sim.answer({.command = "/bin/true"});
  Distro debian = listed("Debian");
  ASSERT_EQ(debian.State, State::Stopped);
  ASSERT_FALSE(debian.ID.empty());

  run(LifecycleStart, debian);
  EXPECT_EQ(listed("Debian").State, State::Running);
  run(LifecycleStop, debian);
  EXPECT_EQ(listed("Debian").State, State::Stopped);
  run(LifecycleRestart, debian);
  EXPECT_EQ(listed("Debian").State, State::Running);

  EXPECT_TRUE(listed("Ubuntu").Default);
  run(LifecycleDefault, debian);
  EXPECT_TRUE(listed("Debian").Default);
  EXPECT_FALSE(listed("Ubuntu").Default);

  run(LifecycleStart, listed("Ubuntu"));
  ASSERT_EQ(listed("Ubuntu").State, State::Running);
  run(LifecycleShutdown, Distro{});
  EXPECT_EQ(listed("Ubuntu").State, State::Stopped);
  EXPECT_EQ(listed("Debian").State, State::Stopped);
}

// A cold start slower than the ordinary limit (the simulator's boot delay
// stands in for a WSL 2 virtual machine and systemd coming up).
TEST_F(LifecycleIntegration, StartOutlastsTheOrdinaryLimitButNotTheCaller) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian"});
  sim.answer({.command = "/bin/true"});
  Distro debian = listed("Debian");
  ASSERT_TRUE(client->Probe(ctx));  // the --help probe keeps the ordinary limit
  client->Timeout = std::chrono::milliseconds(300);

  sim.bootDelay(3000);
  run(LifecycleStart, debian);
  EXPECT_EQ(sim.get("Debian").state, "running");

  // Still bound by the caller: wsl.exe killed mid-boot leaves it stopped.
  ASSERT_EQ(sim.wsl({"--terminate", "Debian"}).exitCode, 0);
  sim.bootDelay(60000);
  auto st =
      client->Lifecycle(ctx.withTimeout(std::chrono::milliseconds(300)), LifecycleStart, debian);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::DeadlineExceeded)) << st.error().message();
  EXPECT_EQ(sim.get("Debian").state, "stopped");
}

TEST_F(LifecycleIntegration, UnregisterRefusesADistributionReplacedUnderTheSameName) {
  sim.add({.name = "Ubuntu"});
  Distro seen = listed("Ubuntu");
  sim.remove("Ubuntu");
  test::SimDistro newcomer = sim.add({.name = "Ubuntu"});
  sim.writeFile("Ubuntu", "/root/keep-me", "newcomer's data\n");
  ASSERT_NE(newcomer.id, seen.ID);

  auto st = client->Lifecycle(ctx, LifecycleUnregister, seen);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表");
  EXPECT_EQ(listed("Ubuntu").ID, newcomer.id);
  EXPECT_EQ(sim.readFile("Ubuntu", "/root/keep-me"), "newcomer's data\n");

  // The installation as now listed is removed, files and all.
  run(LifecycleUnregister, listed("Ubuntu"));
  EXPECT_FALSE(sim.find("Ubuntu"));
  EXPECT_FALSE(fs::exists(newcomer.root));
}

TEST_F(LifecycleIntegration, InstallsACatalogueName) {
  sim.add({.name = "Ubuntu"});
  auto online = client->Online(ctx);
  ASSERT_TRUE(online) << online.error().message();
  ASSERT_TRUE(std::ranges::any_of(*online, [](const Online& o) { return o.Name == "Debian"; }));

  EXPECT_EQ(client->Install(ctx, "debian").error().message(), "请选择在线列表中的名称");
  EXPECT_FALSE(sim.find("Debian"));

  auto st = client->Install(ctx, "Debian");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(listed("Debian").Version, 2);
}

}  // namespace
}  // namespace quill::wsl
