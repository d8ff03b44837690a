// The one pending confirmation.
//
// A Confirm is what a confirmation dialog stands for: its kind, copies of
// what was on screen when it was raised, the typed name of an unregister and
// the dialog's own error line. App holds at most one (App::Confirm); raising
// another replaces it. App::ConfirmRun (confirm.cpp) performs it and
// App::confirmBody gives its text; this header holds the record, the kinds
// and the catalogue keys a dialog shows for each kind. Drawing the dialog is
// the views' job.
//
// Kinds that belong to pages (configuration editors, actions, management)
// are performed by handlers those pages register on App
// (PageOperations::Confirmations); a kind without a handler does nothing
// when confirmed.
//
// THREAD-SAFETY: plain values and pure functions, for the UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wsl/distro.h"

namespace quill::app {

enum class ConfirmKind {
  Stop,
  Restart,
  Shutdown,
  Unregister,
  Quit,
  Action,
  Manage,
  ReadConf,
  WriteConf,
  ClearConf,
  TaskCancel,
  ClearGlobal,
  ActionDelete,
};

struct Confirm {
  ConfirmKind Kind{};
  wsl::Distro Distro;    // the target, copied when raised; empty for none
  std::string Input;     // typed name, action ID, operation, task ID or file path
  std::string Err;       // set only by the typed-name check
  std::string Text;      // a value, an action name or a configuration text
  std::string Original;  // configuration kinds: the text as editing began
  std::string Identity;  // configuration kinds: identity of the file's distribution

  friend bool operator==(const Confirm&, const Confirm&) = default;
};

class App;

// Performs a page's confirmation kind on the UI thread. It receives the
// confirmation after App::Confirm has been cleared.
using ConfirmHandler = std::function<void(App&, const Confirm&)>;

// Danger kinds are drawn with danger colours and a danger confirm button:
// stop, restart, shutdown, unregister, clearconf, clearglobal, actiondelete.
bool confirmDanger(ConfirmKind kind);

// Catalogue keys of the dialog's title and confirm button for `kind`.
std::string_view confirmTitleKey(ConfirmKind kind);
std::string_view confirmActionKey(ConfirmKind kind);

}  // namespace quill::app
