// The Windows icon file format (.ico): a directory of images, each a 32-bit
// BMP (colour with straight alpha, then the 1-bit mask, rows bottom up) or,
// at 256 pixels as Windows' own icons have it, a PNG.
//
// THREAD-SAFETY: pure function; call from any thread.
#pragma once

#include <span>
#include <string>

#include "app/shell/app_icon.h"

namespace quill::appicon {

// The .ico file holding `images` in their order. Each image is square, 1 to
// 256 pixels a side.
std::string encodeIco(std::span<const app::IconImage> images);

}  // namespace quill::appicon
