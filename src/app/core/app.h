// App: the application state and controller. Every page reads it to draw
// itself and every user command is a method on it. What every page shares
// (services, hooks, the list, the selection, the page notices) sits on App itself;
// each page keeps its own state in a struct defined in its folder
// (pages/<page>/<page>_state.h), navigation and WSL-wide facts in core's
// NavigationState and SystemState.
//
// All WSL work goes through `Backend`; results come back to App only through
// apply functions that run on the UI thread (async.h for short calls, the
// task manager for tracked ones, the poller for the distribution list). Hooks
// are optional callables installed by the program entry; App tests each one
// and skips it when absent, so the core also runs without a window: then
// asynchronous calls run inline.
//
// Build one with New. Lifecycle commands live in lifecycle.cpp,
// confirmations in confirm.cpp, snapshots in snapshot.cpp, resource labels
// in resource_format.cpp, theme changes in theme_choice.cpp.
//
// THREAD-SAFETY: App belongs to the UI thread: only that thread reads or
// writes its fields and calls its methods (before the window exists, the
// program thread plays that part). The exceptions:
//   - Background work reads only fields fixed at start-up (Backend, Store,
//     Tasks, Actions) through copies taken on the UI thread, and returns its
//     result as a value.
//   - The task manager's callbacks call invalidate() and RequestRefresh from
//     task workers, so install Invalidate and RequestRefresh before tasks are
//     submitted and do not change them afterwards; both hooks must be safe to
//     call from any thread.
//   - MirrorPage.Status points to a board with its own lock, which mirror
//     tasks change from their workers.
// Destroying App (on the UI thread, after the event loop) waits for the
// workers of asynchronous calls to return, so cancel `Context` first; results
// they dispatch after that must be dropped by Dispatch.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action.h"
#include "actions/service.h"
#include "app/core/backend.h"
#include "app/core/confirm.h"
#include "app/core/lifecycle.h"
#include "app/core/navigation_state.h"
#include "app/core/notices.h"
#include "app/core/pending_restart.h"
#include "app/core/resource_format.h"
#include "app/core/resource_history.h"
#include "app/core/snapshot.h"
#include "app/core/system_state.h"
#include "app/core/workers.h"
#include "app/pages/actions/actions_state.h"
#include "app/pages/configuration/config_state.h"
#include "app/pages/details/details_state.h"
#include "app/pages/distros/distros_state.h"
#include "app/pages/install/backup_state.h"
#include "app/pages/install/install_state.h"
#include "app/pages/mirror/mirror_state.h"
#include "app/pages/settings/settings_state.h"
#include "core/context.h"
#include "core/result.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "settings/store.h"
#include "tasks/manager.h"
#include "wsl/distro.h"
#include "wsl/resources.h"

namespace quill::app {

// Operations of pages built on top of the core. The core calls them where
// they belong and skips an absent one; each page registers its own when the
// App is assembled.
struct PageOperations {
  // Starts loading the details of the selected distribution.
  std::function<void(App&)> LoadDetails;
  // Performs the confirmation kinds of pages (Action, Manage, ReadConf,
  // WriteConf, ClearConf, ClearGlobal once its paths matched, ActionDelete).
  std::map<ConfirmKind, ConfirmHandler> Confirmations;
};

class App;

// A new App over `b`; store, acts and tm may be null. Loads the settings
// (a load error becomes a notice on the first page), derives the preference fields and hooks
// the task manager's change and completion callbacks.
std::unique_ptr<App> New(std::shared_ptr<Backend> b, std::shared_ptr<settings::Store> store,
                         std::shared_ptr<actions::Service> acts,
                         std::shared_ptr<tasks::Manager> tm);

// Name, NUL, ID, NUL, Path: two records are the same installation only when
// their identities are equal.
std::string identity(const wsl::Distro& d);

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- services ---
  std::shared_ptr<app::Backend> Backend;
  std::shared_ptr<settings::Store> Store;
  settings::Settings Settings;
  std::shared_ptr<tasks::Manager> Tasks;
  std::shared_ptr<actions::Service> Actions;
  bool Demo = false;  // running on the demo backend

