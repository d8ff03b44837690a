/*
 * Tests the parsers for wsl.exe listing text. Names splits quiet lists, ParseVerbose reads the
 * verbose table on its own or with a list of known names, and ParseOnline reads the installable
 * list. Each case feeds literal output and fixes which rows come back, how names and states are
 * cut from a row, and which lines are dropped.
 */
#include "wsl/parse.h"

#include <gtest/gtest.h>

namespace quill::wsl {
namespace {

TEST(Names, TrimsLinesDropsBlanksAndStrayBoms) {
  // The Debian line carries a UTF-8 byte order mark and spaces, and both are trimmed. The blank
  // and whitespace-only lines produce no entries, and the inner space of "Arch Linux" is kept.
  EXPECT_EQ(Names("Ubuntu\r\n\xEF\xBB\xBF Debian \r\n\r\n  \nArch Linux\n"),
            (std::vector<std::string>{"Ubuntu", "Debian", "Arch Linux"}));
  // Input with only CRs, spaces and newlines gives an empty list, not empty names.
  EXPECT_TRUE(Names("\r\n \n\n").empty());
}

TEST(ParseVerbose, Rows) {
  // Without names each row splits on white space: the last two tokens are state and version, a
  // leading '*' marks the default, and the remaining tokens form the name. The header, the
  // version-3 row, the nameless '*' row and the blank line give no rows.
  const char* table =
      "  NAME                   STATE           VERSION\r\n"
      "*   Ubuntu     Running     2\r\n"
      "  My   Distro            Stopped         1\r\n"
      "  Fedora                 Installing      2\r\n"
      "  Future                 Stopped         3\r\n"
      "*                        Stopped         2\r\n"  // a marker without a name
      "\r\n"
      "  中文                   运行中           2\r\n"
      "  Alpine                 正在运行         1\r\n"
      "  Arch                   已停止           2\r\n"
      "  Kali                   RUNNING          2\r\n";
  auto rows = ParseVerbose(table);
  // Rows keep input order; "Installing" becomes Transition, and the upper-case "RUNNING" and the
  // Chinese state words still map to Running or Stopped.
  std::vector<Distro> want = {
      {.Name = "Ubuntu", .State = State::Running, .Version = 2, .Default = true},
      // Runs of spaces inside a name collapse to one.
      {.Name = "My Distro", .State = State::Stopped, .Version = 1},
      {.Name = "Fedora", .State = State::Transition, .Version = 2},
      {.Name = "中文", .State = State::Running, .Version = 2},
      {.Name = "Alpine", .State = State::Running, .Version = 1},
      {.Name = "Arch", .State = State::Stopped, .Version = 2},
      {.Name = "Kali", .State = State::Running, .Version = 2},
  };
  EXPECT_EQ(rows, want);
}

// Translated listings: the quiet names split each row, so a state of
// several words stays out of the name and a name keeps its inner spaces.
TEST(ParseVerbose, KnownNamesSplitTranslatedRows) {
  // "Ubuntu" is a prefix of "Ubuntu 22.04", "My  Distro" has a double space, and "*star" begins
  // with the default marker, so each one checks how a known name is matched against the row.
  const std::vector<std::string> names = {"Ubuntu", "Ubuntu 22.04", "My  Distro", "*star",
                                          "Fresh",  "中文",         "Arch"};
  struct Case {
    const char* line;
    Distro want;
  };
  // "Ubuntu 22.04" wins over the shorter "Ubuntu". "*star" is the default only when a separate '*'
  // comes before it, and "*Arch" with no gap still counts as marker plus name. An unknown state
  // word gives Unknown rather than dropping the row.
  const Case cases[] = {
      {"* Ubuntu 22.04    Wird ausgeführt       2\r",
       {.Name = "Ubuntu 22.04", .State = State::Unknown, .Version = 2, .Default = true}},
      {"  Ubuntu          Beendet               1",
       {.Name = "Ubuntu", .State = State::Unknown, .Version = 1}},
      {"  My  Distro      En cours d'exécution  2",
       {.Name = "My  Distro", .State = State::Unknown, .Version = 2}},
      {"  *star           Stopped               2",
       {.Name = "*star", .State = State::Stopped, .Version = 2}},
      {"* *star           Running               2",
       {.Name = "*star", .State = State::Running, .Version = 2, .Default = true}},
      {"  Fresh           Installing            2",
       {.Name = "Fresh", .State = State::Transition, .Version = 2}},
      {"  中文            正在卸载              1",
       {.Name = "中文", .State = State::Transition, .Version = 1}},
      {"*Arch  已停止  2",
       {.Name = "Arch", .State = State::Stopped, .Version = 2, .Default = true}},
      // Not among the names: split on white space, as without names.
      {"  Other           Wird ausgeführt       2",
       {.Name = "Other Wird", .State = State::Unknown, .Version = 2}},
  };
  // ASSERT stops the case before rows[0] is read from an empty result.
  for (const auto& c : cases) {
    auto rows = ParseVerbose(c.line, names);
    ASSERT_EQ(rows.size(), 1u) << c.line;
    EXPECT_EQ(rows[0], c.want) << c.line;
  }
  // The header, the row with version 3, the row with no state column and the empty line each give
  // no rows.
  for (const char* skipped : {"  NAME            STATUS                VERSION",
                              "  Ubuntu          Beendet               3", "  Ubuntu  2", ""}) {
    EXPECT_TRUE(ParseVerbose(skipped, names).empty()) << skipped;
  }
}

TEST(ParseVerbose, StateWords) {
  // Running and Stopped come from English words in any case or the listed Chinese words, and
  // Transition covers the listed install, convert and uninstall words. Other words, German or
  // Japanese included, give Unknown.
  const std::pair<const char*, State> cases[] = {
      {"Running", State::Running},          {"运行中", State::Running},
      {"正在运行", State::Running},         {"STOPPED", State::Stopped},
      {"已停止", State::Stopped},           {"Installing", State::Transition},
      {"converting", State::Transition},    {"Uninstalling", State::Transition},
      {"正在安装", State::Transition},      {"正在转换", State::Transition},
      {"正在卸载", State::Transition},      {"Beendet", State::Unknown},
      {"Wird installiert", State::Unknown}, {"実行中", State::Unknown},
  };
  // Because "Name" is known, a state of two words such as "Wird installiert" stays whole instead
  // of spilling into the name.
  const std::vector<std::string> names = {"Name"};
  for (const auto& [word, want] : cases) {
    auto rows = ParseVerbose(std::string("  Name  ") + word + "  2\n", names);
    ASSERT_EQ(rows.size(), 1u) << word;
    EXPECT_EQ(rows[0].State, want) << word;
  }
}

// The preamble lines, including one with double spaces, come before the header and are skipped.
// The tab-separated kali line and the single-column "lonely" line give no entries.
TEST(ParseOnline, EntriesFollowTheHeader) {
  const char* table =
      "The following is a list of valid distributions that can be installed.\r\n"
      "Install using 'wsl.exe --install <Distro>'.\r\n"
      "Lines  with  double  spaces  above  the  header  are  ignored\r\n"
      "\r\n"
      "NAME                            FRIENDLY NAME\r\n"
      "Ubuntu                          Ubuntu\r\n"
      "Debian                          Debian GNU/Linux\r\n"
      "kali-linux\tKali Linux Rolling\r\n"
      "openSUSE-Tumbleweed             openSUSE  Tumbleweed\r\n"
      "lonely\r\n";
  std::vector<Online> want = {
      {"Ubuntu", "Ubuntu"},
      {"Debian", "Debian GNU/Linux"},
      // The second column keeps its own inner gaps: only the first splits.
      {"openSUSE-Tumbleweed", "openSUSE  Tumbleweed"},
  };
  EXPECT_EQ(ParseOnline(table), want);
}

// The header is matched in lower case and needs no preamble.
TEST(ParseOnline, HeaderInAnyCaseWithoutPreamble) {
  EXPECT_EQ(ParseOnline("name  friendly\nUbuntu  Ubuntu 24.04\n"),
            (std::vector<Online>{{"Ubuntu", "Ubuntu 24.04"}}));
}

// A header in another language is the first two-column line after the
// explanatory block, whose own double spaces do not count.
TEST(ParseOnline, TranslatedHeaderFoundByItsShape) {
  const char* french =
      "Voici la liste des distributions valides qui peuvent être installées.\r\n"
      "Installez  avec  'wsl.exe --install <Distro>'.\r\n"
      "\r\n"
      "NOM                             NOM CONVIVIAL\r\n"
      "Ubuntu                          Ubuntu\r\n"
      "Debian                          Debian GNU/Linux\r\n";
  EXPECT_EQ(ParseOnline(french),
            (std::vector<Online>{{"Ubuntu", "Ubuntu"}, {"Debian", "Debian GNU/Linux"}}));
  // Without an explanatory block the first two-column line is the header.
  EXPECT_EQ(ParseOnline("\n名称                 友好名称\nUbuntu          Ubuntu\n"),
            (std::vector<Online>{{"Ubuntu", "Ubuntu"}}));
  // A lone two-column line is taken as the header, so no entries follow it.
  EXPECT_TRUE(ParseOnline("Ubuntu          Ubuntu\n").empty());
  // The only two-column line becomes the header and nothing follows it, so the result is empty.
  EXPECT_TRUE(ParseOnline("Keine  Verbindung\n\n").empty());
}

}  // namespace
}  // namespace quill::wsl
