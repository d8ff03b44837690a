#include "actions/run.h"

#include "core/strings.h"
#include "wsl/launch.h"

namespace quill::actions {

namespace {

using core::shellQuote;

// The name the inner shell of the preamble form gets as $0.
constexpr std::string_view kInnerShellName = "quill-wsl";

std::string assignment(std::string_view name, std::string_view value) {
  return std::string(name) + "=" + std::string(value);
}

}  // namespace

Result<std::string> ClientRunner::Exec(const Context& ctx, const wsl::Distro& d, wsl::ExecUser user,
                                       std::string_view input,
                                       const std::vector<std::string>& args) {
  return client_.Exec(ctx, d, user, input, args);
}

Status ClientRunner::Launch(const Context& ctx, std::string_view kind, const wsl::Distro& d,
                            std::string_view command) {
  return client_.Launch(ctx, kind, d, command);
}

std::string buildTerminalCommand(const Action& a, const wsl::Distro& d, bool withWindowsHome) {
  std::string line;
  if (withWindowsHome) line += WindowsHomePreamble;
  if (a.RequiresSudo) line += "sudo -- ";
  line += "env " + shellQuote(assignment("DISTRO_NAME", d.Name)) + " " +
          shellQuote(assignment("DISTRO_ID", d.ID));
  // Unquoted on purpose: the outer shell fills in what the preamble found.
  if (withWindowsHome) line += " WINDOWS_HOME=\"$WINDOWS_HOME\"";
  // "--": a command that begins with "-" or "+" is not read as options.
  line += " sh -lc -- " + shellQuote(a.Command);
  return line;
}

Result<std::string> Run(const Context& ctx, Runner& runner, const Action& a, const wsl::Distro& d) {
  QUILL_TRY(a.Validate());
  if (!Match(a, d)) return fail("该发行版不在动作范围内", ErrorKind::InvalidArgument);
  if (a.RequiresStopped && d.State != wsl::State::Stopped) {
    return fail("该动作要求发行版已停止", ErrorKind::InvalidArgument);
  }
  // Validate already refuses this; kept so the rule holds on its own here.
  if (a.RequiresSudo && !a.RunInTerminal) {
    return fail("需要 sudo 的动作必须勾选“在终端运行”，密码只在终端交互",
                ErrorKind::InvalidArgument);
  }
  const bool withWindowsHome = a.Command.find(WindowsHomeVariable) != std::string::npos;

  if (a.RunInTerminal) {
    QUILL_TRY(
        runner.Launch(ctx, wsl::LaunchTerminal, d, buildTerminalCommand(a, d, withWindowsHome)));
    return std::string();
  }

  std::vector<std::string> args = {"env", assignment("DISTRO_NAME", d.Name),
                                   assignment("DISTRO_ID", d.ID)};
  if (withWindowsHome) {
    // The preamble runs in a plain shell; the command then gets its login
    // shell as $1, so its text is never pasted into the script.
    args.insert(args.end(), {"sh", "-c", std::string(WindowsHomePreamble) + "exec sh -lc -- \"$1\"",
                             std::string(kInnerShellName), a.Command});
  } else {
    // "--": a command that begins with "-" or "+" is not read as options.
    args.insert(args.end(), {"sh", "-lc", "--", a.Command});
  }
  return runner.Exec(ctx, d, wsl::ExecUser::Default, "", args);
}

Result<std::string> Run(const Context& ctx, wsl::Client& client, const Action& a,
                        const wsl::Distro& d) {
  ClientRunner runner(client);
  return Run(ctx, runner, a, d);
}

}  // namespace quill::actions
