// The built-in colour themes and the theme setting's values.
//
// A theme is twelve base colours ("#RRGGBB" text) plus its identifier, display
// name and light or dark appearance. The table is fixed data: two base themes
// (`Dark`, `Light`) and six classic ones (`Themes`, in display order). This
// header also owns the rules for the `theme` setting: which values are
// accepted, how any other value is normalised, how a value plus the system's
// appearance resolves to a theme, and the option list used to choose a theme
// by position. It does not derive the palette (see theme/tokens.h), touch any
// GUI toolkit, or read or save settings.
//
// THREAD-SAFETY: everything here is immutable data and pure functions; call
// from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace quill::theme {

// Colours are "#" plus six hex digits, opaque. `Border` may be empty, which
// makes the palette derive its lines from `Text` instead. The fields are views:
// the built-in themes point at static storage, so copies never dangle; a theme
// assembled from other strings must not outlive them.
struct Theme {
  std::string_view ID;
  std::string_view Name;
  std::string_view Appearance;  // "dark" or "light"
  std::string_view Page;        // window canvas
  std::string_view Sidebar;
  std::string_view Surface;  // cards and panels
  std::string_view Raise;    // raised or inset areas
  std::string_view Border;
  std::string_view Text;
  std::string_view Muted;  // secondary text
  std::string_view Accent;
  std::string_view Selection;  // text selection
  std::string_view Success;
  std::string_view Warning;
  std::string_view Danger;

  bool operator==(const Theme&) const = default;
};

// clang-format off
inline constexpr Theme Dark{
    "dark", "Kite Dark", "dark",
    "#08080A", "#0F0F12", "#161619", "#1D1D21", "",
    "#EDEDED", "#8A8A92", "#5A8CFF", "#16203B", "#3ECF8E", "#F5A524", "#FF6166"};

inline constexpr Theme Light{
    "light", "Kite Light", "light",
    "#EFEFEC", "#FBFBFA", "#FFFFFF", "#F4F4F2", "",
    "#1B1C20", "#6A6C74", "#3D6FFF", "#E6ECFF", "#2FAE74", "#D98A0B", "#E5484D"};

// The classic themes, in display order.
inline constexpr std::array<Theme, 6> Themes{{
    {"one-dark-pro", "One Dark Pro", "dark",
     "#282c34", "#21252b", "#2c313a", "#3a404d", "#3e4451",
     "#abb2bf", "#7f848e", "#61afef", "#3a404d", "#98c379", "#e5c07b", "#e06c75"},
    {"catppuccin-mocha", "Catppuccin Mocha", "dark",
     "#1e1e2e", "#181825", "#181825", "#313244", "#313244",
     "#cdd6f4", "#a6adc8", "#cba6f7", "#313244", "#a6e3a1", "#f9e2af", "#f38ba8"},
    {"nord", "Nord", "dark",
     "#2e3440", "#2e3440", "#3b4252", "#434c5e", "#434c5e",
     "#d8dee9", "#b9c7e4", "#88c0d0", "#3b4252", "#a7c290", "#ebcb8b", "#ff9fa6"},
    {"gruvbox-dark", "Gruvbox Dark", "dark",
     "#282828", "#1d2021", "#282828", "#3c3836", "#504945",
     "#ebdbb2", "#bdae93", "#ff8426", "#3c3836", "#b8bb26", "#fabd2f", "#ff816d"},
    {"tokyo-night", "Tokyo Night", "dark",
     "#1a1b26", "#16161e", "#1a1b26", "#292e42", "#363b54",
     "#c0caf5", "#8994c1", "#bb9af7", "#292e42", "#9ece6a", "#e0af68", "#f86663"},
    {"dracula", "Dracula", "dark",
     "#282a36", "#21222c", "#282a36", "#343746", "#44475a",
     "#f8f8f2", "#96a8dd", "#bd93f9", "#44475a", "#50fa7b", "#f1fa8c", "#ff5555"},
}};
// clang-format on

// Identifiers of the classic themes, in the order of `Themes`.
inline constexpr std::array<std::string_view, 6> Classic{
    "one-dark-pro", "catppuccin-mocha", "nord", "gruvbox-dark", "tokyo-night", "dracula"};

// Colour modes of the `theme` setting besides the classic identifiers.
inline constexpr std::string_view ModeSystem = "system";
inline constexpr std::string_view ModeLight = "light";
inline constexpr std::string_view ModeDark = "dark";

// Every accepted value of the `theme` setting, in option-list order. The
// settings store validates against this; comparison is exact and
// case-sensitive.
inline constexpr std::array<std::string_view, 9> themeValues{ModeSystem, ModeLight,  ModeDark,
                                                             Classic[0], Classic[1], Classic[2],
                                                             Classic[3], Classic[4], Classic[5]};

constexpr bool isThemeValue(std::string_view value) {
  for (std::string_view v : themeValues)
    if (v == value) return true;
  return false;
}

// An accepted value stays; anything else (empty included) becomes "dark".
// The result views static storage.
constexpr std::string_view normalizeThemeValue(std::string_view value) {
  for (std::string_view v : themeValues)
    if (v == value) return v;
  return ModeDark;
}

// The mode a theme's own appearance asks for; what the palette and the
// window's native appearance use for it.
constexpr bool isDarkAppearance(const Theme& theme) { return theme.Appearance == "dark"; }

// `dark` and `light` give the base themes, `system` and "" follow the system
// appearance, a classic identifier gives that theme, anything else `Dark`.
Theme Resolve(std::string_view value, bool systemDark);

// True when every colour but `Border` is "#RRGGBB" and `Border` is empty or
// "#RRGGBB". The built-in themes all are.
bool isValidTheme(const Theme& theme);

// One entry of the list a theme is chosen from by position.
struct ThemeOption {
  std::string_view ID;
  std::string_view Name;
};

// system, light, dark, then each identifier of `Classic` found in `Themes`.
// The modes are named "System", "Kite Light" and "Kite Dark"; views label
// them from the message catalogue instead.
std::span<const ThemeOption> themeOptions();

// Position of `value` in `themeOptions()`; 0 when it is not there.
std::size_t themeIndex(std::string_view value);

}  // namespace quill::theme
