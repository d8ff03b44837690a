// Operations on a simulator home that both the `wslsim` command and the test
// fixture (tests/support) use: creating and removing distributions, the
// sample set, and the switches that make wsl.exe misbehave. The simulated
// wsl.exe uses the same creation and removal code for --install, --import and
// --unregister.
//
// Every operation takes the home's lock, so it is safe while wsl.exe
// processes run against the same home.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wslsim/home.h"
#include "wslsim/state.h"

namespace quill::wslsim {

// The user new distributions get unless told otherwise.
inline constexpr std::string_view DefaultUser = "quill";

struct NewDistro {
  std::string name;
  int version = 2;
  DistroState state = DistroState::Stopped;
  bool makeDefault = false;       // the first distribution becomes the default anyway
  std::string user{DefaultUser};  // "root" for no user of its own
  std::string os;                 // flavor name (catalogue.h); empty = from the name
  std::string basePath;           // empty = <home>/base/<guid>
  uint64_t diskBytes = 0;         // 0 = 1 TiB
  // How BasePath is registered: "" plain, "long" ("\\?\" + the folder),
  // "expand" or "expand:VAR" (REG_EXPAND_SZ "%VAR%..." where VAR, by default
  // QUILL_WSLSIM_HOME, names a folder holding the base folder).
  std::string baseForm;
};

// Makes the root, the base folder and (WSL 2) its ext4.vhdx, then registers
// it. Fails with AlreadyExists when the name is taken (letter case ignored)
// or the base folder already holds a disk.
[[nodiscard]] Result<Distro> addDistro(const Home& home, const NewDistro& spec);

// Registers a distribution whose root is already filled (an import). The
// name is checked again under the lock.
[[nodiscard]] Result<Distro> registerDistro(const Home& home, Distro d);

// Adds a registry subkey no distribution stands behind, with only the values
// given (as an install cut off midway leaves it); returns its GUID.
[[nodiscard]] Result<std::string> addHalfInstalled(const Home& home, HalfInstalled key);

// Unregisters a distribution and deletes its root, its ext4.vhdx and its base
// folder when that is left empty.
[[nodiscard]] Status removeDistro(const Home& home, std::string_view name);

// The sample set: Ubuntu-24.04 (default, running, WSL 2), Debian (stopped,
// WSL 2), FedoraLinux-42 (running, WSL 2) and Alpine (stopped, WSL 1), all
// with the default user "quill". Fails when the home has distributions.
[[nodiscard]] Status seedSample(const Home& home);

// Removes every distribution (and whatever else lies in roots/ and base/)
// and clears every switch.
[[nodiscard]] Status resetHome(const Home& home);

// Plain edits of one record (no side effects beyond the record): state,
// default flag, default user.
[[nodiscard]] Status setDistroState(const Home& home, std::string_view name, DistroState s);
[[nodiscard]] Status setDefaultDistro(const Home& home, std::string_view name);
[[nodiscard]] Status setDefaultUser(const Home& home, std::string_view name, std::string_view user);

// Switches.
[[nodiscard]] Status addFault(const Home& home, Fault f);
// The standard error text wsl.exe prints for the failures callers classify:
// "access-denied" (E_ACCESSDENIED, 0x80070005), "not-enabled" (the WSL
// feature is off, ERROR_LINUX_SUBSYSTEM_NOT_PRESENT, 0x8007019e),
// "no-virtualization" (HCS_E_HYPERV_NOT_INSTALLED, 0x80370102), its code in
// `form` (errorCode). Empty for an unknown kind.
std::string failureText(std::string_view kind, std::string_view form = {});
// An "Error code:" value such as "Wsl/Service/E_ACCESSDENIED" with its last
// part in `form`: "symbolic" (E_ACCESSDENIED), "hex" (0x80070005) or "both"
// ("E_ACCESSDENIED (0x80070005)"), as newer and older wsl.exe builds print
// them. Codes without a known number, and every code when `form` is empty,
// stay as written.
std::string errorCode(std::string_view code, std::string_view form);
// "symbolic", "hex", "both", or "" for each failure as it always reads.
[[nodiscard]] Status setErrorCodes(const Home& home, std::string_view form);
// Removes the faults whose command is `command` (all when empty).
[[nodiscard]] Status clearFaults(const Home& home, std::string_view command = {});
// The listings in another language (locale.h: "en", "zh", "de", "fr"): the
// state words, the verbose header and the online header. Replaces every
// state word set before; an online header set by setOnlineHeader still wins.
[[nodiscard]] Status setListingLocale(const Home& home, std::string_view key);
// The word --list --verbose prints for one state, any text; empty restores
// the current locale's word.
[[nodiscard]] Status setStateWord(const Home& home, DistroState s, std::string_view word);
// Replaces the NAME / FRIENDLY NAME header of --list --online; empty restores it.
[[nodiscard]] Status setOnlineHeader(const Home& home, std::string_view header);
// Options missing from --help (and refused on the command line), and the
// short help text that names fewer than two options.
[[nodiscard]] Status setHelp(const Home& home, std::vector<std::string> dropped, bool shortText);
[[nodiscard]] Status setSha256sumPresent(const Home& home, std::string_view name, bool present);
// Scripted answers for runs inside a distribution (the Windows stand-in's;
// see state.h). clearAnswers removes those whose pattern is `command`, all
// when empty.
[[nodiscard]] Status addAnswer(const Home& home, Answer a);
[[nodiscard]] Status clearAnswers(const Home& home, std::string_view command = {});
// Starting a stopped distribution takes `ms` (0: at once).
[[nodiscard]] Status setBootDelay(const Home& home, int ms);
// WSL 2 distributions stop by themselves `ms` after their last program ends
// (0: never, and what was recorded for it is dropped).
[[nodiscard]] Status setIdleStop(const Home& home, int ms);
// Moves the simulator's clock forward by `ms`, as if that much time passed.
[[nodiscard]] Status advanceClock(const Home& home, int64_t ms);
// Clears every switch (faults, words, headers, help, answers, delays, the
// clock) and restores sha256sum.
[[nodiscard]] Status resetSwitches(const Home& home);

// Rules for names wsl.exe accepts on --import and --install: letters,
// digits, ".", "_" and "-", not starting with "-".
bool isStrictDistroName(std::string_view name);
// Rules for names wslsim accepts: not empty, not starting with "-", no NUL,
// CR, LF, "/" or "\".
bool isLaxDistroName(std::string_view name);

}  // namespace quill::wslsim
