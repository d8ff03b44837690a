// Validation of single actions and of a library, and scope matching.
#include "actions/action.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::actions {
namespace {

// Passes every check. Each case below copies it and changes only the field under test.
Action valid() {
  return Action{.ID = "disk", .Name = "Disk usage", .Command = "df -h /", .Scope = "all"};
}

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

struct ValidateCase {
  const char* label;
  Action action;
  const char* want;  // nullptr: valid
};

// Each row breaks one rule; several break an earlier and a later rule at once
// to pin the order of the checks.
std::vector<ValidateCase> validateCases() {
  // Returns a fresh copy of valid() with the given mutation applied, so rows never share state.
  auto with = [](auto change) {
    Action a = valid();
    change(a);
    return a;
  };
  const std::string threeByte = "界";  // U+754C, three bytes in UTF-8
  return {
      {"valid", valid(), nullptr},
      {"blank id", with([](Action& a) { a.ID = " \t"; }), "动作 id 与名称不能为空"},
      {"blank name beats missing command", with([](Action& a) {
         // A lone "\n" counts as blank, and because the command is empty too, the expected message
         // shows that the name check runs first.
         a.Name = "\n";
         a.Command = "";
       }),
       "动作 id 与名称不能为空"},
      {"ideographic space is blank", with([](Action& a) { a.Name = "\u3000"; }),
       "动作 id 与名称不能为空"},
      {"an overlong encoding of a space is not blank", with([](Action& a) { a.Name = "\xC0\xA0"; }),
       nullptr},
      {"id of 128 bytes", with([](Action& a) { a.ID = std::string(128, 'x'); }), nullptr},
      {"id of 129 ASCII bytes", with([](Action& a) { a.ID = std::string(129, 'x'); }),
       "动作 id 或名称过长"},
      {"id of 43 three-byte characters (129 bytes)",
       with([&](Action& a) { a.ID = repeat(threeByte, 43); }), "动作 id 或名称过长"},
      {"id of 42 three-byte characters (126 bytes)",
       with([&](Action& a) { a.ID = repeat(threeByte, 42); }), nullptr},
      {"name of 256 bytes", with([](Action& a) { a.Name = std::string(256, 'n'); }), nullptr},
      {"name of 257 bytes counted untrimmed",
       with([](Action& a) { a.Name = "n" + std::string(256, ' '); }), "动作 id 或名称过长"},
      {"too long beats blank command", with([](Action& a) {
         // 129 bytes is one past the 128-byte ID limit pinned by the neighbouring rows.
         a.ID = std::string(129, 'x');
         a.Command = " ";
       }),
       "动作 id 或名称过长"},
      {"blank command", with([](Action& a) { a.Command = " \r\n"; }), "命令不能为空"},
      {"NUL in command", with([](Action& a) { a.Command = std::string("ls\0 -l", 6); }),
       "命令不能包含 NUL"},
      {"NUL beats bad scope", with([](Action& a) {
         // The length argument keeps the NUL byte; a plain literal would stop at it and give "ls".
         a.Command = std::string("ls\0", 3);
         a.Scope = "any";
       }),
       "命令不能包含 NUL"},
      {"scope compared exactly", with([](Action& a) { a.Scope = "All"; }),
       "scope 只能是 all、specific 或 pattern"},
      {"empty scope", with([](Action& a) { a.Scope = ""; }),
       "scope 只能是 all、specific 或 pattern"},
      {"blank pattern", with([](Action& a) {
         // Two spaces count as blank, so the blank check fires before the pattern would be
         // compiled.
         a.Scope = "pattern";
         a.Pattern = "  ";
       }),
       "pattern 范围需要非空正则"},
      {"pattern untu", with([](Action& a) {
         // An unanchored fragment is valid; Match later searches for it anywhere in the name.
         a.Scope = "pattern";
         a.Pattern = "untu";
       }),
       nullptr},
      {"specific without names", with([](Action& a) { a.Scope = "specific"; }),
       "specific 范围需至少一个发行版"},
      {"specific with 256 names", with([](Action& a) {
         // 256 identical names pass, so repeats inside Distros are not refused, and 256 is the
         // largest count allowed.
         a.Scope = "specific";
         a.Distros.assign(256, "Ubuntu");
       }),
       nullptr},
      {"specific with 257 names", with([](Action& a) {
         a.Scope = "specific";
         a.Distros.assign(257, "Ubuntu");
       }),
       "specific 范围的发行版过多"},
      {"specific with a blank entry", with([](Action& a) {
         // An entry of only white space makes the list invalid even when a good entry comes before
         // it.
         a.Scope = "specific";
         a.Distros = {"Ubuntu", " "};
       }),
       "specific 范围含无效发行版名称"},
      {"specific name with a line feed", with([](Action& a) {
         a.Scope = "specific";
         a.Distros = {"Ubu\nntu"};
       }),
       "specific 范围含无效发行版名称"},
      {"specific name with CR", with([](Action& a) {
         a.Scope = "specific";
         a.Distros = {"U\r"};
       }),
       "specific 范围含无效发行版名称"},
      {"specific name with NUL", with([](Action& a) {
         a.Scope = "specific";
         // The length argument keeps the NUL; a plain literal would give just "U".
         a.Distros = {std::string("U\0", 2)};
       }),
       "specific 范围含无效发行版名称"},
      {"fields of other scopes are not checked", with([](Action& a) {
         // The scope stays "all", so an uncompilable pattern and a blank entry are both ignored.
         a.Pattern = "(";
         a.Distros = {" "};
       }),
       nullptr},
      {"scope problem beats sudo", with([](Action& a) {
         // RunInTerminal is still false here, so the scope message proves that the scope checks
         // run before the sudo rule.
         a.Scope = "specific";
         a.RequiresSudo = true;
       }),
       "specific 范围需至少一个发行版"},
      {"sudo without terminal", with([](Action& a) { a.RequiresSudo = true; }),
       "需要 sudo 的动作必须勾选“在终端运行”，密码只在终端交互"},
      {"sudo in a terminal", with([](Action& a) {
         a.RequiresSudo = true;
         a.RunInTerminal = true;
       }),
       nullptr},
  };
}

// A valid row must return success. An invalid row must carry exactly the listed message and the
// InvalidArgument kind.
TEST(ActionValidate, ChecksInOrderWithTheirMessages) {
  for (const auto& c : validateCases()) {
    auto st = c.action.Validate();
    if (c.want == nullptr) {
      EXPECT_TRUE(st) << c.label << ": " << st.error().message();
    } else {
      ASSERT_FALSE(st) << c.label;
      EXPECT_EQ(st.error().message(), c.want) << c.label;
      EXPECT_TRUE(st.error().is(ErrorKind::InvalidArgument)) << c.label;
    }
  }
}

// Only the prefix, and that some text follows it, is pinned; the compiler's own wording is not.
TEST(ActionValidate, InvalidPatternCarriesTheCompilerMessage) {
  Action a = valid();
  a.Scope = "pattern";
  a.Pattern = "(unclosed";
  auto st = a.Validate();
  ASSERT_FALSE(st);
  const std::string& msg = st.error().message();
  EXPECT_TRUE(msg.starts_with("正则无效: ")) << msg;
  EXPECT_GT(msg.size(), std::string("正则无效: ").size()) << msg;
}

TEST(ActionValidateAll, LimitsCountAndRefusesDuplicateIDs) {
  std::vector<Action> list;
  // 1000 actions with the distinct IDs a0 to a999 reach the limit exactly. The next push adds a
  // 1001st action whose ID "disk" is new, so only the count can be refused.
  for (int i = 0; i < 1000; ++i) {
    Action a = valid();
    a.ID = quill::format("a%d", i);
    list.push_back(a);
  }
  EXPECT_TRUE(ValidateAll(list));
  list.push_back(valid());
  EXPECT_EQ(ValidateAll(list).error().message(), "动作数量超过上限 1000");

  // An empty library is valid.
  EXPECT_TRUE(ValidateAll({}));
  Action again = valid();
  again.Name = "Another name";
  // A different name does not help: duplicates are found by ID, and the message names the ID.
  EXPECT_EQ(ValidateAll({valid(), again}).error().message(), "重复的动作 id: disk");
  // IDs compare exactly.
  again.ID = "Disk";
  EXPECT_TRUE(ValidateAll({valid(), again}));
}

TEST(ActionValidateAll, FirstFailureInListOrderNamesTheAction) {
  Action broken = valid();
  broken.ID = "other";
  broken.Name = "Broken one";
  broken.Command = "";
  // The duplicate comes after the broken action, so the broken one is reported.
  auto st = ValidateAll({valid(), broken, valid()});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "Broken one: 命令不能为空");
  EXPECT_TRUE(st.error().is(ErrorKind::InvalidArgument));

