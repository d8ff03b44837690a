// The tray's picture on Windows: our RGBA artwork averaged down to the size
// the taskbar draws (the shell's own scaling of a large icon is coarse) and
// turned into an HICON that keeps the alpha channel.
//
// THREAD-SAFETY: free functions; an icon may be used and destroyed on any
// thread.
#pragma once

#include <windows.h>

#include <utility>

#include "core/result.h"
#include "platform/tray.h"

namespace quill::platform::windows {

// The one owner of an icon handle, destroyed with DestroyIcon.
class UniqueIcon {
 public:
  UniqueIcon() = default;
  explicit UniqueIcon(HICON icon) : icon_(icon) {}
  UniqueIcon(UniqueIcon&& o) noexcept : icon_(std::exchange(o.icon_, nullptr)) {}
  UniqueIcon& operator=(UniqueIcon&& o) noexcept {
    if (this != &o) reset(std::exchange(o.icon_, nullptr));
    return *this;
  }
  UniqueIcon(const UniqueIcon&) = delete;
  UniqueIcon& operator=(const UniqueIcon&) = delete;
  ~UniqueIcon() { reset(); }

  HICON get() const { return icon_; }
  explicit operator bool() const { return icon_ != nullptr; }
  void reset(HICON icon = nullptr) {
    if (icon_ != nullptr) ::DestroyIcon(icon_);
    icon_ = icon;
  }

 private:
  HICON icon_ = nullptr;
};

// `image` reduced to size × size by area averaging; colours are weighted by
// their alpha so transparent pixels do not darken the edges. An image no
// larger than `size` either way comes back unchanged (the shell enlarges it).
TrayImage fitIconImage(const TrayImage& image, int size);

// An icon from a 32-bit top-down DIB with straight alpha (and an empty
// mask, which a 32-bit colour bitmap makes unused). `image` must be
// non-empty and its size must match its pixels.
quill::Result<UniqueIcon> iconFromImage(const TrayImage& image);

}  // namespace quill::platform::windows
