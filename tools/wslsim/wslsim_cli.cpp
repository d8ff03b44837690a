// The `wslsim` admin command: seeding, inspecting and switching faults of a
// simulator home. Its own output is plain UTF-8.
#include "wslsim/wslsim_cli.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "core/paths.h"
#include "core/strings.h"
#include "wslsim/admin.h"
#include "wslsim/catalogue.h"
#include "wslsim/home.h"
#include "wslsim/host.h"
#include "wslsim/vhdx.h"

namespace quill::wslsim {

namespace fs = std::filesystem;
using core::shellQuote;

namespace {

// Printed for help and, with exit 2, for an empty command line. It documents the commands that
// wslsimMain dispatches, so keep the two in step.
constexpr std::string_view kUsage =
    R"(usage: wslsim [--home DIR] [--registry FILE|KEY] COMMAND [ARGS...]

The simulated WSL keeps everything in $QUILL_WSLSIM_HOME (or --home). The
registrations go to the file $QUILL_WSL_REGISTRY (or --registry), else
<home>/registry.txt; on Windows to the HKEY_CURRENT_USER subkey
$QUILL_WSL_REGISTRY_KEY (or --registry), else WSL's own Lxss key.

Distributions:
  env                          print shell lines that point wsl.exe at this home
  seed                         add the sample set (Ubuntu-24.04, Debian,
                               FedoraLinux-42, Alpine) to an empty home
  add NAME [--version 1|2] [--state STATE] [--default] [--user USER|root]
           [--os FLAVOR] [--base DIR] [--size SIZE] [--base-form FORM]
                               create a distribution (STATE: running, stopped,
                               installing, converting, uninstalling); FORM
                               registers its BasePath as long (\\?\...) or
                               expand[:VAR] (%VAR%..., expandable; VAR is
                               QUILL_WSLSIM_HOME unless given)
  half-installed [--name NAME] [--base DIR] [--state N]
                               add a registry subkey no distribution stands
                               behind, with only these values, as an install
                               cut off midway leaves it; prints its GUID
  remove NAME                  unregister it and delete its files
  set NAME [--state STATE] [--default] [--user USER]
                               edit its record (no other effect)
  list                         one line per distribution, tab-separated
  path NAME | base NAME | guid NAME
                               its root folder, base folder or GUID
  catalogue                    the flavors --install and --os accept
  reset                        remove every distribution and switch

Switches (make wsl.exe misbehave):
  fault COMMAND [--distro NAME] [--exit N] [--stdout TEXT] [--stderr TEXT]
        [--error access-denied|not-enabled|no-virtualization]
        [--delay MS] [--encoding utf8|utf8-bom|utf16|utf16-bom] [--run] [--times N]
                               COMMAND is a wsl.exe option, e.g. --list,
                               "--list --running", --export, --exec;
                               --error prints a classified WSL failure
                               (exit 1 unless --exit says otherwise)
  unfault [COMMAND]            remove faults (all without COMMAND)
  error-codes symbolic|hex|both|""
                               print error codes as names (E_ACCESSDENIED),
                               numbers (0x80070005) or both; "" as usual
  locale en|zh|de|fr           state words and headers of --list --verbose and
                               --list --online in that language
  state-word STATE TEXT        print TEXT for one state, spaces and all (""
                               restores it)
  online-header TEXT           replace the --list --online header ("" restores)
  help-text [--drop OPTION]... [--short]
                               options missing from --help, or a help text
                               naming fewer than two options; no flags restores
  sha256sum NAME on|off        give a distribution sha256sum or take it away
  answer PATTERN [--distro NAME] [--user USER] [--stdout TEXT] [--stderr TEXT]
         [--exit N] [--echo-input] [--times N]
                               the Windows stand-in's reply to runs inside a
                               distribution whose command line (its words
                               joined by spaces) matches PATTERN ('*' any
                               text, '?' one character); --echo-input appends
                               standard input to the output
  unanswer [PATTERN]           remove answers (all without PATTERN)
  boot-delay MS                starting a stopped distribution takes MS
                               (0: at once)
  idle-stop MS                 WSL 2 distributions stop MS after their last
                               program ends (0: never)
  advance-clock MS             move the simulator's clock forward by MS
  runs                         print the Windows stand-in's recorded runs as JSON
  switches                     print the switches as JSON
  reset-switches               clear every switch
)";

// Exit 2 marks a malformed command line. `failed` uses 1 for an operation that was attempted and
// failed.
int usageError(std::string_view why) {
  std::cerr << "wslsim: " << why << "\n(run wslsim help for the commands)\n";
  return 2;
}

int failed(const Error& e) {
  std::cerr << "wslsim: " << e.message() << "\n";
  return 1;
}

// Status maps to 0 on success, or to the printed error and 1.
int done(const Status& st) { return st ? 0 : failed(st.error()); }

// The whole string must be a decimal int. "12ms", " 5", "+5" and out-of-range values give nullopt,
// while "-5" gives -5, so callers reject negatives themselves.
std::optional<int> parseInt(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Walks "--flag VALUE" pairs; returns false (after complaining) on an
// unknown flag or a missing value.
class Flags {
 public:
  // `next` and `value` both just take the following argument and return false only when the
  // arguments run out. Callers decide which arguments are flags and which take a value. `from` is
  // the index of the first argument after the positional ones.
  Flags(const std::vector<std::string>& args, size_t from) : args_(args), i_(from) {}
  bool next(std::string& flag) {
    if (i_ >= args_.size()) return false;
    flag = args_[i_++];
    return true;
  }
  bool value(std::string& out) {
    if (i_ >= args_.size()) return false;
    out = args_[i_++];
    return true;
  }

 private:
  // This is a reference to the caller's vector, which must outlive the Flags object.
  const std::vector<std::string>& args_;
  size_t i_;
};

// args[1] is the name, and a repeated flag keeps its last value. The os, user, base path and base
// form are passed unchecked to addDistro. On success, the new distribution's id is printed.
int addCommand(const Home& home, const std::vector<std::string>& args) {
  if (args.size() < 2) return usageError("add needs a NAME");
  NewDistro wanted{.name = args[1]};
  Flags f(args, 2);
  std::string flag, v;
  while (f.next(flag)) {
    if (flag == "--default") {
      wanted.makeDefault = true;
      continue;
    }
    // Every flag but --default needs a value, and this is checked before the flag's name. "add X
    // --bogus" therefore reports "--bogus needs a value", while "add X --bogus 1" reports an
    // unknown flag.
    if (!f.value(v)) return usageError(flag + " needs a value");
    if (flag == "--version") {
      auto n = parseInt(v);
      if (!n || (*n != 1 && *n != 2)) return usageError("--version must be 1 or 2");
      wanted.version = *n;
    } else if (flag == "--state") {
      auto st = parseState(v);
      if (!st) return usageError("unknown state " + v);
      wanted.state = *st;
    } else if (flag == "--user") {
      wanted.user = v;
    } else if (flag == "--os") {
      wanted.os = v;
    } else if (flag == "--base") {
      wanted.basePath = v;
    } else if (flag == "--size") {
      // A size that does not parse is reported through `failed` (exit 1), not as a usage error.
      auto bytes = parseDiskSize(v);
      if (!bytes) return failed(bytes.error());
      wanted.diskBytes = *bytes;
    } else if (flag == "--base-form") {
      wanted.baseForm = v;
    } else {
      return usageError("unknown flag " + flag);
    }
  }
  auto added = addDistro(home, wanted);
  if (!added) return failed(added.error());
  std::cout << added->id << "\n";
  return 0;
}

// Each flag is applied at once as its own change. An error stops the loop, but earlier flags stay
// applied. For example, "set X --default --state bogus" sets the default and then exits 2. With no
// flags, nothing is checked and the exit is 0.
int setCommand(const Home& home, const std::vector<std::string>& args) {
  if (args.size() < 2) return usageError("set needs a NAME");
  Flags f(args, 2);
  std::string flag, v;
  while (f.next(flag)) {
    Status st = ok();
    // --default is tested before any value is read because it takes none.
    if (flag == "--default") {
      st = setDefaultDistro(home, args[1]);
    } else if (!f.value(v)) {
      return usageError(flag + " needs a value");
    } else if (flag == "--state") {
      auto s = parseState(v);
      if (!s) return usageError("unknown state " + v);
      st = setDistroState(home, args[1], *s);
    } else if (flag == "--user") {
      st = setDefaultUser(home, args[1], v);
    } else {
      return usageError("unknown flag " + flag);
    }
    if (!st) return failed(st.error());
  }
  return 0;
}

// The COMMAND string is stored as given and may hold several words, such as "--list --running".
// wsl.exe splits and matches it later.
int faultCommand(const Home& home, const std::vector<std::string>& args) {
  if (args.size() < 2) return usageError("fault needs a COMMAND such as --list");
  Fault fault{.command = args[1]};
  Flags f(args, 2);
  std::string flag, v;
  while (f.next(flag)) {
    if (flag == "--run") {
      fault.run = true;
      continue;
    }
    if (!f.value(v)) return usageError(flag + " needs a value");
    if (flag == "--distro") {
      fault.distro = v;
    } else if (flag == "--exit") {
      // Storing parseInt's result directly leaves `exit` empty on a bad number, which the next
      // line reports.
      fault.exit = parseInt(v);
      if (!fault.exit) return usageError("--exit needs a number");
    } else if (flag == "--stdout") {
      fault.out = v;
    } else if (flag == "--stderr") {
      fault.err = v;
    } else if (flag == "--error") {
      // An empty classified text marks an unknown error name.
      if (failureText(v).empty()) {
        return usageError("--error takes access-denied, not-enabled or no-virtualization");
      }
      fault.error = v;
      // --error defaults the exit code to 1 only if none has been set yet. A later --exit
      // overwrites it, so "--exit 3 --error x" and "--error x --exit 3" both end with exit 3.
      if (!fault.exit) fault.exit = 1;
    } else if (flag == "--delay") {
      auto n = parseInt(v);
      if (!n || *n < 0) return usageError("--delay needs milliseconds");
      fault.delayMs = *n;
    } else if (flag == "--encoding") {
      fault.encoding = v;
    } else if (flag == "--times") {
      auto n = parseInt(v);
      if (!n || *n < 1) return usageError("--times needs a positive number");
      fault.times = *n;
    } else {
      return usageError("unknown flag " + flag);
    }
  }
  return done(addFault(home, fault));
}

// Every flag here takes a value. The state number is stored as uint32_t after negatives are
// rejected. The GUID of the new subkey is printed.
int halfInstalledCommand(const Home& home, const std::vector<std::string>& args) {
  HalfInstalled key;
  Flags f(args, 1);
  std::string flag, v;
  while (f.next(flag)) {
    if (!f.value(v)) return usageError(flag + " needs a value");
    if (flag == "--name") {
      key.name = v;
    } else if (flag == "--base") {
      key.basePath = v;
    } else if (flag == "--state") {
      auto n = parseInt(v);
      if (!n || *n < 0) return usageError("--state needs a number such as 3");
      key.state = static_cast<uint32_t>(*n);
    } else {
      return usageError("unknown flag " + flag);
    }
  }
  auto id = addHalfInstalled(home, std::move(key));
  if (!id) return failed(id.error());
  std::cout << *id << "\n";
  return 0;
}

// The pattern is args[1], and --echo-input is the only flag without a value.
int answerCommand(const Home& home, const std::vector<std::string>& args) {
  if (args.size() < 2) return usageError("answer needs a PATTERN such as 'cat /etc/*'");
  Answer answer{.command = args[1]};
  Flags f(args, 2);
  std::string flag, v;
  while (f.next(flag)) {
    if (flag == "--echo-input") {
      answer.echoInput = true;
      continue;
    }
    if (!f.value(v)) return usageError(flag + " needs a value");
    if (flag == "--distro") {
      answer.distro = v;
    } else if (flag == "--user") {
      answer.user = v;
    } else if (flag == "--stdout") {
      answer.out = v;
    } else if (flag == "--stderr") {
      answer.err = v;
    } else if (flag == "--exit") {
      auto n = parseInt(v);
      if (!n) return usageError("--exit needs a number");
      answer.exit = *n;
    } else if (flag == "--times") {
      auto n = parseInt(v);
      if (!n || *n < 1) return usageError("--times needs a positive number");
      answer.times = *n;
    } else {
      return usageError("unknown flag " + flag);
    }
  }
  return done(addAnswer(home, answer));
}

// --drop may repeat, and its values accumulate. With no flags, an empty list and shortText false
// are sent, which the usage describes as restoring the help text. A final --drop with no value
// falls to the usage error.
int helpSwitch(const Home& home, const std::vector<std::string>& args) {
  std::vector<std::string> dropped;
  bool shortText = false;
  Flags f(args, 1);
  std::string flag, v;
  while (f.next(flag)) {
    if (flag == "--short") {
      shortText = true;
    } else if (flag == "--drop" && f.value(v)) {
      dropped.push_back(v);
    } else {
      return usageError("help-text takes --drop OPTION and --short");
    }
  }
  return done(setHelp(home, std::move(dropped), shortText));
}

// This prints the complaint itself and returns nullptr, so callers only need to exit 1.
const Distro* lookup(const State& s, const std::string& name) {
  const Distro* d = s.findByName(name);
  if (d == nullptr) std::cerr << "wslsim: no distribution named " << name << "\n";
  return d;
}

// A distribution that is the default is marked "*" in the DEFAULT column, and every other one "-".
int listCommand(const Home& home) {
  auto s = home.snapshot();
  if (!s) return failed(s.error());
  std::cout << "NAME\tGUID\tSTATE\tVERSION\tDEFAULT\tUSER\tBASE\tROOT\n";
  for (const auto& d : s->distros) {
    std::cout << d.name << '\t' << d.id << '\t' << stateKey(d.state) << '\t' << d.version << '\t'
              << (s->isDefault(d) ? "*" : "-") << '\t' << d.user << '\t' << d.basePath << '\t'
              << d.root << '\n';
  }
  return 0;
}

}  // namespace

// argv[0] is dropped. Leading --home/--registry pairs may come in any order before the command,
// and a repeated one keeps its last value. For example, "--registry R --home H list" leaves
// {"list"}.
int wslsimMain(const std::vector<std::string>& argv) {
  std::vector<std::string> args(argv.begin() + (argv.empty() ? 0 : 1), argv.end());
  std::string homeDir, registry;
  while (!args.empty() && (args[0] == "--home" || args[0] == "--registry")) {
    if (args.size() < 2) return usageError(args[0] + " needs a value");
    (args[0] == "--home" ? homeDir : registry) = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  // A bare invocation prints usage and exits 2, while an explicit help exits 0.
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
#ifdef _WIN32
  // On Windows, the registry is named by a registry-key variable, and elsewhere by a file
  // variable.
  const char* registryVariable = RegistryKeyVariable;
#else
  const char* registryVariable = RegistryVariable;
#endif
  // A home directory is required, from --home or the environment. The registry may stay empty and
  // is still passed to Home.
  if (homeDir.empty()) {
    homeDir = environmentValue(HomeVariable).value_or("");
    if (homeDir.empty()) return usageError("set QUILL_WSLSIM_HOME or pass --home DIR");
  }
  if (registry.empty()) registry = environmentValue(registryVariable).value_or("");
  Home home(core::pathFromUtf8(homeDir), registry);
  const std::string& cmd = args[0];

  // The printed lines point wsl.exe at this home and registry and put the program's directory
  // first on PATH. The registry value comes from home.registry().
  if (cmd == "env") {
#ifdef _WIN32
    // cmd.exe lines; values are not quoted there.
    std::cout << "set " << HomeVariable << "=" << core::utf8FromPath(home.dir()) << "\n"
              << "set " << registryVariable << "=" << home.registry() << "\n"
              << "set PATH=" << core::utf8FromPath(programDir()) << ";%PATH%\n";
#else
    std::cout << "export " << HomeVariable << "=" << shellQuote(home.dir().string()) << "\n"
              << "export " << registryVariable << "=" << shellQuote(home.registry()) << "\n"
              << "export PATH=" << shellQuote(programDir().string()) << ":\"$PATH\"\n";
#endif
    return 0;
  }
  if (cmd == "seed") return done(seedSample(home));
  if (cmd == "add") return addCommand(home, args);
  // Commands with fixed argument counts fall through to the final unknown-command error when the
  // count is wrong, as with "remove" alone or "remove a b".
  if (cmd == "remove" && args.size() == 2) return done(removeDistro(home, args[1]));
  if (cmd == "set") return setCommand(home, args);
  if (cmd == "list") return listCommand(home);
  if ((cmd == "path" || cmd == "base" || cmd == "guid") && args.size() == 2) {
    auto s = home.snapshot();
    if (!s) return failed(s.error());
    const Distro* d = lookup(*s, args[1]);
    if (d == nullptr) return 1;
    std::cout << (cmd == "path" ? d->root : cmd == "base" ? d->basePath : d->id) << "\n";
    return 0;
  }
  // Each flavor prints as name, tab, friendly name, with "\tonline" added only for online flavors.
  if (cmd == "catalogue") {
    for (const auto& f : flavors()) {
      std::cout << f.name << '\t' << f.friendlyName << (f.online ? "\tonline" : "") << "\n";
    }
    return 0;
  }
  if (cmd == "reset") return done(resetHome(home));
  if (cmd == "fault") return faultCommand(home, args);
  // An empty COMMAND asks clearFaults to remove them all, and `unanswer` below does the same for
  // answers.
  if (cmd == "unfault") return done(clearFaults(home, args.size() > 1 ? args[1] : ""));
  if (cmd == "half-installed") return halfInstalledCommand(home, args);
  if (cmd == "error-codes" && args.size() == 2) return done(setErrorCodes(home, args[1]));
  if (cmd == "locale" && args.size() == 2) return done(setListingLocale(home, args[1]));
  // The state is parsed first, so an unknown state name is a usage error. A TEXT of "" restores
  // the state's usual word.
  if (cmd == "state-word" && args.size() == 3) {
    auto st = parseState(args[1]);
    if (!st) return usageError("unknown state " + args[1]);
    return done(setStateWord(home, *st, args[2]));
  }
  if (cmd == "online-header" && args.size() == 2) return done(setOnlineHeader(home, args[1]));
  if (cmd == "help-text") return helpSwitch(home, args);
  // Anything other than exactly "on" or "off" falls to the final unknown-command error.
  if (cmd == "sha256sum" && args.size() == 3 && (args[2] == "on" || args[2] == "off")) {
    return done(setSha256sumPresent(home, args[1], args[2] == "on"));
  }
  if (cmd == "answer") return answerCommand(home, args);
  if (cmd == "unanswer") return done(clearAnswers(home, args.size() > 1 ? args[1] : ""));
  if (cmd == "runs") {
    auto s = home.snapshot();
    if (!s) return failed(s.error());
    std::cout << runsToJson(s->runs);
    return 0;
  }
  if (cmd == "switches") {
    auto s = home.snapshot();
    if (!s) return failed(s.error());
    std::cout << switchesToJson(s->switches);
    return 0;
  }
  if (cmd == "reset-switches") return done(resetSwitches(home));
  // Negative values are refused, and 0 is accepted for all three commands.
  if ((cmd == "boot-delay" || cmd == "idle-stop" || cmd == "advance-clock") && args.size() == 2) {
    auto ms = parseInt(args[1]);
    if (!ms || *ms < 0) return usageError(cmd + " needs milliseconds");
    if (cmd == "boot-delay") return done(setBootDelay(home, *ms));
    if (cmd == "idle-stop") return done(setIdleStop(home, *ms));
    return done(advanceClock(home, *ms));
  }
  // The whole argument list is echoed, joined by spaces, so the user sees what was not understood.
  return usageError("unknown command or arguments: " + core::join(args, " "));
}

}  // namespace quill::wslsim