  // --- hooks installed by the entry (each may be absent) ---
  std::optional<quill::Context> Context;  // the application's cancellation token
  // Shows a file or folder dialog of `kind`; `result` gets the path ("" when
  // cancelled) and the dialog's error, on the UI thread.
  std::function<void(std::string kind, std::function<void(std::string path, Status err)> result)>
      ChoosePath;
  // A path dialog is open (one at a time, app-wide): the pickers wait for it.
  bool PathDialogOpen = false;
  // Runs a function on the UI thread; drops it once the window is gone.
  std::function<void(std::function<void()>)> Dispatch;
  std::function<void()> Invalidate;      // asks for a redraw; any thread
  std::function<void()> RequestRefresh;  // asks the poller for a fetch; any thread
  std::function<void()> OnQuitConfirmed;
  std::function<void()> OnQuitPrompt;
  std::function<void(std::string_view theme)> ThemeApply;
  std::function<bool()> SystemDark;
  std::function<void(const settings::Settings&)> RuntimeApply;

  // --- distribution list ---
  std::vector<wsl::Distro> Distros;
  std::string Selected;  // name; empty for none
  std::string ListErr;
  bool Loading = false;  // true until the first snapshot is applied (the entry sets it)

  // --- feedback where the user acted (notices.h, page_notices.cpp) ---
  NoticeBoard Notices;
  // The task manager's snapshot of this frame (settleTaskNotices takes it).
  std::vector<tasks::Task> TaskList;
  // Lifecycle operations between the click and their result (and the list
  // that follows a success), by installation identity.
  std::map<std::string, LifecycleRun> LifecycleBusy;

  // --- resources (snapshot.cpp, resource_format.cpp) ---
  std::map<std::string, wsl::Resources> Resources;
  std::string ResourceNote;
  std::map<std::string, ResourceTexts> ResourceLabels;
  ResourceHistory History;  // by installation identity

  // --- preferences ---
  std::string Lang;                // the interface language's code ("zh", "en")
  SettingsPageState SettingsPage;  // the settings window

  // --- WSL as a whole (system_state.h) ---
  SystemState System;
  // Saved configuration waiting for a restart (pending_restart.h); each
  // applied snapshot clears what it shows restarted.
  PendingRestarts Pending;

  // --- navigation and layout (navigation_state.h) ---
  NavigationState Nav;

  // --- distributions page (pages/distros) ---
  DistrosPageState DistrosPage;

  // --- workspace, details and management (pages/details) ---
  DetailsPageState DetailsPage;

  // --- wsl.conf and .wslconfig editors ---
  ConfigPageState ConfigPage;

  // --- install and backup pages (pages/install) ---
  InstallPageState InstallPage;
  BackupPageState BackupPage;

  // --- mirror install (pages/mirror) ---
  MirrorPageState MirrorPage;

  // --- actions page (pages/actions) ---
  ActionsPageState ActionsPage;

  // --- confirmation (confirm.cpp) ---
  std::optional<app::Confirm> Confirm;  // the pending confirmation

  // --- seams for pages ---
  PageOperations pages;

  // --- helpers ---

  // The catalogue text of `key` in the current language.
  template <class... A>
  std::string t(std::string_view key, const A&... args) const {
    if constexpr (sizeof...(A) == 0) {
      return std::string(i18n::T(Lang, key));
    } else {
      return i18n::T(Lang, key, args...);
    }
  }
  // `Context` if set, otherwise a never-cancelled token.
  quill::Context taskContext() const;
  // Calls Invalidate if set.
  void invalidate() const;
  // The first listed distribution named Selected.
  std::optional<wsl::Distro> SelectedDistro() const;

  // --- page notices (page_notices.cpp) ---

