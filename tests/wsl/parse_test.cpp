#include "wsl/parse.h"

#include <gtest/gtest.h>

namespace quill::wsl {
namespace {

TEST(Names, TrimsLinesDropsBlanksAndStrayBoms) {
  EXPECT_EQ(Names("Ubuntu\r\n\xEF\xBB\xBF Debian \r\n\r\n  \nArch Linux\n"),
            (std::vector<std::string>{"Ubuntu", "Debian", "Arch Linux"}));
  EXPECT_TRUE(Names("\r\n \n\n").empty());
}

TEST(ParseVerbose, Rows) {
  const char* table =
      "  NAME                   STATE           VERSION\r\n"
      "*   Ubuntu     Running     2\r\n"
      "  My   Distro            Stopped         1\r\n"
      "  Fedora                 Installing      2\r\n"
      "  Future                 Stopped         3\r\n"
      "\r\n"
      "  中文                   运行中           2\r\n"
      "  Alpine                 正在运行         1\r\n"
      "  Arch                   已停止           2\r\n"
      "  Kali                   RUNNING          2\r\n";
  auto rows = ParseVerbose(table);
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

TEST(ParseOnline, HeaderInAnyCaseWithoutPreamble) {
  EXPECT_EQ(ParseOnline("name  friendly\nUbuntu  Ubuntu 24.04\n"),
            (std::vector<Online>{{"Ubuntu", "Ubuntu 24.04"}}));
}

TEST(ParseOnline, TranslatedHeaderGivesNothing) {
  EXPECT_TRUE(ParseOnline("名称                 友好名称\nUbuntu          Ubuntu\n").empty());
  EXPECT_TRUE(ParseOnline("Ubuntu          Ubuntu\n").empty());
}

}  // namespace
}  // namespace quill::wsl
