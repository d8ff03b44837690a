// Running actions over a recording Runner: the checks before anything runs,
// the exact argument lists of the captured forms and the terminal command line.
#include "actions/run.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "wsl/launch.h"

namespace quill::actions {
namespace {

using Args = std::vector<std::string>;

// Records each Exec and Launch call in order and hands back whatever execReply or launchReply
// holds, so a test can check the exact argument lists and can make a run fail without any process
// being started.
class RecordingRunner final : public Runner {
 public:
  struct ExecCall {
    wsl::Distro distro;
    wsl::ExecUser user;
    std::string input;
    Args args;
  };
  struct LaunchCall {
    std::string kind;
    wsl::Distro distro;
    std::string command;
  };

  // Defaults to success with "output\n"; tests replace it with fail(...) to check that errors pass
  // through unchanged.
  Result<std::string> execReply = std::string("output\n");
  Status launchReply = ok();
  std::vector<ExecCall> execs;
  std::vector<LaunchCall> launches;

  // The input view is copied into an owned std::string because the recorded call is read after
  // Exec returns.
  Result<std::string> Exec(const Context&, const wsl::Distro& d, wsl::ExecUser user,
                           std::string_view input, const Args& args) override {
    execs.push_back({d, user, std::string(input), args});
    return execReply;
  }
  Status Launch(const Context&, std::string_view kind, const wsl::Distro& d,
                std::string_view command) override {
    launches.push_back({std::string(kind), d, std::string(command)});
    return launchReply;
  }
};

// A running distribution; the Running state is what makes the requires-stopped case refuse.
const wsl::Distro kUbuntu{.Name = "Ubuntu", .ID = "{0d7c}", .State = wsl::State::Running};

// Scope "all" and a non-empty command let the action pass validation and the scope check unless a
// test changes a field; the default command does not mention WINDOWS_HOME, so it takes the plain
// "sh -lc" form.
Action captured(std::string command = "echo $DISTRO_NAME") {
  return Action{.ID = "a", .Name = "A", .Command = std::move(command), .Scope = "all"};
}

class RunTest : public ::testing::Test {
 protected:
  RecordingRunner runner;
  Context ctx = Context::background();
};

// Each case fails a different check, and the two assertions after the loop show that no refusal
// reached the runner.
TEST_F(RunTest, RefusedRunsStartNothing) {
  struct Case {
    const char* label;
    Action action;
    wsl::Distro distro;
    const char* want;
  };
  Action invalid = captured("");
  Action elsewhere = captured();
  elsewhere.Scope = "specific";
  elsewhere.Distros = {"Debian"};
  Action whileStopped = captured();
  whileStopped.RequiresStopped = true;
  // RequiresSudo without RunInTerminal is refused, because a captured run has no terminal to ask
  // for a password.
  Action sudoCaptured = captured();
  sudoCaptured.RequiresSudo = true;
  // Transition and Unknown are refused just like Running; only Stopped satisfies RequiresStopped,
  // as the next test shows.
  wsl::Distro transition = kUbuntu;
  transition.State = wsl::State::Transition;
  wsl::Distro unknown = kUbuntu;
  unknown.State = wsl::State::Unknown;

  const Case cases[] = {
      {"invalid action", invalid, kUbuntu, "命令不能为空"},
      {"out of scope", elsewhere, kUbuntu, "该发行版不在动作范围内"},
      {"requires stopped, running", whileStopped, kUbuntu, "该动作要求发行版已停止"},
      {"requires stopped, transition", whileStopped, transition, "该动作要求发行版已停止"},
      {"requires stopped, unknown", whileStopped, unknown, "该动作要求发行版已停止"},
      {"sudo without terminal", sudoCaptured, kUbuntu,
       "需要 sudo 的动作必须勾选“在终端运行”，密码只在终端交互"},
  };
  for (const auto& c : cases) {
    auto out = actions::Run(ctx, runner, c.action, c.distro);
    ASSERT_FALSE(out) << c.label;
    EXPECT_EQ(out.error().message(), c.want) << c.label;
  }
  EXPECT_TRUE(runner.execs.empty());
  EXPECT_TRUE(runner.launches.empty());
}

// The captured form passes the command as one argument with no quoting: env sets both variables,
// sh -lc runs it in a login shell, and "--" keeps a command that starts with "-" or "+" from being
// read as a shell option.
TEST_F(RunTest, CapturedRunPassesTheCommandUntouchedWithTheDistroInItsEnvironment) {
  wsl::Distro stopped = kUbuntu;
  stopped.State = wsl::State::Stopped;
  Action a = captured("echo \"$DISTRO_NAME\" '${DISTRO_ID}'");
  a.RequiresStopped = true;

  auto out = actions::Run(ctx, runner, a, stopped);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "output\n");
  ASSERT_EQ(runner.execs.size(), 1u);
  const auto& call = runner.execs[0];
  EXPECT_EQ(call.distro, stopped);
  EXPECT_EQ(call.user, wsl::ExecUser::Default);
  EXPECT_EQ(call.input, "");
  EXPECT_EQ(call.args, (Args{"env", "DISTRO_NAME=Ubuntu", "DISTRO_ID={0d7c}", "sh", "-lc", "--",
                             "echo \"$DISTRO_NAME\" '${DISTRO_ID}'"}));
}

// Any occurrence of the exact text WINDOWS_HOME, even inside a shell comment, selects the preamble
// form: sh -c runs the preamble and then exec sh -lc -- "$1", with "quill-wsl" as $0 and the
// command as $1, so the command is handed over as data and never spliced into the script.
TEST_F(RunTest, MentionOfWindowsHomeAnywhereAddsThePreamble) {
  const std::string commands[] = {"ls \"$WINDOWS_HOME\"", "ls ~ # not WINDOWS_HOME",
                                  "echo ${WINDOWS_HOME:-none}"};
  for (const auto& command : commands) {
    runner.execs.clear();
    ASSERT_TRUE(actions::Run(ctx, runner, captured(command), kUbuntu)) << command;
    ASSERT_EQ(runner.execs.size(), 1u);
    EXPECT_EQ(
        runner.execs[0].args,
        (Args{"env", "DISTRO_NAME=Ubuntu", "DISTRO_ID={0d7c}", "sh", "-c",
              std::string(WindowsHomePreamble) + "exec sh -lc -- \"$1\"", "quill-wsl", command}))
        << command;
  }
  // Letter case counts.
  runner.execs.clear();
  // Lowercase does not match, so argument 4 stays "-lc" instead of "-c".
  ASSERT_TRUE(actions::Run(ctx, runner, captured("echo $windows_home"), kUbuntu));
  EXPECT_EQ(runner.execs[0].args[4], "-lc");
}

TEST_F(RunTest, FailuresOfTheClientComeBackAsTheyAre) {
  runner.execReply = fail("命令失败 (exit=3): out\nerr\n");
  auto out = actions::Run(ctx, runner, captured(), kUbuntu);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "命令失败 (exit=3): out\nerr\n");

