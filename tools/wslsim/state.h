// The simulator's whole model: the registered distributions in registration
// order, the default, and the switches that make the simulated wsl.exe
// misbehave on purpose. It is plain data with a JSON form (state.json in the
// simulator's home); loading, locking and saving live in home.h.
//
// It does not know about files inside distributions or about output formats.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quill::wslsim {

enum class DistroState { Running, Stopped, Installing, Converting, Uninstalling };

// "running", "stopped", ...: the form used in state.json and by wslsim.
std::string_view stateKey(DistroState s);
// The English word wsl.exe prints ("Running", "Stopped", ...).
std::string_view stateWord(DistroState s);
// Accepts the key or the English word, any letter case.
std::optional<DistroState> parseState(std::string_view s);

// A program running inside a distribution while the idle stop is on: the
// process that waits for it (wsl.exe) and a token that tells a reused
// process id apart (its start time).
struct Session {
  int64_t pid = 0;
  uint64_t token = 0;

  friend bool operator==(const Session&, const Session&) = default;
};

struct Distro {
  std::string name;
  std::string id;        // registry subkey: "{" lower-case GUID "}"
  std::string basePath;  // base folder (registry BasePath); WSL 2 keeps ext4.vhdx here
  // BasePath as registered when it is not the plain folder, as on some real
  // machines: "\\?\" + basePath, or "%VAR%..." (REG_EXPAND_SZ) naming it.
  // Empty = basePath. A move writes the plain folder again, as WSL does.
  std::string registeredBase;
  bool registeredExpandable = false;
  std::string root;  // folder holding the distribution's file system
  int version = 2;
  DistroState state = DistroState::Stopped;
  std::string user = "root";  // default user name
  std::string os;             // catalogue name of the os-release it was made with
  uint64_t diskBytes = 0;     // virtual size of ext4.vhdx (WSL 2 only)
  bool noSha256sum = false;   // its busybox has the sha256sum applet removed
  // The idle stop's record (kept only while it is on): what runs inside, and
  // when the last of it ended (simulator clock, ms; 0 = not idle).
  std::vector<Session> sessions;
  int64_t idleSinceMs = 0;
};

// One forced behaviour of wsl.exe. `command` is one or more option words:
// the first must be the command's own option ("--list", "--export", and
// "--exec" for any run inside a distribution); further words must appear
// among the command's arguments ("--list --running"). The fault with the most
// words wins; among equals, the first.
struct Fault {
  std::string command;
  std::string distro;       // only commands aimed at this distribution; empty = all
  std::optional<int> exit;  // forced exit status
  std::string out;          // text printed on standard output
  std::string err;          // text printed on standard error
  int delayMs = 0;          // sleep before acting
  std::string encoding;     // "", "utf8", "utf8-bom", "utf16", "utf16-bom"
  bool run = false;         // still perform the command (then apply exit and texts)
  int times = 0;            // uses left; 0 = until cleared
  // A classified failure ("access-denied", ...; admin.h failureText) printed
  // on standard error after `err`, its code in the form the switches ask.
  std::string error;
};

// A scripted answer of the Windows stand-in, which cannot run programs
// inside a distribution: a run whose command line matches gets these texts
// and this exit status instead.
struct Answer {
  std::string command;     // glob over the command line ('*' any text, '?' one character)
  std::string distro;      // only runs in this distribution; empty = all
  std::string user;        // only runs as this user; empty = any
  std::string out;         // standard output, bytes as they are
  std::string err;         // standard error
  int exit = 0;            // exit status
  bool echoInput = false;  // standard input follows `out` on standard output
  int times = 0;           // uses left; 0 = until cleared
};

// One run inside a distribution as the Windows stand-in saw it.
struct RunRecord {
  std::string distro;
  std::string user;
  std::string command;  // the command line's words joined by single spaces
  std::string input;    // standard input: its first 64 KiB, invalid UTF-8 replaced
  bool answered = false;
};

struct Switches {
  std::map<std::string, std::string> stateWords;  // English word -> word printed
  std::string locale;                             // listing headers: "" (English), "zh", "de", "fr"
  std::string onlineHeader;                       // replaces the NAME / FRIENDLY NAME line
  std::vector<std::string> helpDropped;           // options missing from --help and refused
  bool helpShort = false;                         // --help names fewer than two options
  // How error codes are printed: "symbolic" (E_ACCESSDENIED), "hex"
  // (0x80070005) or "both"; empty = each failure as it always reads.
  std::string errorCodes;
  std::vector<Fault> faults;
  std::vector<Answer> answers;  // the Windows stand-in's runs
  int bootDelayMs = 0;          // a stopped distribution takes this long to start
  int idleStopMs = 0;           // WSL 2 stops this long after its last program; 0 = never
  int64_t clockOffsetMs = 0;    // added to the host clock: tests move time forward
};

// A registry subkey with no distribution behind it, as an install that was
// cut off leaves it; wsl.exe does not know it. Only the values set are
// written.
struct HalfInstalled {
  std::string id;
  std::optional<std::string> name;      // DistributionName
  std::optional<std::string> basePath;  // BasePath
  std::optional<uint32_t> state;        // State: 1 installed, 3 installing, ...
};

struct State {
  int defaultVersion = 2;
  std::string defaultId;
  std::vector<Distro> distros;
  std::vector<HalfInstalled> halfInstalled;  // registered after the distributions
  Switches switches;
  std::vector<RunRecord> runs;  // the latest runs of the Windows stand-in, oldest first

  Distro* findByName(std::string_view name);  // letter case ignored, as wsl.exe does
  Distro* findById(std::string_view id);      // braces and letter case ignored
  const Distro* findByName(std::string_view name) const;
  const Distro* findById(std::string_view id) const;
  bool isDefault(const Distro& d) const { return !defaultId.empty() && d.id == defaultId; }
  // After a removal: the first remaining distribution becomes the default.
  void repairDefault();
};

// The simulator's clock: the host's in ms since 1970, plus the offset.
int64_t simNowMs(const Switches& w);

// The idle stop, applied lazily whenever the state is read: with it on, a
// running WSL 2 distribution with no live session becomes idle (now, unless
// it already was) and stops once idle for `idleStopMs`. Sessions whose
// process `alive` denies are dropped (a killed wsl.exe cannot say when its
// program ended, so its end is when it is noticed). Distributions not
// running lose their record. Returns whether anything changed.
bool settleIdle(State& s, int64_t nowMs, const std::function<bool(const Session&)>& alive);
// Drops every distribution's idle record (the idle stop was turned off).
void forgetSessions(State& s);

std::string toJson(const State& s);
std::string switchesToJson(const Switches& w);
std::string runsToJson(const std::vector<RunRecord>& runs);
[[nodiscard]] Result<State> stateFromJson(std::string_view text);

// "{xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx}", lower case, random.
std::string newGuid();
// Lower case with braces; empty when `s` is not a GUID with or without braces.
std::string normalizeGuid(std::string_view s);

}  // namespace quill::wslsim
