// The settings window's controller: preference edits held in memory against
// a baseline and saved together, the language switch, theme choices (applied
// and saved at once) and opening and closing the window. The window itself
// is drawn by settings_view.cpp.
#include <charconv>
#include <string>
#include <string_view>

#include "app/core/app.h"
#include "core/strings.h"

namespace quill::app {

namespace {

// A decimal integer with an optional sign, surrounding blanks removed.
std::optional<int> parsePoll(std::string_view text) {
  std::string_view s = core::trimSpace(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

void App::ensureSettingsBaseline() {
  if (SettingsBaselineReady) return;
  SettingsBaseline = Settings;
  SettingsBaselinePoll = SettingsPoll;
  SettingsBaselineReady = true;
}

void App::OpenSettings() {
  ensureSettingsBaseline();
  SettingsOpen = true;
}

void App::CloseSettings() {
  SettingsOpen = false;
  SettingsQuery.clear();
}

bool App::settingsDirty() const {
  const settings::Settings& b = SettingsBaseline;
  return Settings.CloseToTray != b.CloseToTray || Settings.TerminalCommand != b.TerminalCommand ||
         Settings.IDEPath != b.IDEPath || Lang != b.Language || SettingsPoll != SettingsBaselinePoll;
}

void App::SetLanguage(int index) {
  LangIdx = index;
  Lang = index == 1 ? "en" : "zh";
  Settings.Language = Lang;
  invalidate();
}

void App::ChooseTheme(int position) {
  SetTheme(position);
  SettingsBaseline.Theme = Settings.Theme;
  invalidate();
}

void App::ChooseThemeID(std::string_view id) {
  SetThemeID(id);
  SettingsBaseline.Theme = Settings.Theme;
  invalidate();
}

void App::ResetSettingsEdits() {
  Settings.CloseToTray = SettingsBaseline.CloseToTray;
  Settings.TerminalCommand = SettingsBaseline.TerminalCommand;
  Settings.IDEPath = SettingsBaseline.IDEPath;
  SettingsPoll = SettingsBaselinePoll;
  const bool english = SettingsBaseline.Language == "en";
  LangIdx = english ? 1 : 0;
  Lang = english ? "en" : "zh";
  Settings.Language = Lang;
  SettingsErr.clear();
  invalidate();
}

void App::SaveSettingsEdits() {
  SaveSettings();
  if (SettingsErr.empty()) {
    SettingsBaseline = Settings;
    SettingsBaselinePoll = SettingsPoll;
  }
  invalidate();
}

void App::SaveSettings() {
  Settings.Language = Lang;
  std::optional<int> poll = parsePoll(SettingsPoll);
  if (!poll) {
    SettingsErr = t("settings.pollInvalid");
    return;
  }
  Settings.PollSeconds = *poll;
  if (Status valid = Settings.Validate(); !valid) {
    SettingsErr = valid.error().message();
    return;
  }
  if (Store) {
    if (Status saved = Store->Save(Settings); !saved) {
      SettingsErr = saved.error().message();
      return;
    }
  }
  SettingsErr.clear();
  SettingsMsg = t("settings.saved");
  ApplyTheme();
  if (RuntimeApply) RuntimeApply(Settings);
}

}  // namespace quill::app
