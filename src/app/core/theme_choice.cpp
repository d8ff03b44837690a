// App's theme choice: applying the setting to the window and saving it as
// soon as it changes. The palette itself is recomputed by the views every
// frame (theme/tokens.h).
#include <string>

#include "app/core/app.h"
#include "theme/theme.h"

namespace quill::app {

void App::ApplyTheme() {
  if (ThemeApply) ThemeApply(theme::normalizeThemeValue(Settings.Theme));
}

void App::SetTheme(int position) {
  auto options = theme::themeOptions();
  if (position < 0 || static_cast<size_t>(position) >= options.size()) position = 0;
  SettingsPage.ThemeIdx = position;
  Settings.Theme = std::string(options[static_cast<size_t>(position)].ID);
  ApplyTheme();
  persistTheme();
}

void App::SetThemeID(std::string_view value) {
  std::string_view normalized = theme::normalizeThemeValue(value);
  Settings.Theme = std::string(normalized);
  SettingsPage.ThemeIdx = static_cast<int>(theme::themeIndex(normalized));
  ApplyTheme();
  persistTheme();
}

void App::persistTheme() {
  if (!Store) return;
  // The file gets the new theme and otherwise what it already holds: edits
  // in the settings window wait for their own save.
  ensureSettingsBaseline();
  settings::Settings copy = SettingsPage.Baseline;
  copy.Theme = std::string(theme::normalizeThemeValue(Settings.Theme));
  if (Status saved = Store->Save(copy); !saved) {
    SettingsPage.Err = saved.error().message();
  } else {
    SettingsPage.Err.clear();
  }
}

}  // namespace quill::app
