/*
 * Tests the reader of a registry export: posix::parseRegistryFile turns bracketed subkey headers
 * and Key=Value lines into Registration records, and Registrations() reads the file named by
 * QUILL_WSL_REGISTRY through the same parser. The parser tests feed text directly and check record
 * order, values kept as written, skipped incomplete subkeys, plain and (expand) base paths, and
 * failure of the whole read on a malformed line. The fixture clears the variable before and after
 * each test, so each result depends only on the file the test points it at.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "platform/posix/registry_file.h"
#include "support/temp_dir.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

// Values are split at the first '=' only, so the first BasePath keeps its own '=' and loses only
// the trailing CR; the second keeps its surrounding spaces, and Version is read but goes into no
// field.
constexpr std::string_view TwoRecords =
    "[{0a1b2c3d-0000-4000-8000-000000000001}]\n"
    "DistributionName=Ubuntu\n"
    "BasePath=/srv/wsl/Ubuntu=main\r\n"
    "\n"
    "[{0a1b2c3d-0000-4000-8000-000000000002}]\n"
    "Version=2\n"
    "BasePath= /srv/wsl/debian \n"
    "DistributionName=Debian\n";

// What TwoRecords must give, in file order: name, subkey with its braces, base path.
const std::vector<Registration> TwoRegistrations = {
    {"Ubuntu", "{0a1b2c3d-0000-4000-8000-000000000001}", "/srv/wsl/Ubuntu=main"},
    {"Debian", "{0a1b2c3d-0000-4000-8000-000000000002}", " /srv/wsl/debian "},
};

TEST(RegistryFileTest, ReadsRecordsInFileOrderWithValuesAsWritten) {
  EXPECT_EQ(posix::parseRegistryFile(TwoRecords).value(), TwoRegistrations);
  // Empty text, and text of nothing but blank or whitespace lines, give an empty list rather than
  // an error.
  EXPECT_TRUE(posix::parseRegistryFile("").value().empty());
  EXPECT_TRUE(posix::parseRegistryFile("\n  \n").value().empty());
}

TEST(RegistryFileTest, SubkeysCaughtMidInstallAreLeftOut) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Each case is a subkey that must be skipped: a name or path missing or empty, or a state of 3
  // or 0; the last case writes the key as "state", so key names match whatever their case.
  const Case cases[] = {
      {"no BasePath yet", "[{new}]\nDistributionName=Fresh\n"},
      {"no name yet", "[{new}]\nBasePath=/srv/wsl/fresh\n"},
      {"nothing yet", "[{new}]\nVersion=2\n"},
      {"only the subkey", "[{new}]\n"},
      {"empty values", "[{new}]\nDistributionName=\nBasePath=\n"},
      {"still installing", "[{new}]\nDistributionName=Fresh\nBasePath=/srv/wsl/fresh\nState=3\n"},
      // Cut off while re-installing under a known name: it must not take
      // over that distribution's record.
      {"stale namesake", "[{new}]\nDistributionName=Debian\nBasePath=/stale\nstate=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // find("\n[") ends the first record, so the case lands between the two good subkeys and must
    // not take lines from either neighbour.
    std::string text = std::string(TwoRecords.substr(0, TwoRecords.find("\n[") + 1)) + c.text +
                       std::string(TwoRecords.substr(TwoRecords.find("\n[") + 1));
    EXPECT_EQ(posix::parseRegistryFile(text).value(), TwoRegistrations);
    // Listed after the others too (with duplicate names the later one wins).
    std::string late = c.text;
    // Renames the subkey (5 is the length of "{new}") so the appended copy is a distinct subkey
    // after the second good record.
    late.replace(late.find("{new}"), 5, "{late}");
    EXPECT_EQ(posix::parseRegistryFile(text + late).value(), TwoRegistrations);
  }
}

TEST(RegistryFileTest, BasePathsComePlainAndExpanded) {
  constexpr std::string_view text =
      "[{a}]\n"
      "DistributionName=Long\n"
      "BasePath=\\\\?\\/srv/wsl/long\n"
      "State=1\n"
      "[{b}]\n"
      "DistributionName=Expanded\n"
      "BasePath(expand)=%WSLROOT%/expanded%UNSET%\n"
      "[{c}]\n"
      "DistributionName=%WSLROOT%\n"
      "BasePath=%WSLROOT%/as-written\n"
      "[{d}]\n"
      "DistributionName=Both\n"
      "basepath(expand)=\\\\?\\%WSLROOT%/both\n";
  // Only WSLROOT resolves; every other name counts as unset and stays as written.
  auto lookup = [](std::string_view name) -> std::optional<std::string> {
    if (name == "WSLROOT") return std::string("/srv/wsl");
    return std::nullopt;
  };
  EXPECT_EQ(posix::parseRegistryFile(text, lookup).value(),
            (std::vector<Registration>{
                {"Long", "{a}", "/srv/wsl/long"},
                {"Expanded", "{b}", "/srv/wsl/expanded%UNSET%"},
                {"%WSLROOT%", "{c}", "%WSLROOT%/as-written"},
                {"Both", "{d}", "/srv/wsl/both"},
            }));
  // Without a lookup nothing is set.
  EXPECT_EQ(posix::parseRegistryFile(text).value()[1].Path, "%WSLROOT%/expanded%UNSET%");
}

TEST(RegistryFileTest, MalformedLinesFailTheWholeRead) {
  struct Case {
    const char* name;
    std::string text;
    std::string mentions;
  };
  const Case cases[] = {
      {"value before any subkey", "DistributionName=x\n[{a}]\n", "line 1"},
      {"line that is neither", "[{a}]\nDistributionName=x\nBasePath=/p\ngarbage\n", "line 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = posix::parseRegistryFile(c.text);
    // The read fails as a whole instead of returning the records parsed before the bad line.
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is(ErrorKind::InvalidArgument));
    EXPECT_NE(got.error().message().find(c.mentions), std::string::npos) << got.error().message();
  }
}

// Registrations() reads QUILL_WSL_REGISTRY from the process environment, so SetUp and TearDown
// clear it to keep one test's value out of the next.
class RegistrationsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("QUILL_WSL_REGISTRY"); }
  void TearDown() override { ::unsetenv("QUILL_WSL_REGISTRY"); }
  void point(const fs::path& file) { ::setenv("QUILL_WSL_REGISTRY", file.c_str(), 1); }
  test::TempDir dir_;
};

TEST_F(RegistrationsTest, NoVariableOrNoFileMeansNothingRegistered) {
  // An unset variable, an empty one and a path to a missing file all give an empty list, not an
  // error.
  EXPECT_TRUE(Registrations().value().empty());
  ::setenv("QUILL_WSL_REGISTRY", "", 1);
  EXPECT_TRUE(Registrations().value().empty());
  point(dir_ / "absent.reg");
  EXPECT_TRUE(Registrations().value().empty());
}

TEST_F(RegistrationsTest, ReadsTheNamedFileAndReportsOtherFailures) {
  point(dir_ / "lxss.reg");
  // Each step rewrites the same file, and the next Registrations() call sees the new content.
  ASSERT_TRUE(core::writeFileAtomic(dir_ / "lxss.reg", TwoRecords));
  EXPECT_EQ(Registrations().value(), TwoRegistrations);

  // Expandable values take this process's environment.
  ::setenv("QUILL_REGISTRY_TEST_ROOT", "/srv/from-env", 1);
  // Registrations() looks variables up in the process environment, so %QUILL_REGISTRY_TEST_ROOT%
  // becomes the value set just before.
  ASSERT_TRUE(core::writeFileAtomic(dir_ / "lxss.reg",
                                    "[{e}]\nDistributionName=E\n"
                                    "BasePath(expand)=%QUILL_REGISTRY_TEST_ROOT%/e\n"));
  EXPECT_EQ(Registrations().value(), (std::vector<Registration>{{"E", "{e}", "/srv/from-env/e"}}));
  ::unsetenv("QUILL_REGISTRY_TEST_ROOT");

  ASSERT_TRUE(core::writeFileAtomic(dir_ / "lxss.reg", "garbage\n"));
  // A parse failure comes through as InvalidArgument, unlike a missing file, which gives an empty
  // list.
  EXPECT_TRUE(Registrations().error().is(ErrorKind::InvalidArgument));

  point(dir_.path());  // a folder cannot be read as the file
  // Only the failure is checked; the kind of error for a folder is not pinned down.
  EXPECT_FALSE(Registrations());
}

}  // namespace
}  // namespace quill::platform
