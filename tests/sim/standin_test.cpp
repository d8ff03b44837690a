// What only the Windows stand-in does: runs inside a distribution answered
// from scripts and recorded, and archives of its own plain tar.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "sim_test_util.h"
#include "support/wslsim_fixture.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

// Each test starts from the state sim.seed() sets up. The expectations below rely on it, such as
// Debian existing and Ubuntu-24.04 being the default.
class StandInTest : public WslSimTest {
 protected:
  void SetUp() override { sim.seed(); }
};

TEST_F(StandInTest, AnswersPassOutputInputAndStatusThrough) {
  sim.answer({.command = "sh -c cat; echo err >&2; exit 42",
              .err = "err\n",
              .exit = 42,
              .echoInput = true});
  // These are 19 bytes holding a NUL, a CR LF and a two-byte UTF-8 character. The explicit length
  // keeps the string from stopping at the NUL.
  std::string input("binary\0data\r\n\xC3\xBC end", 19);
  auto r = sim.wsl({"-d", "Debian", "--exec", "sh", "-c", "cat; echo err >&2; exit 42"}, input);
  EXPECT_EQ(r.exitCode, 42);
  EXPECT_EQ(r.out, input) << "bytes as they are, no line-ending or encoding change";
  EXPECT_EQ(r.err, "err\n");

  // Larger than any pipe buffer, both ways, and not text.
  std::string big(3 << 20, '\xff');
  // The 3 MiB of 0xFF above is not valid UTF-8 and must come back unchanged.
  sim.answer({.command = "cat", .echoInput = true});
  auto echoed = sim.wsl({"-d", "Debian", "--exec", "cat"}, big);
  EXPECT_EQ(echoed.out.size(), big.size());
  EXPECT_EQ(echoed.out, big);

  auto runs = sim.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].distro, "Debian");
  // No -u was given, so this is the user that runs default to in the seeded Debian.
  EXPECT_EQ(runs[0].user, "quill");
  EXPECT_EQ(runs[0].command, "sh -c cat; echo err >&2; exit 42");
  EXPECT_EQ(runs[0].input, input);
  EXPECT_TRUE(runs[0].answered);
  // A long input is recorded cut short, and what is not UTF-8 as U+FFFD.
  std::string kept;
  // The expected record is 64 << 10 = 65536 replacement characters of 3 bytes each, 196608 bytes
  // for the 3 MiB input.
  for (int i = 0; i < (64 << 10); ++i) kept += "\xEF\xBF\xBD";
  EXPECT_EQ(runs[1].input, kept);
}

TEST_F(StandInTest, AnswersFollowTheSelectedDistributionAndUser) {
  sim.answer({.command = "whoami", .user = "quill", .out = "quill\n"});
  // Answers are keyed by user and by distribution, so the same command gives different output
  // depending on -u or -d.
  sim.answer({.command = "whoami", .user = "root", .out = "root\n"});
  sim.answer({.command = "cat /etc/which", .distro = "Debian", .out = "debian\n"});
  sim.answer({.command = "cat /etc/which", .distro = "Ubuntu-24.04", .out = "ubuntu\n"});

  EXPECT_EQ(sim.wsl({"-d", "Debian", "--exec", "whoami"}).out, "quill\n");
  EXPECT_EQ(sim.wsl({"-d", "Debian", "-u", "root", "--exec", "whoami"}).out, "root\n");
  std::string id = sim.get("Debian").id;
  EXPECT_EQ(sim.wsl({"--distribution-id", id, "--exec", "cat", "/etc/which"}).out, "debian\n");
  // The lower-case name and the -- separator still select Debian.
  EXPECT_EQ(sim.wsl({"-d", "debian", "--", "cat", "/etc/which"}).out, "debian\n");
  // With no distribution named, the run goes to the default, which must be Ubuntu-24.04 for this
  // answer to match.
  EXPECT_EQ(sim.wsl({"cat", "/etc/which"}).out, "ubuntu\n") << "the default distribution";
  EXPECT_EQ(sim.get("Debian").state, "running") << "a run starts a stopped distribution";
}

