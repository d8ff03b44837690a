/*
 * The option checks that every platform's createTray runs before any platform-specific work.
 */
#include "platform/tray.h"

#include "core/format.h"

namespace quill::platform {

Status validateTrayOptions(const TrayOptions& options) {
  if (!options.Post) return fail("托盘需要一个投递回调的函数", ErrorKind::InvalidArgument);
  const TrayImage& icon = options.Icon;
  // The size is computed in size_t, so a large Width * Height does not overflow int; a 0x0 icon
  // with no pixels passes.
  if (icon.Width < 0 || icon.Height < 0 ||
      icon.Rgba.size() != static_cast<size_t>(icon.Width) * static_cast<size_t>(icon.Height) * 4)
    return fail(
        format("托盘图标尺寸不符: %dx%d, %d 字节", icon.Width, icon.Height, icon.Rgba.size()),
        ErrorKind::InvalidArgument);
  return ok();
}

}  // namespace quill::platform
