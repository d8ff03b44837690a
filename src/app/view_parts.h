// The pieces the root view is assembled from, shared between the view files
// (view.cpp, titlebar.cpp, view_distros.cpp, workbench.cpp, view_tasks.cpp,
// view_confirm.cpp, view_pages.cpp, design.cpp) and their tests. Each builder
// draws one part of the window from App and calls App's methods for what the
// user does; none calls the backend or keeps state of its own.
//
// Pages that later work fills in (install, backup, actions, the settings
// window, the configuration and management tabs, the system-information
// panel) draw their header only, so nothing on screen pretends to work.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/view.h"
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

// --- view_distros.cpp: the directory and the distributions page ---

struct directoryRow {
  std::string key;    // "group-running" etc. for headers, the identity key for distributions
  std::string label;  // group label or name
  int index = -1;     // position in Distros; -1 for a group header
  int count = 0;      // headers: distributions in the group
  bool* folded = nullptr;  // headers of foldable groups
};

std::string stateLabel(const App& app, wsl::State state);
std::string stateText(const App& app, tasks::State state);
// Positions in Distros that pass the version, state and search filters.
std::vector<int> filteredDistros(const App& app);
std::vector<directoryRow> directoryRows(App& app);
void syncDistroSelection(App& app);
void stepDistroSelection(App& app, int delta);
void viewDistros(App& app, ui::Ui& ui, bool narrow);
void viewDistroDirectory(App& app, ui::Ui& ui, bool narrow);
void emptyState(App& app, ui::Ui& ui, bool search);

// --- titlebar.cpp ---

void viewApplicationTitleBar(App& app, ui::Ui& ui, const WindowChrome& chrome);

// --- workbench.cpp: the workspace of the selected distribution ---

void viewDistroWorkspace(App& app, ui::Ui& ui, bool narrow, const wsl::Distro& d);
void viewWorkspaceOverview(App& app, ui::Ui& ui, const wsl::Distro& d);
// Fills an open popover menu with the operations on `d`.
void populateDistroMenu(App& app, ui::Ui& ui, const wsl::Distro& d);
// "1.2 / 7.6 GiB" -> "1.2 GiB"; "" and "—" -> "—".
std::string compactCardMetric(std::string_view text);

// --- view_tasks.cpp ---

void viewTasks(App& app, ui::Ui& ui);
void viewActivity(App& app, ui::Ui& ui);
// The WSL version of `wsl.exe --version` output (English or Chinese); empty
// when no line names it.
std::string wslVersionOf(std::string_view versionText);

// --- view_confirm.cpp ---

void viewConfirm(App& app, ui::Ui& ui);
// Performs what the dialog's buttons asked for in the previous frame. The
// dialog's name field is bound to Confirm.Input, which must outlive the frame
// it was drawn in, so clearing Confirm waits for the next frame.
void applyConfirmChoice(App& app, ui::Ui& ui);

// --- install, backup and mirror pages (file_picker.cpp, view_install.cpp,
// view_backup.cpp, view_mirror.cpp) ---

// The picker button: opens ChoosePath(kind) and stores the chosen path in
// `value` (for "new-directory", the chosen parent joined with the name the
// key's prefix selects: "clone" CloneName, "mirror" MirrorName, "manage"
// Selected, else ImportName). `value` must outlive the dialog (an App
// field). `chosen` (may be empty) runs after a path was stored, e.g. to
// reload a file picked for "global-config". Disabled without ChoosePath.
ui::Element pathPicker(App& app, ui::Ui& ui, std::string_view pickerKey, std::string& value,
                       std::string_view kind, bool disabled = false,
                       std::function<void()> chosen = {});
// A labelled text input bound to `value` with the picker beside it and an
// optional hint under it. Returns the input.
ui::Element pathField(App& app, ui::Ui& ui, std::string_view fieldKey, std::string_view pickerKey,
                      std::string_view label, std::string& value, std::string_view hint,
                      std::string_view kind, bool disabled = false);
// The backup page's strip naming the selected distribution.
void viewBackupTarget(App& app, ui::Ui& ui);
// The install page's mirror tab.
void viewMirrorInstall(App& app, ui::Ui& ui);

// --- view_details.cpp ---

// The management tab: the operations the installed WSL offers, the form of
// the chosen one (confirmed before it runs) and the danger zone.
void viewManagementTab(App& app, ui::Ui& ui, const wsl::Distro& d);
// The fastfetch-style system-information card; `wide` puts logo and facts
// side by side without wrapping.
void viewSystemInfoPanel(App& app, ui::Ui& ui, const wsl::Distro& d, bool wide);

// --- view_actions.cpp: the custom-actions page; it draws its editor dialog
// while ActionEditorOpen ---

void viewActions(App& app, ui::Ui& ui);

// --- view_pages.cpp: headers of pages still to be built ---

void viewInstall(App& app, ui::Ui& ui);
void viewBackup(App& app, ui::Ui& ui);

// --- settings window and configuration editors (view_settings.cpp, config_fields.cpp) ---

// The settings dialog, drawn while SettingsOpen.
void viewSettingsWindow(App& app, ui::Ui& ui);
// Takes the settings baseline the first time the settings window opens.
void ensureSettingsBaseline(App& app);
void openSettings(App& app);
void closeSettings(App& app);
// Whether a settings section with these search terms (already in the
// current language) matches SettingsQuery; an empty query matches all.
bool settingsMatchesQuery(const App& app, std::span<const std::string> terms);
// The workspace's configuration tab: the wsl.conf editor of `d`.
void viewConfigurationTab(App& app, ui::Ui& ui, const wsl::Distro& d);
// The structured .wslconfig fields (memory, processors, swap, networking).
void viewStructuredGlobal(App& app, ui::Ui& ui);

}  // namespace quill::app
