// The close and quit rules of the main window: when closing hides the window
// to the tray, when closing or quitting first asks for confirmation while
// tasks run, and what a confirmed or cancelled quit changes in App.
//
// These are decisions over App state and the entry's two flags; they do not
// touch the window, the tray or the poller. The entry's second stage calls
// them from its window and application handlers and carries out what they
// decide (hiding, showing and focusing the window, retuning the poller,
// posting the platform's quit request).
//
// THREAD-SAFETY: UI thread only (App belongs to it). ShellFlags are atomics:
// background workers may read them at any time.
#pragma once

#include <atomic>

namespace quill::app {

class App;

// The entry's flags. `alive` is true until the window is closed or the
// application exits; `quitting` is true from the moment a quit is confirmed or
// allowed until it is cancelled, and while it is set the close and quit
// handlers let everything pass.
struct ShellFlags {
  std::atomic<bool> alive{true};
  std::atomic<bool> quitting{false};
};

// Closing hides the window: close-to-tray is on, a tray exists and no quit is
// in progress.
constexpr bool shouldHideOnClose(bool closeToTray, bool trayAvailable, bool quitting) {
  return closeToTray && trayAvailable && !quitting;
}

// Closing asks first: a task is active and no quit is in progress.
constexpr bool shouldPromptBusyOnClose(bool busy, bool quitting) { return busy && !quitting; }

// A task manager exists and reports an active task.
bool tasksBusy(const App& a);

// Replaces any pending confirmation with the "quit" one.
void raiseQuitConfirmation(App& a);

// The tray's "Quit": while tasks are active, raises the quit confirmation,
// calls OnQuitPrompt (which brings the window forward) and asks for a redraw;
// otherwise calls OnQuitConfirmed.
void RequestQuit(App& a);

enum class CloseDecision {
  HideToTray,  // prevent the close; hide the window, poller to the background
  AskFirst,    // prevent the close; the quit confirmation is raised
  Close,       // let the window close
};

// The window-close rules. On AskFirst the quit confirmation has been raised;
// the caller shows and focuses the window and redraws it.
CloseDecision decideWindowClose(App& a, bool trayAvailable, const ShellFlags& flags);

// The before-quit rules. Returns true to let the quit pass, with `quitting`
// set. Returns false when the quit is prevented: the quit confirmation has
// been raised and the caller brings the window forward and redraws it.
bool allowQuit(App& a, ShellFlags& flags, bool systemEnding);

// A prevented quit: clears `quitting` and the pending confirmation. The caller
// redraws. `keepConfirmation` keeps the quit confirmation that allowQuit has
// just raised for the same quit (the platform reports the cancellation right
// after the before-quit handler refused), so the user sees why the program
// stayed.
void quitCancelled(App& a, ShellFlags& flags, bool keepConfirmation = false);

}  // namespace quill::app
