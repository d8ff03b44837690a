// The notification-area (tray) icon: an icon with a tooltip, a small menu and
// a click action. The caller builds the menu once and may replace it later;
// the icon stays until remove() or destruction.
//
// Callbacks (menu items, click) never run on the tray's own thread: each is
// handed to the Post function the caller supplies, which is expected to queue
// it for the UI thread. A callback posted just before remove() may still run
// after remove() has returned; the caller's queue decides what to do with it.
//
// This header does not draw menus, decode images or know about the
// application's actions. createTray picks the platform's implementation
// (StatusNotifierItem over D-Bus on Linux, posix/tray_sni.h; a notification-
// area icon on Windows, windows/tray_win32.h). A platform that has no tray
// (no session bus, nobody showing tray items, no taskbar) fails creation with
// an Error, which is the caller's "run without a tray" path.
//
// THREAD-SAFETY: a Tray may be used from any one thread at a time (normally
// the UI thread). setMenu and remove must not be called from inside Post
// itself; callbacks that Post later runs may call them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace quill::platform {

struct TrayMenuItem {
  std::string Label;
  bool Enabled = true;
  bool Separator = false;         // a divider line; Label, Enabled and OnClick unused
  std::function<void()> OnClick;  // may be empty: the item does nothing

  static TrayMenuItem separator() { return TrayMenuItem{.Separator = true}; }
};

// RGBA, 8 bits per channel, rows top to bottom, Width * Height * 4 bytes.
struct TrayImage {
  std::vector<std::uint8_t> Rgba;
  int Width = 0;
  int Height = 0;
};

struct TrayOptions {
  std::string Id;       // stable identifier, e.g. "quill-wsl"
  std::string Title;    // the name a tray host may list the item under; empty: Tooltip
  std::string Tooltip;  // Windows shows at most 127 characters of it
  TrayImage Icon;       // may be empty (Width and Height 0): no picture
  std::vector<TrayMenuItem> Menu;
  std::function<void()> OnActivate;  // a primary click on the icon; may be empty
  // Required: receives every callback to run (see the top of this file).
  std::function<void(std::function<void()>)> Post;
};

class Tray {
 public:
  // Removes the icon (as remove()).
  virtual ~Tray() = default;

  // Replaces the menu; a tray host that shows it picks the change up.
  virtual void setMenu(std::vector<TrayMenuItem> items) = 0;
  // Takes the icon off the tray and stops delivering callbacks. Idempotent.
  virtual void remove() = 0;
};

// The platform's tray. Fails with InvalidArgument for options it cannot show
// (no Post, an image whose size does not match its pixels), and with a
// plain error text when the desktop offers no tray.
// What every platform's createTray checks first: a Post function and an
// image whose size matches its pixels (InvalidArgument otherwise).
[[nodiscard]] Status validateTrayOptions(const TrayOptions& options);

[[nodiscard]] quill::Result<std::unique_ptr<Tray>> createTray(TrayOptions options);

}  // namespace quill::platform