  // Where the user is acting now: "settings" while the settings window is
  // open, else the page and its tab ("backup/export") or, on the
  // distributions page, the selected distribution ("distros/Ubuntu").
  std::string here() const;
  // The place of a backup form's tab ("backup/import").
  static std::string placeOf(BackupTab tab);
  // The place whose notices a page shows when its own place has none
  // ("distros" for "distros/Ubuntu"); empty when there is none.
  static std::string_view parentPlace(std::string_view place);
  // Posts to `place` and asks for a redraw.
  void notify(std::string_view place, NoticeTone tone, std::string text);
  // Reports the end of task `id` at `place` once it finishes.
  void watchTask(std::string id, std::string place);
  // Takes the task manager's snapshot into TaskList (View does it once per
  // frame; everything the frame draws about tasks reads that copy), then
  // posts the ends of watched tasks that finished: a failure with its full
  // error, a success with the task's title.
  void settleTaskNotices();
  // The lifecycle operation running on `d` (from the click until its result
  // and the refreshed list), if any.
  std::optional<LifecycleOp> lifecycleInProgress(const wsl::Distro& d) const;

  // Forgets the lifecycle operations that ended; a new list shows their
  // effect.
  void endLifecycleRuns();

  // --- core operations ---

  // Through RequestRefresh when installed (the poller brings the list);
  // otherwise lists through the backend.
  void Refresh();
  // Selects `name` and resets the wsl.conf editor for it; nothing when it is
  // already selected.
  void Select(std::string_view name);
  // Drops the selection, the editor's target and the details.
  void clearSelection();
  // Lang and the settings window's Language, ThemeIdx and Poll from Settings
  // (theme normalised).
  void applySettingsFields();

  // --- lifecycle commands (lifecycle.cpp) and confirmations (confirm.cpp) ---

  // Raises the confirmation of stop, restart, unregister and shutdown; runs
  // start and default at once.
  void AskLifecycle(LifecycleOp op, const wsl::Distro& d);
  // Unregister as a task, every other operation as an asynchronous call.
  void runLifecycle(LifecycleOp op, const wsl::Distro& d);
  // Starts a launcher: "opening" at once, a failure when it comes back.
  void Launch(LaunchKind kind, const wsl::Distro& d, std::string_view cmd);
  // Performs the pending confirmation.
  void ConfirmRun();
  // The dialog's body text for `c`; empty when the kind has none (or its
  // action or task is gone).
  std::string confirmBody(const app::Confirm& c) const;

  // --- snapshots and resource labels (snapshot.cpp, resource_format.cpp) ---

  // True when anything shown changed. A snapshot that would look the same
  // (resource samples whose labels and meters read as they do now) is not
  // taken, so the window has nothing to draw.
  bool ApplySnapshot(const Snapshot& s);
  // Resources `next` (for the listed distributions) would show exactly the
  // labels shown now, and meters within a tenth of a percent of theirs.
  bool showsSameResources(const std::map<std::string, wsl::Resources>& next) const;
  // Adds the running distributions' samples to History and forgets the
  // installations no longer listed.
  void recordHistory(const Snapshot& s);
  // Drops a selection whose name is no longer listed, or whose read
  // configuration belongs to another installation of that name.
  void validateSelection();
  void RebuildResourceLabels();
  ResourceTexts formatResourceValues(const wsl::Distro& d) const;
  ResourceMetrics resourceMetrics(const wsl::Distro& d) const;

  // --- theme (theme_choice.cpp) ---

  // Hands the normalised theme setting to ThemeApply.
  void ApplyTheme();
  // Chooses the theme at `position` of the option list (0 when outside),
  // applies and saves it.
  void SetTheme(int position);
  // Chooses the theme `value` (normalised), applies and saves it.
  void SetThemeID(std::string_view value);
  // Saves the normalised theme over the saved settings (the baseline), leaving
  // other unsaved edits unsaved; SettingsPage.Err shows a failure.
  void persistTheme();

  // --- background workers ---

  // Starts fn on a worker of its own (async.h uses it).
  void runInBackground(std::function<void()> fn);
  // Blocks until every worker started by asynchronous calls has returned.
  void waitBackground();

  // --- install, backup and mirror install (install_backup_controller.cpp, mirror_controller.cpp)
  // --- Path and key helpers (isAbsPath, creationKey) are in install_backup.h.

