/*
 * Checks the entry's command-line parser against the conventions of Go's flag package: one or two
 * leading dashes, a value given as name=value or as the next argument, boolean spellings as Go
 * accepts them, and parsing that stops at the first non-flag or after "--". parseCommandLine
 * returns either the flags plus the remaining arguments, or an exit status with output. Help gives
 * status 0 and errors give 2, and each failure's output is Go's message followed by the usage
 * text.
 */
#include "entry/command_line.h"

#include <gtest/gtest.h>

namespace quill::entry {
namespace {

using Args = std::vector<std::string>;

// Flags are listed alphabetically, a flag that takes a value names its type, and each description
// sits on its own indented line that starts with a tab.
TEST(CommandLineTest, UsageListsFlagsSortedInGoFormat) {
  EXPECT_EQ(usageText(),
            "Usage of quill-wsl:\n"
            "  -data-dir string\n"
            "    \t指定独立应用数据目录\n"
            "  -demo\n"
            "    \t使用模拟数据预览界面，不访问真实 WSL\n");
}

TEST(CommandLineTest, AcceptedForms) {
  struct Case {
    Args args;
    bool demo;
    std::string dataDir;
    Args rest;
  };
  // The last setting wins (-demo, then -demo=0), and a flag that takes a value uses the next
  // argument even if it looks like a flag. The first non-flag, such as "file" or a lone "-", ends
  // parsing and the rest is kept verbatim, while "--" itself is consumed.
  const Case cases[] = {
      {{}, false, "", {}},
      {{"-demo"}, true, "", {}},
      {{"--demo"}, true, "", {}},
      {{"-demo=false"}, false, "", {}},
      {{"--demo=T"}, true, "", {}},
      {{"-demo", "-demo=0"}, false, "", {}},
      {{"-demo=FALSE"}, false, "", {}},
      {{"-demo=True"}, true, "", {}},
      {{"-data-dir", "x"}, false, "x", {}},
      {{"-data-dir=x"}, false, "x", {}},
      {{"--data-dir=x"}, false, "x", {}},
      {{"--data-dir", "a=b"}, false, "a=b", {}},
      {{"-data-dir="}, false, "", {}},
      {{"-data-dir", "-demo"}, false, "-demo", {}},
      {{"-demo", "-data-dir", "d"}, true, "d", {}},
      {{"-demo", "file", "-data-dir", "x"}, true, "", {"file", "-data-dir", "x"}},
      {{"--", "-demo"}, false, "", {"-demo"}},
      {{"-", "-demo"}, false, "", {"-", "-demo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParsedCommandLine got = parseCommandLine(c.args);
    ASSERT_TRUE(got.flags.has_value()) << got.errorOutput;
    EXPECT_EQ(got.flags->Demo, c.demo);
    EXPECT_EQ(got.flags->DataDir, c.dataDir);
    EXPECT_EQ(got.flags->Rest, c.rest);
  }
}

TEST(CommandLineTest, ErrorsAndHelpEndTheProgram) {
  struct Case {
    Args args;
    int status;
    std::string message;  // before the usage listing; empty for help
  };
  // -h wins even when given a value and when it comes after other flags. Names are case-sensitive,
  // the first unknown flag is reported before any later ones are read, and an empty or unknown
  // boolean spelling is a parse error.
  const Case cases[] = {
      {{"-h"}, 0, ""},
      {{"-help"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"-demo", "-h=1"}, 0, ""},
      {{"-x"}, 2, "flag provided but not defined: -x\n"},
      {{"--nope=1", "-demo"}, 2, "flag provided but not defined: -nope\n"},
      {{"-Demo"}, 2, "flag provided but not defined: -Demo\n"},
      {{"-demo=yes"}, 2, "invalid boolean value \"yes\" for -demo: parse error\n"},
      {{"-demo="}, 2, "invalid boolean value \"\" for -demo: parse error\n"},
      {{"-data-dir"}, 2, "flag needs an argument: -data-dir\n"},
      {{"---demo"}, 2, "bad flag syntax: ---demo\n"},
      {{"-=x"}, 2, "bad flag syntax: -=x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParsedCommandLine got = parseCommandLine(c.args);
    EXPECT_FALSE(got.flags.has_value());
    EXPECT_EQ(got.exitStatus, c.status);
    EXPECT_EQ(got.errorOutput, c.message + usageText());
  }
}

}  // namespace
}  // namespace quill::entry
