// Lifecycle, catalogue install and terminal/IDE launches of the real client
// (ExecRunner) against the simulated wsl.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/exec_runner.h"
#include "support/fifo.h"
#include "support/sim_client.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/launch.h"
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
  sim.add({.name = "Ubuntu", .makeDefault = true});
  sim.add({.name = "Debian"});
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

// --- launches ---

// On Linux "cmd" and a custom command naming $WSL both start wsl.exe itself
// (the console window exists only on Windows), so they reach the simulator;
// wt.exe and explorer.exe do not exist here.
TEST_F(LifecycleIntegration, TerminalCommandRunsInALoginShellInTheHomeFolder) {
  sim.add({.name = "Debian"});
  sim.writeFile(
      "Debian", "/etc/profile",
      sim.readFile("Debian", "/etc/profile") + "QUILL_PROFILE=read\nexport QUILL_PROFILE\n");
  Distro debian = listed("Debian");

  const std::pair<const char*, std::string> forms[] = {{"cmd", "cmd.txt"}, {"$WSL", "custom.txt"}};
  for (const auto& [terminal, file] : forms) {
    test::Fifo fifo(sim.root("Debian") / "tmp" / "launch.fifo");
    client->ConfigureLaunchers(terminal, "");
    auto st = client->Launch(ctx, LaunchTerminal, debian,
                             "pwd > " + file + "; echo \"$QUILL_PROFILE\" >> " + file +
                                 "; echo done > /tmp/launch.fifo");
    ASSERT_TRUE(st) << terminal << ": " << st.error().message();
    EXPECT_EQ(fifo.readAll(), "done\n") << terminal;
    EXPECT_EQ(sim.readFile("Debian", "/home/quill/" + file), "/home/quill\nread\n") << terminal;
  }
}

// The IDE script meets a real POSIX shell: a Windows path is converted with
// wslpath, the IDE replaces the shell and opens the home folder.
TEST_F(LifecycleIntegration, IdeScriptStartsTheConvertedIdeOnTheHomeFolder) {
  sim.add({.name = "Debian"});
  const char* fakeIde =
      "#!/bin/sh\n"
      "echo \"$0 $1 $(pwd)\" > /tmp/launch.fifo\n";
  sim.writeFile("Debian", "/mnt/c/Tools/My IDE/ide", fakeIde);
  ::chmod((sim.root("Debian") / "mnt/c/Tools/My IDE/ide").c_str(), 0755);

  test::Fifo fifo(sim.root("Debian") / "tmp" / "launch.fifo");
  client->ConfigureLaunchers("cmd", "C:\\Tools\\My IDE\\ide");
  auto st = client->Launch(ctx, LaunchIDE, listed("Debian"), "");
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(fifo.readAll(), "/mnt/c/Tools/My IDE/ide /home/quill /home/quill\n");
}

}  // namespace
}  // namespace quill::wsl