  Action terminal = captured();
  terminal.RunInTerminal = true;
  // A launch failure keeps its ErrorKind, not just its message.
  runner.launchReply = fail("exec: \"wt.exe\": executable file not found", ErrorKind::NotFound);
  auto launched = actions::Run(ctx, runner, terminal, kUbuntu);
  ASSERT_FALSE(launched);
  EXPECT_TRUE(launched.error().is(ErrorKind::NotFound));
}

// A terminal run returns empty output, makes no Exec call and one Launch; withHome is true here
// because the command mentions WINDOWS_HOME, and sudo is allowed because the run is in a terminal.
TEST_F(RunTest, TerminalRunLaunchesTheBuiltCommandLine) {
  Action a = captured("sudo -v; echo $WINDOWS_HOME");
  a.RunInTerminal = true;
  a.RequiresSudo = true;
  auto out = actions::Run(ctx, runner, a, kUbuntu);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "");
  EXPECT_TRUE(runner.execs.empty());
  ASSERT_EQ(runner.launches.size(), 1u);
  EXPECT_EQ(runner.launches[0].kind, wsl::LaunchTerminal);
  EXPECT_EQ(runner.launches[0].distro, kUbuntu);
  EXPECT_EQ(runner.launches[0].command, buildTerminalCommand(a, kUbuntu, true));
}

