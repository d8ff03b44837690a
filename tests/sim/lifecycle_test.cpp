// Commands that change distributions, and the registrations (file, or key on
// Windows) that must follow every change.
#include <algorithm>
#include <filesystem>

#include "sim_test_util.h"
#include "support/wslsim_fixture.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the commands that change the set of distributions; every test starts from the seeded
// set, and the helpers check the registrations against it after a change.
class LifecycleTest : public WslSimTest {
 protected:
  // Seeding runs before each test, and whoami is scripted for both users so that a run inside a
  // distribution prints the name of whichever user is its default.
  void SetUp() override {
    sim.seed();
    // The Windows stand-in runs nothing inside; Linux ignores the answers.
    sim.answer({.command = "whoami", .user = "quill", .out = "quill\n"});
    sim.answer({.command = "whoami", .user = "root", .out = "root\n"});
  }

  // The registrations must list exactly what the simulator holds: the file
  // in registration order; the registry in its own order of subkeys.
  void expectRegistryInStep() {
    // The expected records are built from the simulator's own list, in registration order, keeping
    // only id, name and base path.
    std::vector<RegistryRecord> want;
    for (const auto& d : sim.list()) want.push_back({d.id, d.name, d.basePath});
    std::vector<RegistryRecord> got = readRegistry(sim);
#ifdef _WIN32
    // Sorting both lists by id makes the comparison order-blind on Windows only; elsewhere a file
    // whose records are out of registration order fails.
    std::ranges::sort(want, {}, &RegistryRecord::id);
    std::ranges::sort(got, {}, &RegistryRecord::id);
#endif
    EXPECT_EQ(got, want);
  }

  // Returns the words of the first --list --verbose line that holds `name` as a whole word, or an
  // empty vector if none does. The default row keeps its "*" as the first word, for example {"*",
  // "Debian", "Stopped", "2"}.
  std::vector<std::string> verboseRow(std::string_view name) {
    for (const auto& line : crlfLines(sim.wsl({"--list", "--verbose"}).out)) {
      auto w = words(line);
      auto it = std::find(w.begin(), w.end(), name);
      if (it != w.end()) return w;
    }
    return {};
  }
};

TEST_F(LifecycleTest, SeedWritesTheRegistrationsFile) {
  expectRegistryInStep();
  auto records = readRegistry(sim);
  ASSERT_EQ(records.size(), 4u);
  for (const auto& r : records) {
    // A braced GUID is 36 characters plus two braces, so 38 in all.
    EXPECT_TRUE(r.id.size() == 38 && r.id.front() == '{' && r.id.back() == '}') << r.id;
    // The lambda lower-cases a copy, so equality holds only if the id was already stored in lower
    // case.
    EXPECT_EQ(r.id, [&] {
      std::string lower = r.id;
      for (char& c : lower) c = static_cast<char>(std::tolower(c));
      return lower;
    }());
  }
}

TEST_F(LifecycleTest, TerminateSetDefaultAndShutdown) {
  // Terminating the default distribution stops it but leaves its "*" mark where it was.
  ASSERT_EQ(sim.wsl({"--terminate", "Ubuntu-24.04"}).exitCode, 0);
  EXPECT_EQ(verboseRow("Ubuntu-24.04"),
            (std::vector<std::string>{"*", "Ubuntu-24.04", "Stopped", "2"}));

  ASSERT_EQ(sim.wsl({"--set-default", "Debian"}).exitCode, 0);
  EXPECT_EQ(verboseRow("Debian"), (std::vector<std::string>{"*", "Debian", "Stopped", "2"}));
  // The first word being the name shows that Ubuntu-24.04 lost its "*" to Debian.
  EXPECT_EQ(verboseRow("Ubuntu-24.04").front(), "Ubuntu-24.04");

  ASSERT_EQ(sim.wsl({"--shutdown"}).exitCode, 0);
  // With nothing running, the running listing succeeds and prints empty text rather than an error.
  EXPECT_EQ(sim.wsl({"--list", "--running", "--quiet"}).out, "");

  // Each command given an unknown name must fail and carry the not-found code in stderr.
  for (const char* cmd : {"--terminate", "--set-default", "--unregister"}) {
    auto r = sim.wsl({cmd, "Nope"});
    EXPECT_NE(r.exitCode, 0) << cmd;
    EXPECT_NE(r.err.find("Wsl/Service/WSL_E_DISTRO_NOT_FOUND"), std::string::npos) << cmd;
  }
}

