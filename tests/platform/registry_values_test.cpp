/*
 * Tests three helpers for stored registry values: plainBasePath takes the long-path prefix off a
 * base path, expandVariables replaces %NAME% with whatever a lookup gives, and
 * completeRegistration decides whether a name, a path and an optional state make a usable record.
 */
#include "platform/registry_values.h"

#include <gtest/gtest.h>

#include <map>

namespace quill::platform {
namespace {

TEST(RegistryValuesTest, BasePathsLoseTheLongPathPrefix) {
  struct Case {
    std::string_view stored, plain;
  };
  const Case cases[] = {
      {R"(\\?\C:\Users\x\AppData\Local\Packages\Ubuntu\LocalState)",
       R"(C:\Users\x\AppData\Local\Packages\Ubuntu\LocalState)"},
      {R"(\\?\UNC\server\share\wsl)", R"(\\server\share\wsl)"},
      {R"(\\?\unc\server\share)", R"(\\server\share)"},
      {R"(\\?\/srv/wsl/debian)", "/srv/wsl/debian"},
      {R"(C:\WSL\Ubuntu)", R"(C:\WSL\Ubuntu)"},
      {R"(\\server\share)", R"(\\server\share)"},
      {R"(\\.\C:\x)", R"(\\.\C:\x)"},
      {R"(\\?)", R"(\\?)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(plainBasePath(c.stored), c.plain) << c.stored;
}

TEST(RegistryValuesTest, ExpandsSetVariablesAndKeepsTheRestAsWindowsDoes) {
  // PCT holds a variable reference itself, to show what one expansion pass does with it.
  const std::map<std::string, std::string, std::less<>> vars = {
      {"LOCALAPPDATA", R"(C:\Users\测试\AppData\Local)"}, {"EMPTY", ""}, {"PCT", "%LOCALAPPDATA%"}};
  VariableLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    std::string_view text, expanded;
  };
  // An empty value removes its reference; an unset name keeps its percent signs, and in
  // %UNSET%LOCALAPPDATA% the second % already closed UNSET, so nothing more is expanded; a lone or
  // doubled % stays literal; %PCT% expands once to %LOCALAPPDATA% and no further.
  const Case cases[] = {
      {R"(%LOCALAPPDATA%\Packages\x)", R"(C:\Users\测试\AppData\Local\Packages\x)"},
      {"%EMPTY%/a%EMPTY%b", "/ab"},
      {"%UNSET%/x", "%UNSET%/x"},
      {"%UNSET%LOCALAPPDATA%", "%UNSET%LOCALAPPDATA%"},
      {"100%", "100%"},
      {"%%x", "%%x"},
      {"%PCT%", "%LOCALAPPDATA%"},
      {"no variables", "no variables"},
  };
  for (const Case& c : cases) EXPECT_EQ(expandVariables(c.text, lookup), c.expanded) << c.text;
}

// A record needs a non-empty name and path and a state that is absent or 1; states 0 and 3 are
// refused.
TEST(RegistryValuesTest, OnlyWholeInstalledSubkeysAreRegistrations) {
  EXPECT_TRUE(completeRegistration("Ubuntu", R"(C:\WSL)", std::nullopt));
  EXPECT_TRUE(completeRegistration("Ubuntu", R"(C:\WSL)", 1));
  EXPECT_FALSE(completeRegistration("Ubuntu", R"(C:\WSL)", 3));  // installing
  EXPECT_FALSE(completeRegistration("Ubuntu", R"(C:\WSL)", 0));
  EXPECT_FALSE(completeRegistration("", R"(C:\WSL)", 1));
  EXPECT_FALSE(completeRegistration("Ubuntu", "", 1));
}

}  // namespace
}  // namespace quill::platform
