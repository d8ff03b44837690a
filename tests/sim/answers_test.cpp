// Choosing the Windows stand-in's scripted answer for a run: the pattern
// language and which of several matching answers wins.
#include "wslsim/answers.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

using wslsim::Answer;
using wslsim::globMatch;

// globMatch matches the whole text, not a substring. * spans any run, including an empty one or
// newlines, ? matches any one character including a newline, and brackets are literal.
TEST(SimAnswersTest, GlobMatchesWholeCommandLines) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  const Case cases[] = {
      {"id -u", "id -u", true},
      {"id -u", "id -un", false},
      {"id -u*", "id -un", true},
      {"*", "", true},
      {"", "", true},
      {"", "x", false},
      {"sh -c *cat*", "sh -c id -un; cat", true},
      {"sh -c *cat*", "sh -c id -un", false},
      {"*/proc/meminfo*__DISK__*", "sh -c cat /proc/meminfo; printf '\\n__DISK__\\n'; df", true},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "a-c-b", false},
      {"?", "\n", true},
      {"line *end", "line one\nline two end", true},
      {"**x", "yyx", true},
      {"[abc]", "[abc]", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(globMatch(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(SimAnswersTest, MoreFiltersWinThenTheLatest) {
  wslsim::Switches w;
  // pickAnswer prefers the match with the most filters set (distro, user). Among equally specific
  // matches the last entry wins, so the trailing "who*" beats the first "whoami" for an unfiltered
  // run.
  w.answers = {
      {.command = "whoami", .out = "anyone\n"},
      {.command = "whoami", .user = "root", .out = "root\n"},
      {.command = "whoami", .distro = "Debian", .out = "debian\n"},
      {.command = "whoami", .distro = "Debian", .user = "root", .out = "debian root\n"},
      {.command = "who*", .out = "later\n"},
  };
  auto out = [&](std::string_view distro, std::string_view user, std::string_view command) {
    auto i = wslsim::pickAnswer(w, distro, user, command);
    // pickAnswer yields an index into w.answers, or nothing when no entry matches.
    return i ? w.answers[*i].out : std::string("(none)");
  };
  EXPECT_EQ(out("Ubuntu", "quill", "whoami"), "later\n") << "equal filters: the latest wins";
  EXPECT_EQ(out("Ubuntu", "root", "whoami"), "root\n");
  EXPECT_EQ(out("debian", "quill", "whoami"), "debian\n") << "names ignore letter case";
  EXPECT_EQ(out("Debian", "root", "whoami"), "debian root\n");
  // No command pattern matches "id", so the distro and user filters alone select nothing.
  EXPECT_EQ(out("Debian", "quill", "id"), "(none)");
}

}  // namespace
}  // namespace quill::test
