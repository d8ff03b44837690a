// Running an action inside a distribution, in one of three forms: captured
// (the command's standard output comes back), captured with the Windows-home
// preamble (when the command mentions WINDOWS_HOME), or in a terminal window
// (only whether the window started is reported). In every form the command
// runs in a POSIX shell with DISTRO_NAME and DISTRO_ID in its environment, so
// $DISTRO_NAME and friends are expanded by that shell; the command text is
// never rewritten.
//
// It does not ask for confirmation (the pages do) and keeps no state. Output
// limits, time-outs and error classification are the WSL client's.
//
// THREAD-SAFETY: Run and buildTerminalCommand are free functions without
// shared state; call them from any thread. A Runner must allow calls from
// several threads at once (wsl::Client does).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "actions/action.h"
#include "core/context.h"
#include "core/result.h"
#include "wsl/client.h"
#include "wsl/distro.h"

namespace quill::actions {

// What a run needs from the WSL client. ClientRunner passes it on to a
// wsl::Client; tests put a recording fake in its place.
class Runner {
 public:
  virtual ~Runner() = default;
  // Runs args[0] inside `d` and returns its decoded standard output, or the
  // client's classified error that carries both outputs.
  [[nodiscard]] virtual Result<std::string> Exec(const Context& ctx, const wsl::Distro& d,
                                                 wsl::ExecUser user, std::string_view input,
                                                 const std::vector<std::string>& args) = 0;
  // With kind wsl::LaunchTerminal: a terminal window in the home folder of
  // `d` running `command` with `sh -lc`; returns once the window started.
  [[nodiscard]] virtual Status Launch(const Context& ctx, std::string_view kind,
                                      const wsl::Distro& d, std::string_view command) = 0;
};

class ClientRunner final : public Runner {
 public:
  explicit ClientRunner(wsl::Client& client) : client_(client) {}
  [[nodiscard]] Result<std::string> Exec(const Context& ctx, const wsl::Distro& d,
                                         wsl::ExecUser user, std::string_view input,
                                         const std::vector<std::string>& args) override;
  [[nodiscard]] Status Launch(const Context& ctx, std::string_view kind, const wsl::Distro& d,
                              std::string_view command) override;

 private:
  wsl::Client& client_;
};

// Sets WINDOWS_HOME, when it is unset or empty, to the Linux form of the
// Windows user's profile folder (asked from cmd.exe, converted by
// `wslpath -u`; a failure leaves it empty) and exports it. 258 bytes, ending
// in a blank, so a command can follow directly.
inline constexpr std::string_view WindowsHomePreamble =
    "if [ -z \"${WINDOWS_HOME:-}\" ]; then "
    "_wsl_winhome=$(cmd.exe /d /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\\r'); "
    "if [ -n \"$_wsl_winhome\" ]; then WINDOWS_HOME=$(wslpath -u \"$_wsl_winhome\" 2>/dev/null"
    " || true); fi; "
    "unset _wsl_winhome; export WINDOWS_HOME; fi; ";
static_assert(WindowsHomePreamble.size() == 258);

// The word that marks a command as needing the preamble, wherever it occurs
// (a mention inside a comment counts too).
inline constexpr std::string_view WindowsHomeVariable = "WINDOWS_HOME";

// The one command line a terminal's `sh -lc` runs for `a` on `d`:
//   [preamble] [sudo -- ]env 'DISTRO_NAME=…' 'DISTRO_ID=…' [WINDOWS_HOME="$WINDOWS_HOME"]
//   sh -lc -- '<command>'
// Values are single-quoted with each ' written as '\'' so any name survives.
std::string buildTerminalCommand(const Action& a, const wsl::Distro& d, bool withWindowsHome);

// Runs `a` on `d` after checking it: Validate, then scope ("该发行版不在动作范围内"),
// then RequiresStopped ("该动作要求发行版已停止" unless `d` is stopped). A
// refused run starts nothing. Returns the captured output, or "" for a
// terminal run.
[[nodiscard]] Result<std::string> Run(const Context& ctx, Runner& runner, const Action& a,
                                      const wsl::Distro& d);
[[nodiscard]] Result<std::string> Run(const Context& ctx, wsl::Client& client, const Action& a,
                                      const wsl::Distro& d);

}  // namespace quill::actions
