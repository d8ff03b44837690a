// The settings window's state: whether it is open, the category and the
// search, the preference edits held against a baseline until they are saved
// together, and the outcome of the last save. The preferences themselves
// (App::Settings) and the language in use (App::Lang) are read by every page
// and stay on App.
//
// THREAD-SAFETY: part of App; UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings.h"

namespace quill::app {

// The categories of the settings window. The left pane lists them in its own
// order; the numbers are stable (the preview tool's --settings-tab takes them).
enum class SettingsTab {
  General = 0,        // language and behaviour
  WSLConfig = 1,      // the global .wslconfig
  Appearance = 2,     // mode and themes
  Tools = 3,          // terminal and IDE commands
  MirrorSources = 4,  // mirrors.json
};

// The interface languages, in the order of the language switch.
enum class LanguageChoice { Chinese = 0, English = 1 };

// The code settings.json stores for `l`.
constexpr std::string_view languageCode(LanguageChoice l) {
  return l == LanguageChoice::English ? "en" : "zh";
}
// The choice a stored code stands for: "en" is English, anything else Chinese.
constexpr LanguageChoice languageOf(std::string_view code) {
  return code == "en" ? LanguageChoice::English : LanguageChoice::Chinese;
}

struct SettingsPageState {
  bool Open = false;
  SettingsTab Tab = SettingsTab::General;
  std::string Query;  // the search text as typed; empty shows the category
  LanguageChoice Language = LanguageChoice::Chinese;  // follows App::Lang
  int ThemeIdx = 0;  // position of Settings.Theme in theme::themeOptions()
  std::string Poll;  // the polling interval as typed, in seconds
  std::string Msg;   // the last save's confirmation
  std::string Err;   // the last failed save or theme change

  // The saved state the edits are compared with (App::settingsDirty). Taken
  // once, when the window first opens; afterwards only a successful save and
  // a theme choice change it.
  bool BaselineReady = false;
  settings::Settings Baseline;
  std::string BaselinePoll;
};

}  // namespace quill::app
