// Lifecycle commands and the one pending confirmation.
//
// A Confirm is what a confirmation dialog stands for: its kind, copies of
// what was on screen when it was raised, the typed name of an unregister and
// the dialog's own error line. App holds at most one (App::Confirm); raising
// another replaces it. App::ConfirmRun performs it. This header holds the
// record, the kind names and the texts a dialog shows for each kind; the
// App operations (AskLifecycle, runLifecycle, Launch, ConfirmRun) are
// declared in app.h and live in lifecycle.cpp. Drawing the dialog is the
// views' job.
//
// Kinds that belong to pages (configuration editors, actions, management)
// are performed by handlers those pages register on App
// (App::confirmHandlers); a kind without a handler does nothing when
// confirmed.
//
// THREAD-SAFETY: plain values and pure functions, for the UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "wsl/distro.h"

namespace quill::app {

// Confirmation kinds.
namespace confirmkind {
inline constexpr std::string_view Stop = "stop";
inline constexpr std::string_view Restart = "restart";
inline constexpr std::string_view Shutdown = "shutdown";
inline constexpr std::string_view Unregister = "unregister";
inline constexpr std::string_view Quit = "quit";
inline constexpr std::string_view Action = "action";
inline constexpr std::string_view Manage = "manage";
inline constexpr std::string_view ReadConf = "readconf";
inline constexpr std::string_view WriteConf = "writeconf";
inline constexpr std::string_view ClearConf = "clearconf";
inline constexpr std::string_view TaskCancel = "taskcancel";
inline constexpr std::string_view ClearGlobal = "clearglobal";
inline constexpr std::string_view ActionDelete = "actiondelete";
}  // namespace confirmkind

struct Confirm {
  std::string Kind;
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
bool confirmDanger(std::string_view kind);

// Catalogue keys of the dialog's title and confirm button for `kind`.
std::string_view confirmTitleKey(std::string_view kind);
std::string_view confirmActionKey(std::string_view kind);

// Removes surrounding Unicode white space (full-width spaces that input
// methods type included), as the typed-name check does.
std::string_view trimUnicodeSpace(std::string_view s);

}  // namespace quill::app