TEST(WindowsHomePreamble, IsTheFourPiecesInOrder) {
  // The length check fails on a change to any piece even before the text comparison shows where it
  // is.
  EXPECT_EQ(WindowsHomePreamble.size(), 258u);
  EXPECT_EQ(WindowsHomePreamble,
            std::string("if [ -z \"${WINDOWS_HOME:-}\" ]; then ") +
                "_wsl_winhome=$(cmd.exe /d /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\\r'); " +
                "if [ -n \"$_wsl_winhome\" ]; then WINDOWS_HOME=$(wslpath -u \"$_wsl_winhome\" "
                "2>/dev/null || true); fi; " +
                "unset _wsl_winhome; export WINDOWS_HOME; fi; ");
}

// The terminal line is one shell string, so each value is single-quoted and each embedded quote
// becomes '\'' (close, escaped quote, reopen): Bob's distro gives 'DISTRO_NAME=Bob'\''s distro'.
// The preamble comes before sudo, and env passes WINDOWS_HOME to the command explicitly.
TEST(BuildTerminalCommand, BuildsTheExactLine) {
  const std::string preamble(WindowsHomePreamble);
  struct Case {
    const char* label;
    wsl::Distro distro;
    std::string command;
    bool sudo;
    bool withHome;
    std::string want;
  };
  const Case cases[] = {
      {"plain",
       {.Name = "Ubuntu", .ID = "x"},
       "ls",
       false,
       false,
       "env 'DISTRO_NAME=Ubuntu' 'DISTRO_ID=x' sh -lc -- 'ls'"},
      {"single quotes everywhere",
       {.Name = "Bob's distro", .ID = ""},
       "echo 'hi' \"$DISTRO_NAME\"",
       false,
       false,
       "env 'DISTRO_NAME=Bob'\\''s distro' 'DISTRO_ID=' "
       "sh -lc -- 'echo '\\''hi'\\'' \"$DISTRO_NAME\"'"},
      {"sudo",
       {.Name = "Ubuntu", .ID = "x"},
       "apt update",
       true,
       false,
       "sudo -- env 'DISTRO_NAME=Ubuntu' 'DISTRO_ID=x' sh -lc -- 'apt update'"},
      {"preamble",
       {.Name = "Ubuntu", .ID = "x"},
       "cd \"$WINDOWS_HOME\"",
       false,
       true,
       preamble +
           "env 'DISTRO_NAME=Ubuntu' 'DISTRO_ID=x' WINDOWS_HOME=\"$WINDOWS_HOME\" sh -lc -- 'cd "
           "\"$WINDOWS_HOME\"'"},
      {"preamble before sudo",
       {.Name = "U", .ID = "x"},
       "ls",
       true,
       true,
       preamble + "sudo -- env 'DISTRO_NAME=U' 'DISTRO_ID=x' WINDOWS_HOME=\"$WINDOWS_HOME\" sh "
                  "-lc -- 'ls'"},
  };
  // Only RequiresSudo varies from the captured() defaults; withHome is given directly here rather
  // than worked out from the command.
  for (const auto& c : cases) {
    Action a = captured(c.command);
    a.RequiresSudo = c.sudo;
    EXPECT_EQ(buildTerminalCommand(a, c.distro, c.withHome), c.want) << c.label;
  }
}

}  // namespace
}  // namespace quill::actions
