// The program's own icon artwork: a white terminal prompt (">_") on a rounded
// square shading from blue to violet. It is drawn in code, anti-aliased, at
// whatever size is asked for, so the window icon (256 x 256) and the tray icon
// (64 x 64) come from the same drawing and no image file ships with the
// program. Nothing here hands the image to a window or a tray.
//
// THREAD-SAFETY: pure function; call from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace quill::app {

inline constexpr int WindowIconSize = 256;
inline constexpr int TrayIconSize = 64;

struct IconImage {
  std::vector<std::uint8_t> Rgba;  // rows top to bottom, 4 bytes a pixel, straight alpha
  int Width = 0;
  int Height = 0;
};

// The artwork at `size` x `size` pixels (at least 1).
IconImage drawAppIcon(int size);

}  // namespace quill::app