  // Fetches the online catalogue into InstallPage.Online; a failure empties
  // it and goes to InstallPage.OnlineErr.
  void RefreshOnline();
  // Starts a catalogue installation of `name` as a task keyed by its
  // creation key; an installed name or a refusal becomes a notice where the
  // user acted.
  void Install(std::string_view name);
  // Validate the backup form of the same name and start its task; missing
  // input or a refusal becomes an error notice on the form's tab. A new name
  // that is invalid or installed (newNameError) starts nothing; its field
  // shows why.
  void DoImport();
  void DoExport();
  void DoClone();

  // Mirror configuration and runs. The settings window's mirror-sources tab
  // uses the same operations: bind its editor to MirrorPage.ConfigText, call
  // SaveMirrorConfig / ResetMirrorConfig, turn sources with
  // SetMirrorSourceEnabled, and disable its controls while
  // MirrorPage.Status->running().

  // Loads mirrors.json next to the settings file (or the built-in sources)
  // and fills the page's defaults; New calls it once.
  void initMirror();
  // Parses, checks and saves MirrorPage.ConfigText; errors go to
  // MirrorPage.Err. Does nothing while a mirror task runs.
  void SaveMirrorConfig();
  // Fills the editor with the built-in sources (keeping the install root);
  // nothing is saved.
  void ResetMirrorConfig();
  // Turns a source on or off in MirrorPage.Config at once and rewrites the
  // editor text from it (unsaved edits are lost); the file is not written.
  void SetMirrorSourceEnabled(std::string_view id, bool enabled);
  // Checks the form and submits a probe-only or installing mirror task;
  // nothing while one runs. A refused check goes to MirrorPage.Err (a refused
  // name only to its field), a refused task to the run's status.
  void RunMirror(MirrorRunMode mode);
  // Keeps the prefilled mirror name (and its default folder) free of the
  // installed names; a name the user typed stays.
  void keepMirrorPrefillFree();

  // --- actions page (actions_controller.cpp, actions_view.cpp) ---

  // The library as of now (empty without one); refreshes ActionsPage.Matches
  // when it or Distros changed since the last call.
  const std::vector<actions::Action>& actionLibrary();
  // One flag per action of actionLibrary(): whether it applies to `d`.
  const std::vector<bool>& actionMatchesFor(const wsl::Distro& d);

  // Opens the editor on an empty draft (scope "all") or on a copy of `a`.
  void OpenNewAction();
  void OpenEditAction(const actions::Action& a);
  // Saves the draft as a new action or over the edited one; a failure goes
  // to ActionsPage.Err and leaves the library as it was.
  void AddAction();
  // Removes every action with this ID and saves; reached through the
  // "actiondelete" confirmation.
  void DeleteAction(std::string_view id);
  // Raises the "action" confirmation for actions marked Confirm, else runs.
  void RunAction(const actions::Action& a, const wsl::Distro& d);
  // The "action" confirmation: runs the library's current action of that ID
  // on the confirmation's distribution; nothing when it is gone.
  void runActionConfirmed(const app::Confirm& c);
  // Runs in the background and shows the result in ActionsPage.Msg / .Err.
  // Captured runs are tracked tasks (the status bar shows them wherever the
  // run was started, and they can be cancelled); terminal runs only start a
  // window and go through an asynchronous call.
  void execAction(const actions::Action& a, const wsl::Distro& d);
  void SaveActionsExport(std::string_view path);
  void ImportActions(std::string_view path);
  // With exactly one element, splits it at commas first; then trims each
  // piece and drops the empty ones, keeping order and duplicates.
  static std::vector<std::string> splitList(const std::vector<std::string>& list);
  // Registers the "action" and "actiondelete" confirmation handlers in
  // pages; New calls it.
  void registerActionPage();

  // --- details and management pages (details_controller.cpp) ---