  // An action that repeats an ID and is itself invalid reports its own failure.
  broken.ID = "disk";
  EXPECT_EQ(ValidateAll({valid(), broken}).error().message(), "Broken one: 命令不能为空");
}

TEST(ActionMatch, ByScopeOnTheNameOnly) {
  // The ID contains "untu" and "1111", so the pattern rows can show that only Name is searched.
  const wsl::Distro ubuntu{.Name = "Ubuntu", .ID = "{1111-untu}"};
  struct Case {
    const char* label;
    std::string scope;
    std::vector<std::string> distros;
    std::string pattern;
    bool want;
  };
  const Case cases[] = {
      {"all", "all", {}, "", true},
      {"specific exact", "specific", {"Debian", "Ubuntu"}, "", true},
      {"specific is case-sensitive", "specific", {"ubuntu"}, "", false},
      {"specific entries are not trimmed", "specific", {" Ubuntu"}, "", false},
      {"specific ignores the pattern", "specific", {"Debian"}, "Ubuntu", false},
      {"pattern searches anywhere", "pattern", {}, "untu", true},
      {"pattern honours anchors", "pattern", {}, "^untu", false},
      {"pattern anchored at both ends", "pattern", {}, "^Ub.*u$", true},
      {"pattern ignores the names", "pattern", {"Ubuntu"}, "Debian", false},
      {"pattern never tests the ID", "pattern", {}, "1111", false},
      {"invalid pattern matches nothing", "pattern", {}, "(", false},
      {"unknown scope matches nothing", "All", {"Ubuntu"}, "Ubuntu", false},
  };
  for (const auto& c : cases) {
    Action a = valid();
    a.Scope = c.scope;
    a.Distros = c.distros;
    a.Pattern = c.pattern;
    // Match gives false rather than an error for an invalid pattern or an unknown scope, as the
    // last two rows show.
    EXPECT_EQ(Match(a, ubuntu), c.want) << c.label;
  }
}

}  // namespace
}  // namespace quill::actions
