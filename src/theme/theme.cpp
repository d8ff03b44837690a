/*
 * Turns the theme setting's value into a theme, checks that a theme's colours parse, and serves
 * the option list built at compile time from the three modes plus each classic identifier found in
 * Themes. Unknown values never fail: Resolve gives Dark and themeIndex gives position 0.
 */
#include "theme/theme.h"

#include <algorithm>

#include "theme/color.h"

namespace quill::theme {
namespace {

// One past the last position, so it can never equal a real index.
constexpr std::size_t kMissing = Themes.size();

// Position in `Themes`, or kMissing. An index rather than a pointer keeps
// this usable in constant expressions under the sanitizers too.
constexpr std::size_t classicPosition(std::string_view id) {
  for (std::size_t i = 0; i < Themes.size(); ++i)
    if (Themes[i].ID == id) return i;
  return kMissing;
}

constexpr std::size_t countListedClassics() {
  std::size_t n = 0;
  for (std::string_view id : Classic)
    if (classicPosition(id) != kMissing) ++n;
  return n;
}

// Built once at compile time, so the list costs nothing per frame.
constexpr auto buildOptions() {
  // Sized by that count, so a Classic identifier absent from Themes leaves no empty slot; the
  // three modes take slots 0 to 2.
  std::array<ThemeOption, 3 + countListedClassics()> options{{
      {ModeSystem, "System"},
      {ModeLight, Light.Name},
      {ModeDark, Dark.Name},
  }};
  std::size_t i = 3;
  for (std::string_view id : Classic) {
    const std::size_t at = classicPosition(id);
    if (at != kMissing) options[i++] = {Themes[at].ID, Themes[at].Name};
  }
  return options;
}

constexpr auto kOptions = buildOptions();

}  // namespace

Theme Resolve(std::string_view value, bool systemDark) {
  if (value == ModeDark) return Dark;
  if (value == ModeLight) return Light;
  if (value == ModeSystem || value.empty()) return systemDark ? Dark : Light;
  const std::size_t at = classicPosition(value);
  return at == kMissing ? Dark : Themes[at];
}

bool isValidTheme(const Theme& theme) {
  for (std::string_view colour :
       {theme.Page, theme.Sidebar, theme.Surface, theme.Raise, theme.Text, theme.Muted,
        theme.Accent, theme.Selection, theme.Success, theme.Warning, theme.Danger})
    if (!parseColor(colour)) return false;
  // An empty Border passes; the palette then derives its lines from Text.
  return theme.Border.empty() || parseColor(theme.Border).has_value();
}

std::span<const ThemeOption> themeOptions() { return kOptions; }

std::size_t themeIndex(std::string_view value) {
  auto it = std::ranges::find(kOptions, value, &ThemeOption::ID);
  return it == kOptions.end() ? 0 : static_cast<std::size_t>(it - kOptions.begin());
}

}  // namespace quill::theme
