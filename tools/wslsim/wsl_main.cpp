/*
 * Acts as the simulated wsl.exe. It reads the simulator home's state once, then `describe` reduces
 * the arguments to a canonical verb, that verb's option words and a target distribution.
 * `takeFault` uses that summary to pick a configured fault, counting down one use of a limited
 * fault under `home.update`. A fault may delay the call and then reread the state. It may print
 * its output and exit before any command runs. Otherwise the command runs, unless it names an
 * option the help text has dropped. A fault marked `run` prints after the command, and its exit
 * code replaces the command's.
 */
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <thread>

#include "core/strings.h"
#include "wslsim/admin.h"
#include "wslsim/commands.h"

namespace quill::wslsim {

namespace {

// Command options and their aliases, by canonical name.
const std::map<std::string_view, std::string_view> kCommands = {
    {"--list", "--list"},
    {"-l", "--list"},
    {"--help", "--help"},
    {"-?", "--help"},
    {"--version", "--version"},
    {"-v", "--version"},
    {"--status", "--status"},
    {"--shutdown", "--shutdown"},
    {"--terminate", "--terminate"},
    {"-t", "--terminate"},
    {"--set-default", "--set-default"},
    {"-s", "--set-default"},
    {"--set-default-version", "--set-default-version"},
    {"--set-version", "--set-version"},
    {"--unregister", "--unregister"},
    {"--install", "--install"},
    {"--import", "--import"},
    {"--import-in-place", "--import-in-place"},
    {"--export", "--export"},
    {"--manage", "--manage"},
    {"--update", "--update"},
    {"--mount", "--mount"},
    {"--unmount", "--unmount"},
    {"--uninstall", "--uninstall"},
    {"--debug-shell", "--debug-shell"},
};

// Short options inside commands, by their long form.
const std::map<std::string_view, std::string_view> kOptionAliases = {
    {"-q", "--quiet"},        {"-o", "--online"}, {"-n", "--no-launch"},
    {"-d", "--distribution"}, {"-u", "--user"},   {"-e", "--exec"},
};

// Options that begin a run inside a distribution.
bool isExecSelector(std::string_view a) {
  // `describe` stops collecting run options at the first argument outside this set. `pickFault`
  // maps a fault whose first word is one of these to "--exec". As a result, a fault written as "-d
  // Debian" or "--user root" counts as a run fault.
  return a == "-d" || a == "--distribution" || a == "--distribution-id" || a == "-u" ||
         a == "--user" || a == "--cd" || a == "-e" || a == "--exec" || a == "--" ||
         a == "--shell-type" || a == "--system";
}

// The argument after one of these is its value and is skipped. "-e", "--exec" and "--" are absent
// because everything after them is the Linux command line.
bool takesValue(std::string_view a) {
  return a == "-d" || a == "--distribution" || a == "--distribution-id" || a == "-u" ||
         a == "--user" || a == "--cd" || a == "--shell-type";
}

// `describe` builds this summary, and both fault matching and dispatch read it.
struct CommandInfo {
  std::string verb;                // canonical command option; "--exec" for runs
  std::vector<std::string> words;  // the command's options, canonical
  std::string target;              // the distribution it is aimed at, if any
};

// Under --list, "-v" means --verbose, although as a command it is --version. Other short forms map
// through kOptionAliases, and unknown options pass unchanged. For example, ("--list", "-v") gives
// "--verbose" and ("--exec", "-d") gives "--distribution".
std::string canonicalOption(std::string_view verb, std::string_view a) {
  if (verb == "--list" && a == "-v") return "--verbose";
  auto it = kOptionAliases.find(a);
  return std::string(it == kOptionAliases.end() ? a : it->second);
}

// An empty argument list or an unknown first argument is treated as a run. For example, {"-d",
// "Debian", "-e", "ls"} gives verb "--exec", words {"--distribution", "--exec"} and target
// "Debian".
CommandInfo describe(const std::vector<std::string>& args, const State& s) {
  CommandInfo info;
  auto cmd = args.empty() ? kCommands.end() : kCommands.find(args.front());
  if (cmd == kCommands.end()) {
    info.verb = "--exec";
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (!isExecSelector(a)) break;
      info.words.push_back(canonicalOption(info.verb, a));
      // Everything after these belongs to the program run inside the distribution, so none of it
      // is read as an option.
      if (a == "-e" || a == "--exec" || a == "--") break;
      if (takesValue(a) && i + 1 < args.size()) {
        if (a == "-d" || a == "--distribution") info.target = args[i + 1];
        // The GUID is turned into the distribution's name so that name-filtered faults can match.
        // An unknown GUID leaves the target empty, and the default distribution is used below.
        if (a == "--distribution-id") {
          if (const Distro* d = s.findById(args[i + 1])) info.target = d->name;
        }
        ++i;
      }
    }
    // A run that names no distribution is aimed at the default one. The target stays empty if
    // there is no default or its id does not resolve.
    if (info.target.empty()) {
      if (const Distro* d = s.findById(s.defaultId)) info.target = d->name;
    }
    return info;
  }
  info.verb = std::string(cmd->second);
  // For named commands, every argument starting with '-' becomes a word, including option-like
  // values. Bare arguments never become words.
  for (size_t i = 1; i < args.size(); ++i) {
    if (!args[i].empty() && args[i].front() == '-') {
      info.words.push_back(canonicalOption(info.verb, args[i]));
    }
  }
  // The target is the value after -d/--distribution or the first bare word, whichever comes first.
  // For example, {"--install", "--no-launch", "Debian"} targets "Debian".
  if (info.verb == "--install") {
    for (size_t i = 1; i < args.size(); ++i) {
      if ((args[i] == "-d" || args[i] == "--distribution") && i + 1 < args.size()) {
        info.target = args[i + 1];
        break;
      }
      if (!args[i].empty() && args[i].front() != '-') {
        info.target = args[i];
        break;
      }
    }
  } else if (args.size() > 1 && !args[1].empty() && args[1].front() != '-') {
    info.target = args[1];
  }
  return info;
}

// The fault for this command: the most option words, then a distribution
// filter, wins; among equals the first added.
std::optional<size_t> pickFault(const Switches& w, const CommandInfo& info) {
  // Each word after the first must appear among the command's canonical words. The score is twice
  // the word count plus one for a distribution filter. For example, "--list --running" scores 4
  // and beats "--list" with --distro Debian, which scores 3. The strict `>` keeps the earlier
  // fault on ties.
  std::optional<size_t> best;
  size_t bestScore = 0;
  for (size_t i = 0; i < w.faults.size(); ++i) {
    const Fault& f = w.faults[i];
    auto words = core::fields(f.command);
    if (words.empty()) continue;
    std::string verb(words.front());
    if (auto it = kCommands.find(verb); it != kCommands.end()) verb = it->second;
    if (isExecSelector(verb)) verb = "--exec";
    if (verb != info.verb) continue;
    bool all = std::all_of(words.begin() + 1, words.end(), [&](std::string_view word) {
      std::string want = canonicalOption(info.verb, word);
      return std::find(info.words.begin(), info.words.end(), want) != info.words.end();
    });
    if (!all) continue;
    // The distribution filter is compared ASCII case-insensitively with the resolved target, so
    // "debian" matches "Debian".
    if (!f.distro.empty() && !core::equalFoldAscii(f.distro, info.target)) continue;
    size_t score = words.size() * 2 + (f.distro.empty() ? 0 : 1);
    if (!best || score > bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

// Takes the fault for this command, using up one of its limited uses.
Result<std::optional<Fault>> takeFault(const Home& home, const State& snapshot,
                                       const CommandInfo& info) {
  // Nothing is written when no fault matches or the match is unlimited (times <= 0). A limited
  // fault is picked again inside the update because other processes may have changed the list
  // since the snapshot. The copy returned is the one found there and holds its count before the
  // decrement.
  auto picked = pickFault(snapshot.switches, info);
  if (!picked) return std::optional<Fault>();
  if (snapshot.switches.faults[*picked].times <= 0) {
    return std::optional<Fault>(snapshot.switches.faults[*picked]);
  }
  std::optional<Fault> taken;
  QUILL_TRY(home.update([&](State& s) -> Status {
    auto again = pickFault(s.switches, info);
    if (!again) return ok();
    auto& faults = s.switches.faults;
    taken = faults[*again];
    // With times 2, the first call leaves 1 and the second erases the fault, so a third invocation
    // no longer sees it.
    if (faults[*again].times > 0 && --faults[*again].times == 0) {
      faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(*again));
    }
    return ok();
  }));
  return taken;
}

// Options the help text no longer names are refused, as an older wsl.exe
// would refuse them.
std::optional<std::string> droppedOption(const Switches& w, const CommandInfo& info,
                                         const std::vector<std::string>& args) {
  // Dropped options are searched in helpDropped order, and the first one used is returned. Non-run
  // commands also search their raw arguments, which catches short spellings such as "-v". A run
  // searches only its canonical words and verb, so the Linux command line is never checked.
  if (w.helpDropped.empty()) return std::nullopt;
  std::vector<std::string> used = info.words;
  used.push_back(info.verb);
  if (info.verb != "--exec") used.insert(used.end(), args.begin(), args.end());
  for (const auto& opt : w.helpDropped) {
    if (std::find(used.begin(), used.end(), opt) != used.end()) return opt;
  }
  return std::nullopt;
}

// Commands listed in kCommands without a handler here, such as --mount or --debug-shell, get the
// not-supported failure.
int dispatch(Call& c, const CommandInfo& info, const std::vector<std::string>& args) {
  const std::string& v = info.verb;
  if (v == "--exec") return execCommand(c, args);
  if (v == "--list") return listCommand(c, args);
  if (v == "--help") return helpCommand(c);
  if (v == "--version") return versionCommand(c);
  if (v == "--status") return statusCommand(c);
  if (v == "--shutdown") return shutdownCommand(c, args);
  if (v == "--terminate") return terminateCommand(c, args);
  if (v == "--set-default") return setDefaultCommand(c, args);
  if (v == "--set-default-version") return setDefaultVersionCommand(c, args);
  if (v == "--set-version") return setVersionCommand(c, args);
  if (v == "--unregister") return unregisterCommand(c, args);
  if (v == "--install") return installCommand(c, args);
  if (v == "--import") return importCommand(c, args);
  if (v == "--export") return exportCommand(c, args);
  if (v == "--manage") return manageCommand(c, args);
  if (v == "--update") {
    c.console.out(
        "Checking for updates.\nThe most recent version of Windows Subsystem for Linux "
        "is already installed.\n");
    return 0;
  }
  return failWith(c, "This operation is not supported by the simulated WSL: " + v, "Wsl/E_NOTIMPL");
}

}  // namespace

// `errorCode` renders `code` according to the error-codes switch, for example as a name or a
// number.
int failWith(Call& c, std::string_view message, std::string_view code) {
  c.console.err(std::string(message) +
                "\nError code: " + errorCode(code, c.state.switches.errorCodes) + "\n");
  return ExitFailure;
}

int invalidArgument(Call& c, std::string_view arg) {
  return failWith(c,
                  "Invalid command line argument: " + std::string(arg) +
                      "\nPlease use 'wsl.exe --help' to get a list of supported arguments.",
                  "Wsl/E_INVALIDARG");
}

int distroNotFound(Call& c) {
  return failWith(c, "There is no distribution with the supplied name.",
                  "Wsl/Service/WSL_E_DISTRO_NOT_FOUND");
}

// This prints in the same form as `failWith` but returns ExitNoDistributions instead of
// ExitFailure.
int noDistributions(Call& c) {
  failWith(c,
           "Windows Subsystem for Linux has no installed distributions.\n"
           "You can resolve this by installing a distribution with the instructions below:\n"
           "\n"
           "Use 'wsl.exe --list --online' to list available distributions\n"
           "and 'wsl.exe --install <Distro>' to install.\n",
           "Wsl/WSL_E_DEFAULT_DISTRO_NOT_FOUND");
  return ExitNoDistributions;
}

void succeeded(Call& c) { c.console.out("The operation completed successfully.\n"); }

// Errors that occur before a fault is known go to a console in the environment's encoding. The
// snapshot is taken before fault selection, so describe and pickFault see the same state.
int wslMain(const std::vector<std::string>& args) {
  Console plain(environmentEncoding());
  auto home = Home::fromEnvironment();
  if (!home) {
    plain.err(home.error().message() + "\nError code: Wsl/E_UNEXPECTED\n");
    return ExitFailure;
  }
  auto state = home->snapshot();
  if (!state) {
    plain.err("The simulated WSL could not read its state: " + state.error().message() +
              "\nError code: Wsl/E_UNEXPECTED\n");
    return ExitFailure;
  }
  CommandInfo info = describe(args, *state);
  auto fault = takeFault(*home, *state, info);
  if (!fault) {
    plain.err(fault.error().message() + "\nError code: Wsl/E_UNEXPECTED\n");
    return ExitFailure;
  }
  const std::optional<Fault>& f = *fault;
  const std::string faultErr =
      f ? f->err + failureText(f->error, state->switches.errorCodes) : std::string();

  Encoding encoding = environmentEncoding();
  // A fault's encoding overrides the environment's. An encoding that does not parse falls back to
  // the environment's encoding without complaint.
  if (f && !f->encoding.empty()) encoding = parseEncoding(f->encoding).value_or(encoding);
  Console console(encoding);
  if (f && f->delayMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(f->delayMs));
    // Others may have changed the state while we slept.
    if (auto again = home->snapshot()) state = std::move(again);
  }
  // Without `run`, the fault prints first. If it has an exit code, the command never runs. If it
  // has none, the command still runs after the fault's text.
  if (f && !f->run) {
    console.out(f->out);
    console.err(faultErr);
    if (f->exit) return *f->exit;
  }

  // Call takes the state by move, so `state` must not be read after this line.
  Call call{*home, console, std::move(*state)};
  int rc = 0;
  if (auto dropped = droppedOption(call.state.switches, info, args)) {
    rc = invalidArgument(call, *dropped);
  } else {
    rc = dispatch(call, info, args);
  }
  // With `run`, the fault's text follows the command's output, and its exit code, if set, replaces
  // the command's.
  if (f && f->run) {
    console.out(f->out);
    console.err(faultErr);
    if (f->exit) rc = *f->exit;
  }
  return rc;
}

}  // namespace quill::wslsim