TEST_F(StandInTest, OneOffAnswersAndUnscriptedRunsFailClearly) {
  sim.answer({.command = "true"});
  // This answer is added later with times = 1. It is used first and then consumed, leaving the
  // earlier one.
  sim.answer({.command = "true", .exit = 1, .times = 1});
  EXPECT_EQ(sim.wsl({"-d", "Debian", "--exec", "true"}).exitCode, 1) << "the one-off lies on top";
  EXPECT_EQ(sim.wsl({"-d", "Debian", "--exec", "true"}).exitCode, 0);

  auto unscripted = sim.wsl({"-d", "Debian", "--exec", "uname", "-r"});
  // An unscripted command exits 1 with a message naming the distribution, user and command. The
  // run is still recorded, with answered false.
  EXPECT_EQ(unscripted.exitCode, 1);
  EXPECT_NE(unscripted.err.find("no scripted answer for this command in Debian as quill: uname -r"),
            std::string::npos)
      << unscripted.err;
  EXPECT_FALSE(sim.runs().back().answered);

  sim.clearAnswers("true");
  // clearAnswers removes the remaining answer for true, so true is unscripted again and exits 1.
  EXPECT_EQ(sim.wsl({"-d", "Debian", "--exec", "true"}).exitCode, 1);
}

TEST_F(StandInTest, PlainTarRoundTripsThroughFilesAndStreams) {
  sim.writeFile("Debian", "/srv/data/a file", "one\n");
  sim.writeFile("Debian", "/srv/data/nested/b", std::string("two\0\xff", 5));
  fs::path scratch = sim.home() / "scratch";
  fs::create_directories(scratch);
  fs::path archive = scratch / "debian.tar";
  auto exported = sim.wsl({"--export", "Debian", archive.string()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  // Offset 257 of the first 512-byte header holds the ustar magic, so the export is plain tar.
  EXPECT_EQ(core::readFile(archive).value_or("").substr(257, 5), "ustar");

  auto imported = sim.wsl({"--import", "Copy", (scratch / "copy").string(), archive.string()});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(sim.readFile("Copy", "/srv/data/a file"), "one\n");
  EXPECT_EQ(sim.readFile("Copy", "/srv/data/nested/b"), std::string("two\0\xff", 5));
  // An imported distribution runs as root, unlike seeded Debian's quill.
  EXPECT_EQ(sim.get("Copy").user, "root");
  EXPECT_TRUE(vhdxVirtualSize(scratch / "copy" / "ext4.vhdx").has_value());

  // A file name of - sends the archive to standard output; for --import it reads the archive from
  // standard input.
  auto piped = sim.wsl({"--export", "Debian", "-"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  auto back = sim.wsl({"--import", "Piped", (scratch / "piped").string(), "-"}, piped.out);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(sim.readFile("Piped", "/srv/data/a file"), "one\n");
  // The six registrations are the seeded ones plus Copy and Piped, so the seed registers four.
  EXPECT_EQ(readRegistry(sim).size(), 6u);
}

TEST_F(StandInTest, CompressedFormatsAreRefusedByName) {
  fs::path scratch = sim.home() / "scratch";
  fs::create_directories(scratch);
  for (const char* format : {"tar.gz", "tar.xz"}) {
    auto r = sim.wsl({"--export", "Debian", (scratch / "x").string(), "--format", format});
    EXPECT_EQ(r.exitCode, 1) << format;
    EXPECT_NE(r.err.find("not supported by the Windows stand-in"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("E_NOTIMPL"), std::string::npos) << r.err;
  }
  ASSERT_TRUE(core::writeFileAtomic(scratch / "x.tar.gz",
                                    std::string("\x1f\x8b\x08\0", 4) + std::string(1024, '\0')));
  auto r = sim.wsl({"--import", "Gz", (scratch / "gz").string(), (scratch / "x.tar.gz").string()});
  EXPECT_NE(r.err.find("WSL_E_IMPORT_FAILED"), std::string::npos) << r.err;
  EXPECT_FALSE(sim.find("Gz"));
}

}  // namespace
}  // namespace quill::test
