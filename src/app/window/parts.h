// What every view of the main window shares: the breakpoints and text
// styles, the per-frame design, and the window's own parts (title bar,
// status bar, confirmation dialog, path fields). Each builder draws from App
// and calls App's methods for what the user does; none calls the backend or
// keeps state of its own. Each page declares its own views in its folder.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app.h"
#include "app/window/root_view.h"
#include "tasks/task.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/ui.h"
#include "wsl/distro.h"

namespace quill::app {

// Below this width the directory and the workspace take turns.
inline constexpr float kNarrowBreakpoint = 1000;
inline constexpr float kSidebarWidth = 216;
// The system-information panel takes its wide form from this width.
inline constexpr float kWideSystemInfo = 1100;

bool isNarrow(const ui::Ui& ui);
float pageMargin(bool narrow);
// The settings window, a confirmation or the action editor is open.
bool overlayOpen(const App& app);

// Text styles the views share.
ui::TextStyle textStyle(float size, int weight, ui::Color color);
ui::TextStyle oneLine(float size, int weight, ui::Color color);  // truncated with "…"
ui::TextStyle paragraph(float size, ui::Color color, float lineHeight);

// --- design.cpp ---

// The SystemDark hook when installed, else the dark flag of the palette the
// frame started with.
bool systemDark(const App& app, const ui::Ui& ui);
theme::Theme currentTheme(const App& app, const ui::Ui& ui);
// Computes this frame's palette from the theme setting and hands it to the
// toolkit, and sets Dear ImGui's own style (colours, rounding, spacing) from
// it. Runs first in every frame.
void configureDesign(const App& app, ui::Ui& ui);
// The palette of the current frame.
const theme::designTokens& design(const ui::Ui& ui);

// --- title_bar.cpp ---

void viewApplicationTitleBar(App& app, ui::Ui& ui, const WindowChrome& chrome);

// --- status_bar.cpp ---

void viewTasks(App& app, ui::Ui& ui);

// --- restart_notice.cpp ---

// Saved configuration waiting for a restart (App::Pending), each notice with
// the button that raises the restart's confirmation: .wslconfig (the
// shutdown) and `d`'s wsl.conf (its restart); nothing when none waits.
void viewWslRestartNotice(App& app, ui::Ui& ui);
void viewDistroRestartNotice(App& app, ui::Ui& ui, const wsl::Distro& d);
// The status bar's line for them (.wslconfig first), after a divider.
void viewStatusRestartNotice(App& app, ui::Ui& ui, bool narrow);

// --- confirm_dialog.cpp ---

void viewConfirm(App& app, ui::Ui& ui);
// Performs what the dialog's buttons asked for in the previous frame. The
// dialog's name field is bound to Confirm.Input, which must outlive the frame
// it was drawn in, so clearing Confirm waits for the next frame.
void applyConfirmChoice(App& app, ui::Ui& ui);

// --- path_field.cpp ---

// The picker button: opens ChoosePath(kind) and stores the chosen path in
// `value` (for "new-directory", the chosen parent joined with the name the
// key's prefix selects: "clone" BackupPage.CloneName, "mirror"
// MirrorPage.Name, "manage" Selected, else BackupPage.ImportName). `value` must outlive the dialog
// (an App field). `chosen` (may be empty) runs after a path was stored, e.g. to reload a file
// picked for "global-config". Disabled without ChoosePath.
ui::Element pathPicker(App& app, ui::Ui& ui, std::string_view pickerKey, std::string& value,
                       std::string_view kind, bool disabled = false,
                       std::function<void()> chosen = {});
// A labelled text input bound to `value` with the picker beside it and an
// optional hint under it; `chosen` as for pathPicker. Returns the input.
ui::Element pathField(App& app, ui::Ui& ui, std::string_view fieldKey, std::string_view pickerKey,
                      std::string_view label, std::string& value, std::string_view hint,
                      std::string_view kind, bool disabled = false,
                      std::function<void()> chosen = {});

}  // namespace quill::app
