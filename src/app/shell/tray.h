// The tray icon of the main window: its menu ("Show window", "Open
// terminal", "Refresh", a separator, "Quit"), the tooltip "Quill WSL", the
// icon artwork, and a click on the icon showing the window. The menu's labels
// are in the interface language; TrayLanguage rebuilds them when it changes.
//
// What the entries do is the caller's (the entry passes the show-window
// routine, the terminal launcher, a refresh and RequestQuit). Callbacks reach
// the UI thread through App::Dispatch, so none runs once the window is gone.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/tray.h"

namespace quill::app {

class App;

struct TrayActions {
  std::function<void()> Show;
  std::function<void()> OpenTerminal;
  std::function<void()> Refresh;
  std::function<void()> Quit;
};

// The menu's entries in the interface language of the moment (App::Lang).
std::vector<platform::TrayMenuItem> TrayMenu(const App& a, const TrayActions& actions);

// Keeps a tray's menu in the interface language: remembers the language the
// menu was built in and rebuilds it once App::Lang differs. The window stage
// calls follow every frame; between changes that is one comparison.
class TrayLanguage {
 public:
  void track(TrayActions actions, std::string lang);
  // Replaces `tray`'s menu when the language changed; nothing without a tray.
  void follow(const App& a, platform::Tray* tray);

 private:
  TrayActions actions_;
  std::string lang_;
};

using TrayFactory = std::function<Result<std::unique_ptr<platform::Tray>>(platform::TrayOptions)>;

// Creates the tray with `create` (the platform's by default). On failure logs
// "托盘不可用: " and the error to the standard error log and returns the error:
// the program then runs without a tray.
[[nodiscard]] Result<std::unique_ptr<platform::Tray>> SetupTray(App& a, TrayActions actions,
                                                                const TrayFactory& create = {});

}  // namespace quill::app
