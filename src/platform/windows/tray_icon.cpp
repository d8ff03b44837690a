/*
 * Scales RGBA tray artwork down by area averaging and turns it into an HICON. coverage works out,
 * for each output column and each output row, which source cells it overlaps and by how much.
 * fitIconImage weights each source pixel by its row weight times its column weight and sums the
 * colour weighted by alpha. iconFromImage copies the result into a 32-bit top-down DIB section,
 * pairs it with an all-zero monochrome mask and builds the icon from the two, deleting both
 * bitmaps whether or not that succeeds.
 */
#include "platform/windows/tray_icon.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/windows/win32.h"

namespace quill::platform::windows {
namespace {

// One source cell and the fraction of it that lies inside an output cell.
struct Tap {
  int Source;
  double Weight;
};

// For each of `to` cells, the source cells of `from` it covers and by how
// much: a cell spans from / to source cells, split at its edges.
std::vector<std::vector<Tap>> coverage(int from, int to) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
  const double span = static_cast<double>(from) / to;
  for (int d = 0; d < to; ++d) {
    const double begin = d * span;
    const double end = begin + span;
    // With from 5 and to 2, span is 2.5: output cell 1 runs from 2.5 to 5 and takes cell 2 with
    // weight 0.5 and cells 3 and 4 with weight 1 each, so an output cell's weights sum to span.
    for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
      const double w = std::min<double>(s + 1, end) - std::max<double>(s, begin);
      // Drops the zero or negative weights that floating-point rounding can leave at an edge.
      if (w > 0) taps[static_cast<size_t>(d)].push_back({s, w});
    }
  }
  return taps;
}

std::uint8_t channel(double v) {
  // Rounds to the nearest integer and clamps, so a value just past 0 or 255 cannot wrap around.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

TrayImage fitIconImage(const TrayImage& image, int size) {
  // Enlarging is left to the shell. If only one side is too big the result is still size by size:
  // 32×16 fitted to 16 becomes 16×16.
  if (size <= 0 || (image.Width <= size && image.Height <= size)) return image;
  const auto xs = coverage(image.Width, size);
  const auto ys = coverage(image.Height, size);
  TrayImage out{std::vector<std::uint8_t>(static_cast<size_t>(size) * size * 4), size, size};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double premultiplied[3] = {0, 0, 0};
      double alpha = 0, area = 0;
      for (const Tap& ty : ys[static_cast<size_t>(y)]) {
        for (const Tap& tx : xs[static_cast<size_t>(x)]) {
          const double w = ty.Weight * tx.Weight;
          const std::uint8_t* p =
              &image.Rgba[(static_cast<size_t>(ty.Source) * image.Width + tx.Source) * 4];
          // Weighting colour by alpha keeps a fully transparent source pixel out of the colour,
          // however dark its RGB.
          for (int c = 0; c < 3; ++c) premultiplied[c] += w * p[3] * p[c];
          alpha += w * p[3];
          area += w;
        }
      }
      std::uint8_t* q = &out.Rgba[(static_cast<size_t>(y) * size + x) * 4];
      // Dividing by the summed alpha undoes the weighting; where every covered pixel is
      // transparent, the colour is black.
      for (int c = 0; c < 3; ++c) q[c] = alpha > 0 ? channel(premultiplied[c] / alpha) : 0;
      // Alpha is averaged over the covered area: from 32 down to 16, each output pixel covers four
      // whole source pixels, so area is 4.
      q[3] = channel(alpha / area);
    }
  }
  return out;
}

quill::Result<UniqueIcon> iconFromImage(const TrayImage& image) {
  const size_t pixels = static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height);
  // The buffer must hold exactly four bytes per pixel, which keeps the copy loop below within it.
  if (image.Width <= 0 || image.Height <= 0 || image.Rgba.size() != pixels * 4)
    return fail("托盘图标尺寸不符", ErrorKind::InvalidArgument);

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height;  // negative: rows top to bottom, as ours
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP color = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (color == nullptr) return std::unexpected(core::lastWindowsError("无法创建托盘图标"));
  auto* bgra = static_cast<std::uint8_t*>(bits);
  // The DIB stores pixels as BGRA, so red and blue swap places; alpha is copied unchanged, as
  // straight alpha.
  for (size_t i = 0; i < pixels; ++i) {
    bgra[i * 4 + 0] = image.Rgba[i * 4 + 2];
    bgra[i * 4 + 1] = image.Rgba[i * 4 + 1];
    bgra[i * 4 + 2] = image.Rgba[i * 4 + 0];
    bgra[i * 4 + 3] = image.Rgba[i * 4 + 3];
  }
  // With a 32-bit colour bitmap the alpha decides; an all-zero mask makes a
  // drawer that ignores alpha paint the colours plainly instead of XOR-ing
  // them into the background.
  const size_t maskStride = (static_cast<size_t>(image.Width) + 15) / 16 * 2;
  std::vector<std::uint8_t> maskBits(maskStride * static_cast<size_t>(image.Height), 0);
  HBITMAP mask = ::CreateBitmap(image.Width, image.Height, 1, 1, maskBits.data());
  if (mask == nullptr) {
    Error err = core::lastWindowsError("无法创建托盘图标");
    ::DeleteObject(color);
    return std::unexpected(std::move(err));
  }
  ICONINFO parts{.fIcon = TRUE, .xHotspot = 0, .yHotspot = 0, .hbmMask = mask, .hbmColor = color};
  HICON icon = ::CreateIconIndirect(&parts);
  std::optional<Error> err;
  // The error is taken before DeleteObject can overwrite the thread's last error.
  if (icon == nullptr) err = core::lastWindowsError("无法创建托盘图标");
  // The icon holds copies of both bitmaps.
  ::DeleteObject(mask);
  ::DeleteObject(color);
  if (err) return std::unexpected(std::move(*err));
  return UniqueIcon(icon);
}

}  // namespace quill::platform::windows
