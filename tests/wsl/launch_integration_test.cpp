// Terminal and IDE launches of the real client (ExecRunner) against the
// simulated wsl.exe on Linux, where the command really runs in a login shell
// of the distribution and reports back through a FIFO.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exec_runner.h"
#include "support/fifo.h"
#include "support/sim_client.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/launch.h"

namespace quill::wsl {
namespace {

struct LaunchIntegration : test::WslSimTest {
  std::shared_ptr<Client> client = New(std::make_shared<platform::ExecRunner>());
  Context ctx = Context::background();

  Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }
};

// On Linux "cmd" and a custom command naming $WSL both start wsl.exe itself
// (the console window exists only on Windows), so they reach the simulator;
// wt.exe and explorer.exe do not exist here.
TEST_F(LaunchIntegration, TerminalCommandRunsInALoginShellInTheHomeFolder) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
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
TEST_F(LaunchIntegration, IdeScriptStartsTheConvertedIdeOnTheHomeFolder) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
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
