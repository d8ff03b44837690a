// A simulated WSL for integration tests: `WslSim` makes a private simulator
// home in a temporary folder, points QUILL_WSLSIM_HOME and QUILL_WSL_REGISTRY
// at it, puts the built wsl.exe first on PATH (so a Request for Program
// "wsl.exe" runs the simulator), and deletes everything again when it goes
// away. Between the two, a test adds distributions, reads their files from
// the host side and flips fault switches.
//
// It is not a mock: on Linux wsl.exe really runs programs inside busybox
// roots and really writes archives and VHDX files. Every switch is documented
// in docs/testing.md.
//
// On Windows (tests under wine) the registrations go to a key of their own
// under HKEY_CURRENT_USER\Software\QuillWslTests, named by
// QUILL_WSL_REGISTRY_KEY and removed afterwards, so parallel test processes
// never meet. The Windows stand-in runs nothing inside a distribution: a test
// scripts the answers (`answer`) and reads back what ran (`runs`).
//
// Use:
//   #include "support/wslsim_fixture.h"
//   class ClientTest : public quill::test::WslSimTest {};
//   TEST_F(ClientTest, ListsSeed) { sim.seed(); ... Program "wsl.exe" ... }
// and link quill_wslsim_fixture (which also makes the test wait for wsl.exe
// and wslsim to be built).
//
// Failures of the fixture itself are reported with ADD_FAILURE and leave the
// returned values empty, so a broken simulator shows up as a failed test.
//
// Feeding standard input to a wsl.exe that exits early must not kill the
// test, so the first WslSim sets SIGPIPE to be ignored for the process.
//
// THREAD-SAFETY: construct and destroy on the test's main thread, with no
// other thread running (they change the process environment); at most one
// WslSim exists at a time. Every other member may be called from any thread,
// also while wsl.exe processes run: the simulator serialises its own state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quill::wslsim {
class Home;
}  // namespace quill::wslsim

namespace quill::test {

// One distribution as the simulator records it.
struct SimDistro {
  std::string name;
  std::string id;        // registry GUID, "{...}" in lower case
  std::string basePath;  // registry BasePath; WSL 2 keeps ext4.vhdx there
  std::string root;      // host folder holding its file system ("/" inside)
  std::string state;     // "running", "stopped", "installing", "converting", "uninstalling"
  std::string user;      // default user ("root" when it has none)
  int version = 2;
  bool isDefault = false;
  uint64_t diskBytes = 0;  // virtual size of ext4.vhdx (WSL 2)
};

// What `add` creates. Designated initialisers read well:
//   sim.add({.name = "Ubuntu", .state = "running", .makeDefault = true});
struct NewSimDistro {
  std::string name;
  int version = 2;
  std::string state = "stopped";
  bool makeDefault = false;    // the first distribution is the default anyway
  std::string user = "quill";  // "root" for a distribution without a user of its own
  std::string os;              // flavor: "Ubuntu-24.04", "Debian", "Alpine", ...; empty = from name
  std::string basePath;        // empty = a folder inside the simulator home
  uint64_t diskBytes = 0;      // 0 = 1 TiB
  // How BasePath is registered: "" plain, "long" (the "\\?\" form),
  // "expand" ("%QUILL_WSLSIM_HOME%\...", expandable) or "expand:VAR".
  std::string baseForm;
};

// A registry subkey without a distribution, as an install cut off midway
// leaves it; only the values given are written.
struct SimHalfInstalled {
  std::optional<std::string> name;      // DistributionName
  std::optional<std::string> basePath;  // BasePath
  std::optional<int> state;             // State: 1 installed, 3 installing, ...
};

// A forced behaviour of wsl.exe; see docs/testing.md ("Fault switches").
struct SimFault {
  std::string command;      // "--list", "--list --running", "--export", "--exec", "--help", ...
  std::string distro;       // only commands aimed at this distribution
  std::optional<int> exit;  // forced exit status (without `run`: nothing else happens)
  std::string out;          // printed on standard output (in wsl.exe's encoding)
  std::string err;          // printed on standard error
  int delayMs = 0;          // sleep first (a killed wsl.exe then does nothing)
  std::string encoding;     // "utf8", "utf8-bom", "utf16", "utf16-bom"; empty = as WSL_UTF8 says
  bool run = false;         // still perform the command, then apply exit and texts
  int times = 0;            // fires this many times, then disappears; 0 = until cleared
  // A classified failure printed after `err`: "access-denied", "not-enabled"
  // or "no-virtualization", its code in the form errorCodes() chose.
  std::string error;

  // `command` failing with exit status 1 and the text wsl.exe prints for an
  // access denial (E_ACCESSDENIED, 0x80070005), a disabled WSL feature
  // (0x8007019e) or missing virtualisation (0x80370102).
  static SimFault accessDenied(std::string command);
  static SimFault notEnabled(std::string command);
  static SimFault noVirtualization(std::string command);
};

// A scripted answer of the Windows stand-in for runs inside a distribution;
// see docs/testing.md ("Scripted answers").
struct SimAnswer {
  std::string command;     // glob over the command line's words joined by spaces
  std::string distro;      // only runs in this distribution
  std::string user;        // only runs as this user
  std::string out;         // standard output
  std::string err;         // standard error
  int exit = 0;            // exit status
  bool echoInput = false;  // standard input follows `out`
  int times = 0;           // answers this many times, then disappears; 0 = until cleared
};

// One run inside a distribution as the Windows stand-in recorded it.
struct SimRunRecord {
  std::string distro;
  std::string user;
  std::string command;  // words joined by single spaces
  std::string input;    // standard input: its first 64 KiB, invalid UTF-8 replaced
  bool answered = false;
};

// Raw result of running wsl.exe.
struct SimRun {
  std::string out;  // standard output bytes
  std::string err;  // standard error bytes
  int exitCode = -1;
};

class WslSim {
 public:
  WslSim();
  ~WslSim();
  WslSim(const WslSim&) = delete;
  WslSim& operator=(const WslSim&) = delete;

