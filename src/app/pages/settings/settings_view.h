// The settings window: categories and search, preference edits against a
// baseline, the .wslconfig editor and the mirror sources.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <span>
#include <string>

#include "app/window/parts.h"

namespace quill::app {

// The settings dialog, drawn while SettingsOpen.
void viewSettingsWindow(App& app, ui::Ui& ui);
// Takes the settings baseline the first time the settings window opens.
void ensureSettingsBaseline(App& app);
void openSettings(App& app);
void closeSettings(App& app);
// Whether a settings section with these search terms (already in the
// current language) matches SettingsQuery; an empty query matches all.
bool settingsMatchesQuery(const App& app, std::span<const std::string> terms);

}  // namespace quill::app
