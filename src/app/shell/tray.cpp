#include "app/shell/tray.h"

#include <utility>

#include "app/core/app.h"
#include "app/shell/app_icon.h"
#include "core/log.h"

namespace quill::app {

Result<std::unique_ptr<platform::Tray>> SetupTray(App& a, TrayActions actions,
                                                  const TrayFactory& create) {
  using platform::TrayMenuItem;
  platform::TrayOptions o;
  o.Id = "quill-wsl";
  o.Tooltip = "Quill WSL";
  IconImage icon = drawAppIcon(TrayIconSize);
  o.Icon = platform::TrayImage{std::move(icon.Rgba), icon.Width, icon.Height};
  o.Menu.push_back(TrayMenuItem{.Label = a.t("tray.show"), .OnClick = actions.Show});
  o.Menu.push_back(TrayMenuItem{.Label = a.t("tray.terminal"), .OnClick = actions.OpenTerminal});
  o.Menu.push_back(TrayMenuItem{.Label = a.t("tray.refresh"), .OnClick = actions.Refresh});
  o.Menu.push_back(TrayMenuItem::separator());
  o.Menu.push_back(TrayMenuItem{.Label = a.t("tray.quit"), .OnClick = actions.Quit});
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

  auto tray = create ? create(std::move(o)) : platform::createTray(std::move(o));
  if (!tray) {
    core::logLine("托盘不可用: " + tray.error().message());
    return fail(tray.error());
  }
  return std::move(*tray);
}

}  // namespace quill::app