// Time is moved on through the simulator's clock, so nothing waits; the
// margins leave the test seconds of real time between its steps.
TEST_F(LifecycleTest, IdleWsl2DistributionsStopByThemselves) {
  // Debian has to actually run /bin/true, so the test is skipped when the simulator cannot run
  // programs.
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  constexpr int kIdle = 600000;
  sim.answer({.command = "/bin/true"});
  // Alpine is put into the running state directly, without running anything, so it serves as the
  // control for the idle stop.
  sim.setState("Alpine", "running");  // WSL 1: not affected
  sim.idleStop(kIdle);
  // Running a program starts Debian, so all four distributions are listed as running before the
  // clock moves.
  ASSERT_EQ(sim.wsl({"-d", "Debian", "--exec", "/bin/true"}).exitCode, 0);
  const std::string all = "Ubuntu-24.04\r\nDebian\r\nFedoraLinux-42\r\nAlpine\r\n";
  EXPECT_EQ(sim.wsl({"--list", "--running", "--quiet"}).out, all);

  // 10000 short of the timeout (590000) nothing has stopped yet; the further 10000 reaches exactly
  // kIdle, and then every WSL 2 distribution stops.
  sim.advanceClock(kIdle - 10000);
  EXPECT_EQ(sim.wsl({"--list", "--running", "--quiet"}).out, all);
  sim.advanceClock(10000);
  EXPECT_EQ(sim.wsl({"--list", "--running", "--quiet"}).out, "Alpine\r\n");
  EXPECT_EQ(sim.get("Debian").state, "stopped");

  // A run starts it again; with the switch off it stays up.
  ASSERT_EQ(sim.wsl({"-d", "Debian", "--exec", "/bin/true"}).exitCode, 0);
  // Passing 0 turns the idle stop off, so even twice the timeout leaves Debian running.
  sim.idleStop(0);
  sim.advanceClock(kIdle * 2);
  EXPECT_EQ(sim.get("Debian").state, "running");
}

TEST_F(LifecycleTest, UnregisterRemovesStateRootDiskAndRegistration) {
  // The record is copied first because its root and base path are needed after the distribution is
  // gone.
  SimDistro ubuntu = sim.get("Ubuntu-24.04");
  ASSERT_TRUE(fs::exists(fs::path(ubuntu.basePath) / "ext4.vhdx"));
  ASSERT_EQ(sim.wsl({"--unregister", "Ubuntu-24.04"}).exitCode, 0);
  EXPECT_FALSE(sim.find("Ubuntu-24.04"));
  EXPECT_FALSE(fs::exists(ubuntu.root));
  EXPECT_FALSE(fs::exists(fs::path(ubuntu.basePath) / "ext4.vhdx"));
  expectRegistryInStep();
  EXPECT_TRUE(sim.get("Debian").isDefault) << "the first remaining one becomes the default";

  // Once the other three are unregistered none is left, so a plain listing fails and the
  // registration store is empty.
  for (const char* name : {"Debian", "FedoraLinux-42", "Alpine"}) {
    ASSERT_EQ(sim.wsl({"--unregister", name}).exitCode, 0);
  }
  EXPECT_NE(sim.wsl({"--list", "--quiet"}).exitCode, 0);
  EXPECT_TRUE(readRegistry(sim).empty());
}

