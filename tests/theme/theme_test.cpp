/*
 * Checks theme lookup by stored value. Resolve maps a value plus the system's dark flag to a
 * built-in Theme, and normalizeThemeValue and isThemeValue vet stored values. themeOptions,
 * themeValues and themeIndex must share one order: system, light, dark, then the classics.
 * isValidTheme must accept every built-in.
 */
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <string>

#include "printers.h"

namespace quill::theme {
namespace {

TEST(Resolve, ColourModesAndIdentifiers) {
  struct Case {
    std::string_view value;
    bool systemDark;
    std::string_view wantID;
  };
  const Case cases[] = {
      {"dark", false, "dark"},
      {"dark", true, "dark"},
      {"light", true, "light"},
      {"light", false, "light"},
      {"system", true, "dark"},
      {"system", false, "light"},
      {"", true, "dark"},
      {"", false, "light"},
      {"nord", false, "nord"},
      {"dracula", true, "dracula"},
      {"tokyo-night", false, "tokyo-night"},
      // Unknown values, including other spellings, fall back to the dark base.
      {"solarized", false, "dark"},
      {"Nord", false, "dark"},
      {"System", false, "dark"},
      {" light", false, "dark"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resolve(c.value, c.systemDark).ID, c.wantID)
        << '"' << c.value << "\" dark=" << c.systemDark;
  }
  EXPECT_EQ(Resolve("system", true).Name, "Kite Dark");
  EXPECT_EQ(Resolve("system", false).Name, "Kite Light");
  // A classic resolves to the table entry itself, compared as a whole Theme; printers.h makes a
  // failure print its ID.
  EXPECT_EQ(Resolve("gruvbox-dark", false), Themes[3]);
}

TEST(ThemeValues, AcceptedValuesStayOthersBecomeDark) {
  for (std::string_view v : themeValues) {
    EXPECT_TRUE(isThemeValue(v)) << v;
    EXPECT_EQ(normalizeThemeValue(v), v);
  }
  // Matching is exact: a case change, a trailing space or newline, or an unknown name is refused.
  for (std::string_view v : {"", "DARK", "Light", "kite", "nord ", "one_dark_pro", "dark\n"}) {
    EXPECT_FALSE(isThemeValue(v)) << '"' << v << '"';
    EXPECT_EQ(normalizeThemeValue(v), "dark") << '"' << v << '"';
  }
  // The normalised value does not refer to the caller's buffer.
  std::string owned = "nord";
  std::string_view normal = normalizeThemeValue(owned);
  // "xxxx" has the same length as "nord", so a view still pointing into owned would now read
  // "xxxx".
  owned.assign("xxxx");
  EXPECT_EQ(normal, "nord");
}

TEST(ThemeOptions, ModesThenClassicsInOrder) {
  const auto options = themeOptions();
  // Three modes plus one entry per classic, which ties Themes to six entries.
  ASSERT_EQ(options.size(), 9u);
  EXPECT_EQ(options[0].ID, "system");
  EXPECT_EQ(options[1].ID, "light");
  EXPECT_EQ(options[1].Name, "Kite Light");
  EXPECT_EQ(options[2].ID, "dark");
  EXPECT_EQ(options[2].Name, "Kite Dark");
  for (std::size_t i = 0; i < Themes.size(); ++i) {
    EXPECT_EQ(options[3 + i].ID, Classic[i]);
    EXPECT_EQ(options[3 + i].Name, Themes[i].Name);
    EXPECT_EQ(Themes[i].ID, Classic[i]);
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    // themeIndex inverts the option list, and themeValues lists the same IDs in order, so a
    // selector index and a stored value map back and forth.
    EXPECT_EQ(themeIndex(options[i].ID), i);
    EXPECT_EQ(themeValues[i], options[i].ID);
  }
}

TEST(ThemeOptions, IndexOfUnknownIsZero) {
  // Classic indices are offset by the three modes: nord is Themes[2], so index 5.
  EXPECT_EQ(themeIndex("nord"), 5u);
  EXPECT_EQ(themeIndex("dracula"), 8u);
  EXPECT_EQ(themeIndex("unknown"), 0u);
  EXPECT_EQ(themeIndex(""), 0u);
}

TEST(ThemeTable, BuiltInsAreValidAndOnlyBasesLackBorders) {
  EXPECT_TRUE(isValidTheme(Dark));
  EXPECT_TRUE(isValidTheme(Light));
  EXPECT_TRUE(Dark.Border.empty());
  EXPECT_TRUE(Light.Border.empty());
  for (const Theme& t : Themes) {
    EXPECT_TRUE(isValidTheme(t)) << t.ID;
    EXPECT_FALSE(t.Border.empty()) << t.ID;
    EXPECT_EQ(t.Appearance, "dark") << t.ID;
  }
}

TEST(ThemeTable, ValidityNeedsEveryColourButBorder) {
  Theme t = Themes[0];
  t.Border = "";
  EXPECT_TRUE(isValidTheme(t));
  // An empty Border passes, but a present one must parse, and five digits do not.
  t.Border = "#3e445";
  EXPECT_FALSE(isValidTheme(t));
  t = Themes[0];
  t.Danger = "";
  EXPECT_FALSE(isValidTheme(t));
  t = Themes[0];
  // Only hex text counts; a colour name is rejected.
  t.Page = "red";
  EXPECT_FALSE(isValidTheme(t));
}

}  // namespace
}  // namespace quill::theme
