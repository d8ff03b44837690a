// The tray on Linux desktops: a StatusNotifierItem on the D-Bus session bus,
// with its menu exported through com.canonical.dbusmenu (what KDE Plasma,
// GNOME's AppIndicator extension, XFCE, waybar and the like show).
//
// On creation the item takes the bus name org.kde.StatusNotifierItem-<pid>-<n>,
// exports /StatusNotifierItem and /MenuBar and registers itself with
// org.kde.StatusNotifierWatcher. When no watcher owns that name (or there is
// no session bus) creation fails: nobody would show the icon. If a watcher
// appears later again (the panel restarts), the item registers anew.
//
// Each item has its own private bus connection served by its own thread; all
// libdbus calls on that connection happen there. The legacy XEmbed tray is
// not supported.
//
// THREAD-SAFETY: as Tray (platform/tray.h). The dispatch thread ends, and the
// bus name is released, before remove() or the destructor returns.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/tray.h"

namespace quill::platform {

struct SniOptions {
  // A D-Bus address ("unix:path=/run/user/1000/bus"). Empty: the session
  // bus, from DBUS_SESSION_BUS_ADDRESS or else $XDG_RUNTIME_DIR/bus. No bus
  // daemon is ever started for us.
  std::string BusAddress;
  // How long the watcher may take to accept the item.
  std::chrono::milliseconds WatcherTimeout{5000};
};

class SniTray final : public Tray {
 public:
  [[nodiscard]] static quill::Result<std::unique_ptr<SniTray>> create(TrayOptions options,
                                                                      SniOptions sni = {});
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  void setMenu(std::vector<TrayMenuItem> items) override;
  void remove() override;

  // The bus name the item owns (what the watcher was given).
  const std::string& busName() const;

  struct Impl;

 private:
  explicit SniTray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quill::platform
