// Actions run through the real client and process runner against the
// simulated wsl.exe, so the argument lists and shell lines meet a real POSIX
// shell inside a distribution.
#include <gtest/gtest.h>

#include <filesystem>

#include "actions/run.h"
#include "platform/exec_runner.h"
#include "support/fifo.h"
#include "support/sim_client.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"

namespace quill::actions {
namespace {

namespace fs = std::filesystem;

// The simulator's cmd.exe answers for the Windows account "quill", and its
// wslpath maps C:\ to /mnt/c.
constexpr std::string_view kWindowsHome = "/mnt/c/Users/quill";

struct RunIntegration : test::WslSimTest {
  std::shared_ptr<wsl::Client> client = wsl::New(std::make_shared<platform::ExecRunner>());
  Context ctx = Context::background();

  wsl::Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }
};

Action action(std::string command) {
  return Action{.ID = "probe", .Name = "Probe", .Command = std::move(command), .Scope = "all"};
}

TEST_F(RunIntegration, CapturedRunSeesTheDistroInItsLoginShell) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian", .state = "running"});
  const std::string profile = sim.readFile("Debian", "/etc/profile");
  sim.writeFile("Debian", "/etc/profile", profile + "QUILL_PROFILE=read\nexport QUILL_PROFILE\n");
  wsl::Distro debian = listed("Debian");
  ASSERT_FALSE(debian.ID.empty());

  auto out = actions::Run(ctx, *client,
                          action("env | grep '^DISTRO_' | sort; "
                                 "echo \"$DISTRO_NAME/${DISTRO_ID} profile=$QUILL_PROFILE\""),
                          debian);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "DISTRO_ID=" + debian.ID + "\nDISTRO_NAME=Debian\nDebian/" + debian.ID +
                      " profile=read\n");
}

TEST_F(RunIntegration, PreambleSetsWindowsHomeFromCmdExe) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian", .state = "running"});
  wsl::Distro debian = listed("Debian");

  // The preamble form still runs the command in a login shell with the
  // distribution's variables.
  auto out = actions::Run(ctx, *client, action("echo \"$WINDOWS_HOME|$DISTRO_NAME|$0\""), debian);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, std::string(kWindowsHome) + "|Debian|sh\n");
}

// A command that begins like an option is still the command, not options of
// the shell that runs it.
TEST_F(RunIntegration, CommandsBeginningWithADashOrPlusRunAsCommands) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian", .state = "running"});
  wsl::Distro debian = listed("Debian");
  const std::pair<const char*, const char*> cases[] = {
      {"-v 2>/dev/null; echo ran", "ran\n"},
      {"+x 2>/dev/null; echo ran", "ran\n"},
      {"-v 2>/dev/null; echo ran ${WINDOWS_HOME:+home}", "ran home\n"},
  };
  for (auto [command, want] : cases) {
    auto out = actions::Run(ctx, *client, action(command), debian);
    ASSERT_TRUE(out) << command << ": " << out.error().message();
    EXPECT_EQ(*out, want) << command;
  }
}

// Six Latin-1 bytes: an even length that once decoded as three UTF-16 units.
TEST_F(RunIntegration, Latin1OutputIsShownWithReplacementsNotAsUtf16) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian", .state = "running"});
  wsl::Distro debian = listed("Debian");
  auto out = actions::Run(ctx, *client, action(R"(printf 'caf\351s\351')"), debian);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "caf\uFFFDs\uFFFD");
}

TEST_F(RunIntegration, FailingCommandReturnsTheClassifiedErrorWithItsOutput) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian", .state = "running"});
  auto out =
      actions::Run(ctx, *client, action("echo partial; echo broken >&2; exit 3"), listed("Debian"));
  ASSERT_FALSE(out);
  const std::string& msg = out.error().message();
  EXPECT_TRUE(msg.starts_with("命令失败 (exit=3): ")) << msg;
  EXPECT_TRUE(msg.ends_with("partial\nbroken\n")) << msg;
}

TEST_F(RunIntegration, RefusedRunsStartNothing) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Ubuntu", .state = "running"});
  sim.add({.name = "Debian", .state = "stopped"});
  const std::string marker = "/tmp/ran";

  Action onlyStopped = action("touch " + marker);
  onlyStopped.RequiresStopped = true;
  auto refused = actions::Run(ctx, *client, onlyStopped, listed("Ubuntu"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "该动作要求发行版已停止");
  EXPECT_FALSE(sim.exists("Ubuntu", marker));

  Action onlyUbuntu = action("touch " + marker);
  onlyUbuntu.Scope = "specific";
  onlyUbuntu.Distros = {"Ubuntu"};
  refused = actions::Run(ctx, *client, onlyUbuntu, listed("Debian"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "该发行版不在动作范围内");
  EXPECT_FALSE(sim.exists("Debian", marker));
  // Running anything would have started it.
  EXPECT_EQ(sim.get("Debian").state, "stopped");

  // The same stopped distribution is in reach of the first action.
  auto ran = actions::Run(ctx, *client, onlyStopped, listed("Debian"));
  ASSERT_TRUE(ran) << ran.error().message();
  EXPECT_TRUE(sim.exists("Debian", marker));
}

// On Linux the "cmd" terminal starts wsl.exe itself, so the line that
// buildTerminalCommand makes meets the simulator's shell: a name with a
// single quote arrives intact and the preamble fills WINDOWS_HOME.
TEST_F(RunIntegration, TerminalRunPassesQuotedNamesAndWindowsHome) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Bob's Debian", .state = "running"});
  wsl::Distro bobs = listed("Bob's Debian");
  client->ConfigureLaunchers("cmd", "");

  test::Fifo fifo(sim.root("Bob's Debian") / "tmp" / "launch.fifo");
  Action a = action(
      "printf '%s|%s|%s\\n' \"$DISTRO_NAME\" \"$DISTRO_ID\" \"$WINDOWS_HOME\" > /tmp/launch.fifo");
  a.RunInTerminal = true;
  auto out = actions::Run(ctx, *client, a, bobs);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
  EXPECT_EQ(fifo.readAll(), "Bob's Debian|" + bobs.ID + "|" + std::string(kWindowsHome) + "\n");
}

// The terminal's shell line too keeps a command that begins like an option.
TEST_F(RunIntegration, TerminalRunOfACommandBeginningWithADash) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian", .state = "running"});
  wsl::Distro debian = listed("Debian");
  client->ConfigureLaunchers("cmd", "");

  test::Fifo fifo(sim.root("Debian") / "tmp" / "launch.fifo");
  Action a = action("-v 2>/dev/null; echo ran > /tmp/launch.fifo");
  a.RunInTerminal = true;
  auto out = actions::Run(ctx, *client, a, debian);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(fifo.readAll(), "ran\n");
}

}  // namespace
}  // namespace quill::actions
