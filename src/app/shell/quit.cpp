/*
 * Turns App state and the shared ShellFlags into close and quit decisions. The window-close and
 * before-quit paths raise the quit confirmation while tasks are active. allowQuit sets quitting,
 * so later close and quit handlers let everything pass, and quitCancelled clears it again.
 */
#include "app/shell/quit.h"

#include <string>

#include "app/core/app.h"

namespace quill::app {

bool tasksBusy(const App& a) { return a.Tasks && a.Tasks->BusyAny(); }

void raiseQuitConfirmation(App& a) { a.Confirm = app::Confirm{.Kind = ConfirmKind::Quit}; }

void RequestQuit(App& a) {
  if (tasksBusy(a)) {
    raiseQuitConfirmation(a);
    if (a.OnQuitPrompt) a.OnQuitPrompt();
    a.invalidate();
    return;
  }
  if (a.OnQuitConfirmed) a.OnQuitConfirmed();
}

CloseDecision decideWindowClose(App& a, bool trayAvailable, const ShellFlags& flags) {
  const bool quitting = flags.quitting.load();
  if (shouldHideOnClose(a.Settings.CloseToTray, trayAvailable, quitting)) {
    return CloseDecision::HideToTray;
  }
  if (shouldPromptBusyOnClose(tasksBusy(a), quitting)) {
    raiseQuitConfirmation(a);
    return CloseDecision::AskFirst;
  }
  return CloseDecision::Close;
}

bool allowQuit(App& a, ShellFlags& flags, bool systemEnding) {
  // Once a quit has been allowed, repeated before-quit calls pass at once and raise no new
  // confirmation.
  if (flags.quitting.load()) return true;
  // Logging off or shutting down, nothing running, or no window left to ask
  // in: the quit passes without a question.
  if (systemEnding || !tasksBusy(a) || !flags.alive.load()) {
    flags.quitting.store(true);
    return true;
  }
  raiseQuitConfirmation(a);
  return false;
}

void quitCancelled(App& a, ShellFlags& flags, bool keepConfirmation) {
  flags.quitting.store(false);
  // With keepConfirmation set, only a pending Quit confirmation survives; any other kind is reset
  // just as it would be without the flag.
  if (keepConfirmation && a.Confirm && a.Confirm->Kind == ConfirmKind::Quit) return;
  a.Confirm.reset();
}

}  // namespace quill::app