  // The folder holding the built wsl.exe and wslsim (first on PATH while a
  // WslSim exists).
  static std::filesystem::path binDir();
  static std::filesystem::path wslExe() { return binDir() / "wsl.exe"; }

  // Empty when wsl.exe can run programs inside distributions on this
  // machine; otherwise why not, in one line (asked once per process). Tests
  // that run programs skip with it: QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS().
  static const std::string& whyProgramsCannotRun();

  const std::filesystem::path& home() const { return home_; }
#ifdef _WIN32
  // The HKEY_CURRENT_USER subkey holding this simulator's registrations.
  const std::string& registryKey() const { return registry_; }
#else
  std::filesystem::path registryFile() const { return registry_; }
#endif

  // Distributions.
  // The sample set: Ubuntu-24.04 (default, running, 2), Debian (stopped, 2),
  // FedoraLinux-42 (running, 2), Alpine (stopped, 1); default user "quill".
  void seed() const;
  SimDistro add(const NewSimDistro& wanted) const;
  void remove(std::string_view name) const;
  // Adds a half-installed registry subkey; returns its GUID.
  std::string halfInstalled(const SimHalfInstalled& key) const;
  std::vector<SimDistro> list() const;
  std::optional<SimDistro> find(std::string_view name) const;
  // Like find, but a missing distribution fails the test.
  SimDistro get(std::string_view name) const;
  // The host folder that is "/" inside the distribution.
  std::filesystem::path root(std::string_view name) const;
  void setState(std::string_view name, std::string_view state) const;
  void setDefault(std::string_view name) const;
  void setUser(std::string_view name, std::string_view user) const;

  // Files inside a distribution, read and written from the host side
  // (`path` is absolute inside the distribution, e.g. "/etc/wsl.conf").
  std::string readFile(std::string_view name, std::string_view path) const;
  void writeFile(std::string_view name, std::string_view path, std::string_view content) const;
  bool exists(std::string_view name, std::string_view path) const;

  // Fault switches.
  void fault(const SimFault& f) const;
  void clearFaults(std::string_view command = {}) const;
  // Error codes as newer ("symbolic": E_ACCESSDENIED), older ("hex":
  // 0x80070005) builds print them, or "both"; "" as each usually reads.
  void errorCodes(std::string_view form) const;
  // State words and the headers of --list --verbose and --list --online in
  // a language: "en", "zh" (运行中 / 已停止 / ...), "de" (Wird ausgeführt /
  // Beendet / ..., header NAME / ANZEIGENAME), "fr" (En cours d'exécution /
  // Arrêté / ..., headers NOM / ÉTAT / VERSION and NOM / NOM CONVIVIAL).
  void locale(std::string_view key) const;
  void chineseListing(bool on = true) const { locale(on ? "zh" : "en"); }
  // The word --list --verbose prints for one state, spaces allowed ("" gives
  // back the locale's word).
  void stateWord(std::string_view state, std::string_view word) const;
  // Replaces the header of --list --online ("" gives back the locale's).
  void onlineHeader(std::string_view header) const;
  // Options left out of --help (and refused when used), or the short help
  // that names fewer than two options. helpOptions({}) restores the full text.
  void helpOptions(std::vector<std::string> dropped, bool shortText = false) const;
  void removeSha256sum(std::string_view name) const;
  void restoreSha256sum(std::string_view name) const;
  // A stopped distribution takes `ms` to start (0: at once); a wsl.exe
  // killed meanwhile leaves it stopped.
  void bootDelay(int ms) const;
  // WSL 2 distributions stop by themselves `ms` after their last program
  // ends (0: never). Checked whenever wsl.exe or the fixture reads the state;
  // advanceClock moves time on without waiting.
  void idleStop(int ms) const;
  void advanceClock(int64_t ms) const;
  // Clears every switch above (answers too).
  void resetSwitches() const;

  // Scripted answers and the runs the Windows stand-in saw, oldest first.
  void answer(const SimAnswer& a) const;
  void clearAnswers(std::string_view command = {}) const;
  std::vector<SimRunRecord> runs() const;

  // Blocks until `done` holds, checking it whenever the home's files change
  // (state.json is rewritten on every change). Fails the test when it does
  // not hold within the guard time.
  void waitForState(const std::function<bool()>& done) const;

  // Runs wsl.exe with `args` and `input` on standard input; `utf8` sets
  // WSL_UTF8=1 as the process runner does, false leaves it out (UTF-16 output).
  SimRun wsl(const std::vector<std::string>& args, std::string_view input = {},
             bool utf8 = true) const;

 private:
  // The Home of the simulator library for this fixture.
  wslsim::Home simHome() const;

  TempDir dir_;  // the home; removed after env_ restored the environment
  std::filesystem::path home_ = dir_.path();
  std::string registry_;  // file (POSIX) or HKEY_CURRENT_USER subkey (Windows), UTF-8
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// Skips the current test when the simulator cannot run programs here (a
// non-root user in a chroot, or user namespaces refused by the kernel).
#define QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS()                                            \
  if (const std::string& quill_sim_why_ = ::quill::test::WslSim::whyProgramsCannotRun(); \
      !quill_sim_why_.empty())                                                           \
  GTEST_SKIP() << quill_sim_why_

// A test fixture that owns a fresh WslSim per test.
class WslSimTest : public ::testing::Test {
 protected:
  WslSim sim;
};

}  // namespace quill::test
