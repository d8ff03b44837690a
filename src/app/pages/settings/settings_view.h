// The settings window: categories and search, preference edits against a
// baseline, the .wslconfig editor and the mirror sources.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"

namespace quill::app {

// The settings dialog, drawn while SettingsPage.Open.
void viewSettingsWindow(App& app, ui::Ui& ui);

}  // namespace quill::app
