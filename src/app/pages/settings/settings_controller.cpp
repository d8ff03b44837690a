// The settings window's controller: preference edits held in memory against
// a baseline and saved together, the language switch, theme choices (applied
// and saved at once) and opening and closing the window. The window itself
// is drawn by settings_view.cpp.
#include <charconv>
#include <optional>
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
  SettingsPageState& page = SettingsPage;
  if (page.BaselineReady) return;
  page.Baseline = Settings;
  page.BaselinePoll = page.Poll;
  page.BaselineReady = true;
}

void App::OpenSettings() {
  ensureSettingsBaseline();
  SettingsPage.Open = true;
}

void App::CloseSettings() {
  SettingsPage.Open = false;
  SettingsPage.Query.clear();
}

bool App::settingsDirty() const {
  const settings::Settings& b = SettingsPage.Baseline;
  return Settings.CloseToTray != b.CloseToTray || Settings.TerminalCommand != b.TerminalCommand ||
         Settings.IDEPath != b.IDEPath || Lang != b.Language ||
         SettingsPage.Poll != SettingsPage.BaselinePoll;
}

void App::SetLanguage(LanguageChoice language) {
  SettingsPage.Language = language;
  Lang = languageCode(language);
  Settings.Language = Lang;
  invalidate();
}

void App::ChooseTheme(int position) {
  SetTheme(position);
  SettingsPage.Baseline.Theme = Settings.Theme;
  invalidate();
}

void App::ChooseThemeID(std::string_view id) {
  SetThemeID(id);
  SettingsPage.Baseline.Theme = Settings.Theme;
  invalidate();
}

void App::ResetSettingsEdits() {
  SettingsPageState& page = SettingsPage;
  Settings.CloseToTray = page.Baseline.CloseToTray;
  Settings.TerminalCommand = page.Baseline.TerminalCommand;
  Settings.IDEPath = page.Baseline.IDEPath;
  Settings.PollSeconds = page.Baseline.PollSeconds;
  page.Poll = page.BaselinePoll;
  page.Language = languageOf(page.Baseline.Language);
  Lang = languageCode(page.Language);
  Settings.Language = Lang;
  page.Err.clear();
  invalidate();
}

void App::SaveSettingsEdits() {
  SaveSettings();
  if (SettingsPage.Err.empty()) {
    SettingsPage.Baseline = Settings;
    SettingsPage.BaselinePoll = SettingsPage.Poll;
  }
  invalidate();
}

void App::SaveSettings() {
  SettingsPageState& page = SettingsPage;
  Settings.Language = Lang;
  std::optional<int> poll = parsePoll(page.Poll);
  if (!poll) {
    page.Err = t("settings.pollInvalid");
    return;
  }
  // A refused value never reaches Settings, where the poller and later theme
  // saves would pick it up.
  settings::Settings next = Settings;
  next.PollSeconds = *poll;
  if (Status valid = next.Validate(); !valid) {
    page.Err = valid.error().message();
    return;
  }
  if (Store) {
    if (Status saved = Store->Save(next); !saved) {
      page.Err = saved.error().message();
      return;
    }
  }
  Settings = std::move(next);
  page.Err.clear();
  page.Msg = t("settings.saved");
  ApplyTheme();
  if (RuntimeApply) RuntimeApply(Settings);
}

}  // namespace quill::app
