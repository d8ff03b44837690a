/*
 * SetupTray builds the tray options (the drawn 64-pixel icon, the translated menu, show-on-click
 * and a Post hook) and creates the tray through the given factory or the platform's. TrayLanguage
 * then keeps the menu's labels in App::Lang by rebuilding the whole menu from the same stored
 * actions whenever the language changes.
 */
#include "app/shell/tray.h"

#include <utility>

#include "app/core/app.h"
#include "app/shell/app_icon.h"
#include "core/log.h"

namespace quill::app {

std::vector<platform::TrayMenuItem> TrayMenu(const App& a, const TrayActions& actions) {
  using platform::TrayMenuItem;
  std::vector<TrayMenuItem> menu;
  menu.push_back(TrayMenuItem{.Label = a.t("tray.show"), .OnClick = actions.Show});
  menu.push_back(TrayMenuItem{.Label = a.t("tray.terminal"), .OnClick = actions.OpenTerminal});
  menu.push_back(TrayMenuItem{.Label = a.t("tray.refresh"), .OnClick = actions.Refresh});
  menu.push_back(TrayMenuItem::separator());
  menu.push_back(TrayMenuItem{.Label = a.t("tray.quit"), .OnClick = actions.Quit});
  return menu;
}

void TrayLanguage::track(TrayActions actions, std::string lang) {
  actions_ = std::move(actions);
  lang_ = std::move(lang);
}

void TrayLanguage::follow(const App& a, platform::Tray* tray) {
  // track must have stored the actions first, or the rebuilt menu has empty callbacks. When the
  // language equals the remembered one, this comparison is the only cost, so follow can run every
  // frame.
  if (!tray || a.Lang == lang_) return;
  lang_ = a.Lang;
  tray->setMenu(TrayMenu(a, actions_));
}

Result<std::unique_ptr<platform::Tray>> SetupTray(App& a, TrayActions actions,
                                                  const TrayFactory& create) {
  platform::TrayOptions o;
  o.Id = "quill-wsl";
  o.Tooltip = "Quill WSL";
  IconImage icon = drawAppIcon(TrayIconSize);
  o.Icon = platform::TrayImage{std::move(icon.Rgba), icon.Width, icon.Height};
  o.Menu = TrayMenu(a, actions);
  o.OnActivate = actions.Show;
  // Tray callbacks arrive on the tray's own thread; Dispatch carries them to
  // the UI thread and drops them once the window is gone. Without a
  // dispatcher (no window) they run where they arrive.
  o.Post = [dispatch = a.Dispatch](std::function<void()> fn) {
    if (dispatch)
      dispatch(std::move(fn));
    else if (fn)
      fn();
  };

  // An empty factory falls back to the platform's createTray. On error, the result's error is
  // logged and returned unchanged, and no tray exists.
  auto tray = create ? create(std::move(o)) : platform::createTray(std::move(o));
  if (!tray) {
    core::logLine("托盘不可用: " + tray.error().message());
    return fail(tray.error());
  }
  return std::move(*tray);
}

}  // namespace quill::app
