// The tray on Windows: a notification-area icon (Shell_NotifyIconW,
// NOTIFYICON_VERSION_4) with its tooltip and a popup menu.
//
// The icon reports to a hidden window of its own, served by a thread of its
// own with its own message loop, so the tray keeps answering while the GLFW
// loop waits or is busy. The window is a hidden top-level window rather than
// a message-only one: only top-level windows get the "TaskbarCreated"
// broadcast, on which the icon is added again after Explorer restarts.
// A left click (or Enter/space on the focused icon) is the primary click;
// a right click or the context-menu key opens the menu at the click point.
// When the shell refuses the icon (no taskbar) creation fails, which is the
// caller's "run without a tray" path.
//
// THREAD-SAFETY: as Tray (platform/tray.h). The tray thread ends, and the
// icon is gone from the notification area, before remove() or the destructor
// returns.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "core/result.h"
#include "platform/tray.h"

namespace quill::platform {

class Win32Tray final : public Tray {
 public:
  // What the shell sends the hidden window for events on the icon.
  static constexpr UINT CallbackMessage = WM_APP + 1;

  [[nodiscard]] static quill::Result<std::unique_ptr<Win32Tray>> create(TrayOptions options);
  ~Win32Tray() override;
  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

  void setMenu(std::vector<TrayMenuItem> items) override;
  void remove() override;

  // The hidden window the icon reports to, and the thread that serves it
  // (for tests, which send it the shell's notifications); null once removed.
  HWND messageWindow() const;
  DWORD threadId() const;

  struct Impl;

 private:
  explicit Win32Tray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

namespace windows {

// The popup menu for `items`: command identifiers 1, 2, ... follow the
// items' positions (separators use one too), disabled items are greyed, and
// an '&' in a label is shown as such rather than underlining the next letter.
// The caller destroys it (DestroyMenu).
HMENU popupMenuFor(const std::vector<TrayMenuItem>& items);

}  // namespace windows

}  // namespace quill::platform
