// The wslsim admin command, driven the way scripts and developers use it.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "core/format.h"
#include "sim_test_util.h"
#include "support/wslsim_fixture.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  std::string out;
  // Stays -1 if popen fails or the child does not exit normally.
  int exitCode = -1;
};

// Runs wslsim with arguments that need no quoting beyond single quotes.
CliRun wslsim(const std::vector<std::string>& args) {
  // The command runs through /bin/sh, with each argument wrapped in single quotes. Standard error
  // is discarded, so only standard output is captured.
  std::string cmd = quill::format("'%s'", (WslSim::binDir() / "wslsim").string());
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>/dev/null";
  CliRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = ::pclose(p);
  // WEXITSTATUS only has meaning after a normal exit, so a death by signal maps to -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Uses the WslSim fixture unchanged. Tests reach the admin command through wslsim() and the
// fixture through sim.
class CliTest : public WslSimTest {};

// One walk in which each step depends on the state the previous one left: seed, add, lookups, a
// fault, a scripted answer, localised text, then reset.
TEST_F(CliTest, AddsInspectsSwitchesAndResets) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  ASSERT_EQ(wslsim({"seed"}).exitCode, 0);
  EXPECT_NE(wslsim({"seed"}).exitCode, 0) << "seeding twice would mix two sample sets";

  auto added = wslsim(
      {"add", "Extra", "--version", "1", "--state", "running", "--user", "root", "--os", "Alpine"});
  ASSERT_EQ(added.exitCode, 0);
  SimDistro extra = sim.get("Extra");
  // add prints the new distribution's id and nothing else.
  EXPECT_EQ(added.out, extra.id + "\n");
  EXPECT_EQ(extra.version, 1);
  EXPECT_EQ(extra.state, "running");
  EXPECT_EQ(sim.wsl({"-d", "Extra", "--exec", "sh", "-c", "whoami; grep ^ID= /etc/os-release"}).out,
            "root\nID=alpine\n");
  EXPECT_EQ(wslsim({"path", "Extra"}).out, extra.root + "\n");
  // The lookup ignores the letter case of the name.
  EXPECT_EQ(wslsim({"guid", "extra"}).out, extra.id + "\n");
  auto listed = lines(wslsim({"list"}).out);
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(words(listed[1])[0], "Ubuntu-24.04");
  // The fifth column of the Ubuntu-24.04 row holds the default marker.
  EXPECT_EQ(words(listed[1])[4], "*");

  // A one-shot fault: the first --list fails with exit 1 and E_ACCESSDENIED, and the second
  // succeeds because --times 1 is used up.
  ASSERT_EQ(wslsim({"fault", "--list", "--error", "access-denied", "--times", "1"}).exitCode, 0);
  EXPECT_NE(wslsim({"switches"}).out.find("\"times\": 1"), std::string::npos);
  auto denied = sim.wsl({"--list", "--quiet"});
  EXPECT_EQ(denied.exitCode, 1);
  EXPECT_NE(denied.err.find("E_ACCESSDENIED"), std::string::npos);
  EXPECT_EQ(sim.wsl({"--list", "--quiet"}).exitCode, 0);

  // The answer is stored in the switches, but on Linux programs really run, so runs stays empty.
  ASSERT_EQ(wslsim({"answer", "uname *", "--distro", "Extra", "--stdout", "6.6\n", "--times", "2"})
                .exitCode,
            0);
  EXPECT_NE(wslsim({"switches"}).out.find("\"command\": \"uname *\""), std::string::npos);
  EXPECT_EQ(wslsim({"runs"}).out, "[]\n") << "Linux runs programs for real and records none";

  // Under locale de the running state is localised, and state-word overrides the word for stopped.
  // The later zh locale and the dropped --resize help entry are both undone by reset-switches.
  ASSERT_EQ(wslsim({"locale", "de"}).exitCode, 0);
  ASSERT_EQ(wslsim({"state-word", "stopped", "Seit langem beendet"}).exitCode, 0);
  std::string german = sim.wsl({"--list", "--verbose"}).out;
  EXPECT_NE(german.find("  Wird ausgeführt  "), std::string::npos) << german;
  EXPECT_NE(german.find("  Seit langem beendet  "), std::string::npos) << german;
  ASSERT_EQ(wslsim({"locale", "zh"}).exitCode, 0);
  ASSERT_EQ(wslsim({"help-text", "--drop", "--resize"}).exitCode, 0);
  EXPECT_EQ(sim.wsl({"--help"}).out.find("--resize"), std::string::npos);
  ASSERT_EQ(wslsim({"reset-switches"}).exitCode, 0);
  EXPECT_NE(sim.wsl({"--help"}).out.find("--resize"), std::string::npos);
  EXPECT_NE(sim.wsl({"--list", "--verbose"}).out.find("Running"), std::string::npos);

  // reset removes every distribution, its root, the registry entries and the answers.
  ASSERT_EQ(wslsim({"reset"}).exitCode, 0);
  EXPECT_TRUE(sim.list().empty());
  EXPECT_TRUE(fs::is_empty(sim.home() / "roots"));
  EXPECT_TRUE(readRegistry(sim).empty());
  EXPECT_EQ(wslsim({"switches"}).out.find("answers"), std::string::npos);
}

TEST_F(CliTest, RefusesUnknownCommandsAndFlags) {
  // Unknown commands, missing arguments and bad values all fail. None of them, including the add
  // with an unknown state, creates a distribution.
  for (auto args : std::vector<std::vector<std::string>>{{"frobnicate"},
                                                         {"add"},
                                                         {"add", "X", "--state", "dancing"},
                                                         {"fault", "--list", "--exit"},
                                                         {"fault", "--list", "--error", "gremlins"},
                                                         {"sha256sum", "Nope", "maybe"},
                                                         {"locale", "xx"},
                                                         {"answer"},
                                                         {"answer", "x", "--exit", "no"}}) {
    EXPECT_NE(wslsim(args).exitCode, 0) << args[0];
  }
  EXPECT_TRUE(sim.list().empty());
}

TEST_F(CliTest, EnvPointsAShellAtThisHome) {
  std::string env = wslsim({"env"}).out;
  // env prints export lines for the home, the registry file and a PATH that starts with the bin
  // folder.
  EXPECT_NE(env.find("export QUILL_WSLSIM_HOME='" + sim.home().string() + "'"), std::string::npos);
  EXPECT_NE(env.find("export QUILL_WSL_REGISTRY='" + sim.registryFile().string() + "'"),
            std::string::npos);
  EXPECT_NE(env.find("export PATH='" + WslSim::binDir().string() + "':"), std::string::npos);
}

}  // namespace
}  // namespace quill::test
