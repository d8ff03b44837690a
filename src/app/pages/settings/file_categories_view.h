// The settings window's two categories that edit a file rather than the
// preferences: the global .wslconfig and the mirror sources (mirrors.json).
// Each has a section for the window's scroll area and the status and buttons
// of its sticky bar. They save through the same App operations as the
// configuration and mirror pages, never through the preference baseline.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"

namespace quill::app {

// The .wslconfig path with its picker, the structured fields and the raw
// editor; also shown among the search results.
void viewGlobalConfigSection(App& app, ui::Ui& ui);
// The file's state and its load and save buttons.
void viewGlobalConfigBar(App& app, ui::Ui& ui);

// A switch per mirror source and the raw JSON editor, read-only while a
// mirror task runs.
void viewMirrorSourcesSection(App& app, ui::Ui& ui);
// The file's state and its reset and save buttons.
void viewMirrorSourcesBar(App& app, ui::Ui& ui);

}  // namespace quill::app
