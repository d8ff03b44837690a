/*
 * Packs square RGBA images into one .ico byte string. Each image is checked, then encoded as PNG
 * through stb_image_write if it is 256 pixels wide, or as a 32-bit DIB with a transparency mask
 * otherwise. The output is a 6-byte header, one 16-byte directory entry per image, then the bodies
 * in input order, each entry's offset being the header and directory size plus all earlier bodies.
 * A bad image throws invalid_argument and a PNG failure throws runtime_error.
 */
#include "appicon/ico.h"

#include <stb_image_write.h>

#include <cstdint>
#include <stdexcept>

namespace quill::appicon {
namespace {

// Writes little-endian. put32 is two put16 calls, low half first.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

std::string png(const app::IconImage& img) {
  std::string out;
  // stb hands over the PNG in chunks, and each chunk is appended to out. The row stride is Width *
  // 4 bytes.
  auto append = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                           static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &out, img.Width, img.Height, 4, img.Rgba.data(),
                              img.Width * 4)) {
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

// BITMAPINFOHEADER (its height counts the mask too), BGRA rows and the mask,
// both bottom up; the mask marks the fully transparent pixels for programs
// that ignore alpha.
std::string bmp(const app::IconImage& img) {
  const auto w = static_cast<std::uint32_t>(img.Width), h = static_cast<std::uint32_t>(img.Height);
  // Mask rows pad to whole 32-bit words: w = 48 gives (48 + 31) / 32 * 4 = 8 bytes.
  const std::uint32_t maskRow = (w + 31) / 32 * 4;
  std::string out;
  put32(out, 40);
  put32(out, w);
  put32(out, h * 2);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // BI_RGB
  // For w = h = 16: 16 * 16 * 4 + 4 * 16 = 1088 bytes.
  put32(out, w * h * 4 + maskRow * h);
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution, palette
  // Unsigned countdown: the test runs before the decrement, so y goes from h - 1 down to 0 without
  // wrapping.
  for (std::uint32_t y = h; y-- > 0;) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = &img.Rgba[(y * w + x) * 4];
      out += static_cast<char>(p[2]);
      out += static_cast<char>(p[1]);
      out += static_cast<char>(p[0]);
      out += static_cast<char>(p[3]);
    }
  }
  for (std::uint32_t y = h; y-- > 0;) {
    std::string row(maskRow, '\0');
    for (std::uint32_t x = 0; x < w; ++x) {
      // Bit 7 is the leftmost pixel: x = 9 sets byte 1 with 0x40.
      if (img.Rgba[(y * w + x) * 4 + 3] == 0) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
    out += row;
  }
  return out;
}

}  // namespace

std::string encodeIco(std::span<const app::IconImage> images) {
  std::vector<std::string> bodies;
  for (const app::IconImage& img : images) {
    // Rgba must hold exactly Width * Height * 4 bytes, so the encoders never index past it.
    if (img.Width != img.Height || img.Width < 1 || img.Width > 256 ||
        img.Rgba.size() != static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height) * 4) {
      throw std::invalid_argument("icon images must be square RGBA, 1 to 256 pixels");
    }
    bodies.push_back(img.Width == 256 ? png(img) : bmp(img));
  }
  std::string out;
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<unsigned>(images.size()));
  // The bodies start after the 6-byte header and 16 bytes per entry: with two images, the first
  // body is at 38.
  auto offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = images[i].Width;
    // The field is one byte, so 256 is written as 0.
    out += static_cast<char>(size == 256 ? 0 : size);  // 0 means 256
    out += static_cast<char>(size == 256 ? 0 : size);
    out += '\0';  // no palette
    out += '\0';
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(bodies[i].size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const std::string& b : bodies) out += b;
  return out;
}

}  // namespace quill::appicon