TEST_F(LifecycleTest, InstallCreatesAFreshCatalogueDistribution) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  // --no-launch installs without starting, which is why the new distribution is expected to be
  // stopped.
  auto r = sim.wsl({"--install", "-d", "kali-linux", "--no-launch"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  SimDistro kali = sim.get("kali-linux");
  EXPECT_EQ(kali.state, "stopped");
  EXPECT_EQ(kali.version, 2);
  // The new disk's virtual size is 1 << 40 bytes, that is 1 TiB.
  EXPECT_EQ(vhdxVirtualSize(fs::path(kali.basePath) / "ext4.vhdx"), uint64_t{1} << 40);
  EXPECT_NE(sim.readFile("kali-linux", "/etc/os-release").find("ID=kali\n"), std::string::npos);
  // whoami answers quill, so a fresh install takes the quill user as its default.
  EXPECT_EQ(sim.wsl({"-d", "kali-linux", "--exec", "whoami"}).out, "quill\n");
  expectRegistryInStep();

  // A second install of the same name fails with "already exists", and a name outside the
  // catalogue fails without registering anything.
  auto again = sim.wsl({"--install", "-d", "kali-linux", "--no-launch"});
  EXPECT_NE(again.exitCode, 0);
  EXPECT_NE(again.err.find("already exists"), std::string::npos);
  auto unknown = sim.wsl({"--install", "-d", "NotInCatalogue", "--no-launch"});
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_FALSE(sim.find("NotInCatalogue"));
}

TEST_F(LifecycleTest, SetVersionConvertsAndKeepsTheDiskInStep) {
  SimDistro alpine = sim.get("Alpine");
  fs::path disk = fs::path(alpine.basePath) / "ext4.vhdx";
  // As a WSL 1 distribution, Alpine starts with no disk file; converting it to version 2 creates
  // one.
  ASSERT_FALSE(fs::exists(disk));
  ASSERT_EQ(sim.wsl({"--set-version", "Alpine", "2"}).exitCode, 0);
  // Alpine's row has no "*" because Ubuntu-24.04 stays the default.
  EXPECT_EQ(verboseRow("Alpine"), (std::vector<std::string>{"Alpine", "Stopped", "2"}));
  EXPECT_TRUE(vhdxVirtualSize(disk).has_value());

  // Asking for the version it already has is refused with an "already" message.
  auto same = sim.wsl({"--set-version", "Alpine", "2"});
  EXPECT_NE(same.exitCode, 0);
  EXPECT_NE(same.err.find("already"), std::string::npos);

  // Converting back to version 1 deletes the disk, and version 3 is refused outright.
  ASSERT_EQ(sim.wsl({"--set-version", "Alpine", "1"}).exitCode, 0);
  EXPECT_EQ(verboseRow("Alpine").back(), "1");
  EXPECT_FALSE(fs::exists(disk));
  EXPECT_NE(sim.wsl({"--set-version", "Alpine", "3"}).exitCode, 0);
}

TEST_F(LifecycleTest, ManageMovesTheDiskAndTheRegistrationFollows) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  SimDistro debian = sim.get("Debian");
  // The target is a nested path under the simulator's home.
  fs::path target = sim.home() / "elsewhere" / "deeper" / "Debian";
  auto r = sim.wsl({"--manage", "Debian", "--move", target.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(sim.get("Debian").basePath, target.string());
  EXPECT_TRUE(vhdxVirtualSize(target / "ext4.vhdx").has_value());
  // The old base folder itself is gone, not only the disk inside it.
  EXPECT_FALSE(fs::exists(debian.basePath));
  expectRegistryInStep();
  EXPECT_EQ(sim.wsl({"-d", "Debian", "--exec", "whoami"}).out, "quill\n") << "files stay usable";

  struct Refusal {
    const char* name;
    const char* code;
  };
  // Ubuntu-24.04 is running, so its move is refused with a sharing violation; Alpine is WSL 1 and
  // is refused because a move needs WSL 2.
  for (auto [name, code] : {Refusal{"Ubuntu-24.04", "ERROR_SHARING_VIOLATION"},
                            Refusal{"Alpine", "WSL_E_WSL2_NEEDED"}}) {
    auto refused = sim.wsl({"--manage", name, "--move", (sim.home() / "x").string()});
    EXPECT_NE(refused.exitCode, 0) << name;
    EXPECT_NE(refused.err.find(code), std::string::npos) << refused.err;
  }
}

TEST_F(LifecycleTest, ManageResizeRewritesTheVirtualSize) {
  SimDistro debian = sim.get("Debian");
  // Debian's seeded disk is 256 << 30 bytes. "300GB" is taken in units of 1 << 30, so it becomes
  // 300 << 30, both in the file and in diskBytes.
  ASSERT_EQ(vhdxVirtualSize(fs::path(debian.basePath) / "ext4.vhdx"), uint64_t{256} << 30);
  ASSERT_EQ(sim.wsl({"--manage", "Debian", "--resize", "300GB"}).exitCode, 0);
  EXPECT_EQ(vhdxVirtualSize(fs::path(debian.basePath) / "ext4.vhdx"), uint64_t{300} << 30);
  EXPECT_EQ(sim.get("Debian").diskBytes, uint64_t{300} << 30);

  EXPECT_NE(sim.wsl({"--manage", "Ubuntu-24.04", "--resize", "300GB"}).exitCode, 0)
      << "refused while running";
  // A fractional size such as 1.5GB is rejected.
  EXPECT_NE(sim.wsl({"--manage", "Debian", "--resize", "1.5GB"}).exitCode, 0);
}

TEST_F(LifecycleTest, ManageSetsTheDefaultUser) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  // Afterwards whoami returns root through the answer that SetUp scripted for that user.
  ASSERT_EQ(sim.wsl({"--manage", "Debian", "--set-default-user", "root"}).exitCode, 0);
  EXPECT_EQ(sim.wsl({"-d", "Debian", "--exec", "whoami"}).out, "root\n");
  // alice does not exist, so the change fails and root stays the default user.
  auto unknown = sim.wsl({"--manage", "Debian", "--set-default-user", "alice"});
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_EQ(sim.get("Debian").user, "root");
}

}  // namespace
}  // namespace quill::test