  // Loads capabilities, details and, for a running distribution, the
  // system summary of the selection in the background; a result for a
  // selection that has changed meanwhile is dropped.
  void LoadDetails();
  // Runs management operation `op` with `value` on `d` as a task keyed
  // "manage:" + name; a refusal or a backend without management goes to
  // DetailsPage.Err.
  void runManagement(wsl::ManageOp op, std::string_view value, const wsl::Distro& d);
  // Registers LoadDetails and the Manage confirmation handler in pages;
  // New calls it.
  void registerDetailPages();

  // --- settings window and configuration editors (settings_controller.cpp, config_controller.cpp)
  // ---

  // Takes the preference baseline the first time; afterwards only a
  // successful save and a theme choice change it.
  void ensureSettingsBaseline();
  void OpenSettings();
  // Closes the window and empties the search; unsaved edits stay.
  void CloseSettings();
  // Close-to-tray, terminal, IDE, language or polling text differ from the
  // baseline (the theme never counts).
  bool settingsDirty() const;
  // Switches the interface language at once; saved only with the other edits.
  void SetLanguage(LanguageChoice language);
  // SetTheme / SetThemeID (applied and saved at once), then the baseline's
  // theme follows.
  void ChooseTheme(int position);
  void ChooseThemeID(std::string_view id);
  // Restores the edits from the baseline and clears SettingsPage.Err.
  void ResetSettingsEdits();
  // SaveSettings; on success the edits become the baseline.
  void SaveSettingsEdits();
  // Parses the polling text, validates and saves Settings, then applies it
  // (RuntimeApply); a failure goes to SettingsPage.Err.
  void SaveSettings();

  // Reads the selected distribution's wsl.conf (asking first to start a
  // stopped one); errors go to ConfigPage.Err.
  void ReadConf();
  void doReadConf(const wsl::Distro& d);
  // Saves ConfigPage.Text: at once for a running distribution, after a
  // confirmation for a stopped one or an emptied file.
  void WriteConf();
  // Writes `text` if the file still holds `original` and the editor still
  // edits the installation `id`.
  void writeConfVersion(std::string text, std::string original, std::string id,
                        const wsl::Distro& d);
  // Loads ConfigPage.Global.Path into its document and texts; drops stale
  // results.
  void LoadWSLConfig();
  void SaveWSLConfig() { saveWSLConfig(EmptyingFile::AskFirst); }
  // Saves ConfigPage.Global.Text unless another writer changed the file;
  // emptying a non-empty file asks first unless already Confirmed.
  void saveWSLConfig(EmptyingFile emptying);
  // Sets section.name to value in `text` (UpdateFields); a failure goes to
  // errText and leaves the text alone.
  bool commitConfigField(std::string& text, std::string& errText, std::string_view section,
                         std::string_view name, std::string_view value);
  // A structured text field lost the focus: applies its draft (a blank one
  // is dropped, leaving the key as it is); a rejected draft stays.
  void leaveConfigField(std::string_view key, std::string& text, std::string& errText,
                        std::string_view section, std::string_view name);
  // Applies the pending drafts of `fields` as if each lost the focus; false
  // while any of them is refused (ConfigPage.FieldErrs).
  bool applyConfigDrafts(std::span<const ConfigFieldSpec> fields, std::string& text,
                         std::string& errText);
  // "Fix … to save" naming the refused ones among `fields`; empty when none.
  std::string refusedConfigFields(std::span<const ConfigFieldSpec> fields) const;
  // False, with the warning's text set, the first time a save meets lines
  // WSL does not understand; true once the user has seen every one of them.
  bool acceptNotUnderstoodLines(LineWarning& warning, const config::Document& doc);
  // Registers the "readconf", "writeconf", "clearconf" and "clearglobal"
  // confirmation handlers in pages; New calls it.
  void registerConfigEditors();

 private:
  friend std::unique_ptr<App> New(std::shared_ptr<app::Backend>, std::shared_ptr<settings::Store>,
                                  std::shared_ptr<actions::Service>,
                                  std::shared_ptr<tasks::Manager>);
  App() = default;

  WorkerSet workers_;
  // Task callbacks reach App through this gate, closed before App goes.
  std::shared_ptr<CallGate> taskGate_ = std::make_shared<CallGate>();
};

}  // namespace quill::app
