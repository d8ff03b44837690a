// The root view of the main window: once per frame it builds the custom
// title bar, the main row (the sidebar directory of distributions and the
// current page), the status bar and the overlays (the confirmation dialog;
// the settings window once it exists) from App, and handles the window-wide
// keyboard shortcuts. Views are functions of App: they read its fields and
// call its methods; they never call the backend, keep no state of their own
// (everything else lives in the toolkit's keyed store) and never touch the
// platform window except through the callbacks of WindowChrome.
//
// What it does not do: create the window, feed input, begin or end the
// toolkit frame, upload fonts or decide the close/quit flow (the entry's
// second stage does those and calls View between Ui::beginFrame and
// Ui::endFrame).
//
// THREAD-SAFETY: UI thread only, like App and the toolkit.
#pragma once

#include <functional>
#include <vector>

#include "app/core/app.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace quill::app {

// What the view needs to know about the window it is drawn in. All optional:
// a default value suits headless frames.
struct WindowChrome {
  float TitleBarHeight = 36;      // the platform's title-bar height; the bar is at least 36
  float CaptionButtonsWidth = 0;  // width the platform's own window buttons take at the right
  // The system frame is hidden and the platform draws no window buttons: the
  // title bar then draws minimise, maximise/restore and close itself.
  bool DrawWindowButtons = false;
  bool Maximized = false;
  std::function<void()> Minimize;
  std::function<void()> ToggleMaximize;
  std::function<void()> Close;  // asks to close (the close handler may refuse)
};

// Builds the whole window for this frame. Call between ui.beginFrame() and
// ui.endFrame(); the drag areas of the title bar come back in the frame
// result.
void View(App& app, ui::Ui& ui, const WindowChrome& chrome = {});

// The font sizes and weights the views draw with (the widget kit's and the
// views' own); bake them up front with FontManager::Options::presets.
std::vector<ui::FontSpec> viewFontPresets();

}  // namespace quill::app
