#include "app/shell/app_icon.h"

#include <algorithm>
#include <cmath>

namespace quill::app {
namespace {

struct V2 {
  float x, y;
};

// Signed distance (in units of the icon's side) from p to a box of half size
// h with corner radius r, centred at c.
float roundedBox(V2 p, V2 c, V2 h, float r) {
  const float qx = std::fabs(p.x - c.x) - h.x + r;
  const float qy = std::fabs(p.y - c.y) - h.y + r;
  const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  return outside + std::min(std::max(qx, qy), 0.f) - r;
}

// Distance from p to the segment a-b.
float segment(V2 p, V2 a, V2 b) {
  const float px = p.x - a.x, py = p.y - a.y, bx = b.x - a.x, by = b.y - a.y;
  const float t = std::clamp((px * bx + py * by) / (bx * bx + by * by), 0.f, 1.f);
  return std::hypot(px - bx * t, py - by * t);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// Coverage of a shape whose signed distance is d (icon units), one pixel of
// soft edge.
float coverage(float d, float pixelsPerUnit) {
  return std::clamp(0.5f - d * pixelsPerUnit, 0.f, 1.f);
}

}  // namespace

IconImage drawAppIcon(int size) {
  size = std::max(size, 1);
  IconImage img;
  img.Width = img.Height = size;
  img.Rgba.resize(static_cast<size_t>(size) * static_cast<size_t>(size) * 4);
  const float scale = static_cast<float>(size);
  // Small icons get a slimmer margin so the square fills the tray slot.
  const float margin = size <= 32 ? 0.02f : 0.06f;
  const float half = 0.5f - margin;
  const float radius = 0.22f;
  const float stroke = size <= 32 ? 0.055f : 0.045f;

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const V2 p{(static_cast<float>(x) + 0.5f) / scale, (static_cast<float>(y) + 0.5f) / scale};
      const float box = roundedBox(p, {0.5f, 0.5f}, {half, half}, radius);
      const float a = coverage(box, scale);
      // Blue (#3D6FFF) at the top left to violet (#7A4DF0) at the bottom right,
      // lightened a little along the top edge.
      const float t = std::clamp((p.x + p.y - 2 * margin) / (2 - 4 * margin), 0.f, 1.f);
      float r = mix(61, 122, t), g = mix(111, 77, t), b = mix(255, 240, t);
      const float sheen = std::clamp(1 - (p.y - margin) / 0.35f, 0.f, 1.f) * 0.12f;
      r = mix(r, 255, sheen);
      g = mix(g, 255, sheen);
      b = mix(b, 255, sheen);

      // The prompt: a chevron and an underscore, in white.
      const float chevron = std::min(segment(p, {0.30f, 0.34f}, {0.47f, 0.50f}),
                                     segment(p, {0.47f, 0.50f}, {0.30f, 0.66f})) -
                            stroke;
      const float underscore = segment(p, {0.54f, 0.66f}, {0.71f, 0.66f}) - stroke;
      const float ink = coverage(std::min(chevron, underscore), scale);
      r = mix(r, 255, ink);
      g = mix(g, 255, ink);
      b = mix(b, 255, ink);

      std::uint8_t* px =
          &img.Rgba[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) *
                    4];
      px[0] = static_cast<std::uint8_t>(std::lround(r));
      px[1] = static_cast<std::uint8_t>(std::lround(g));
      px[2] = static_cast<std::uint8_t>(std::lround(b));
      px[3] = static_cast<std::uint8_t>(std::lround(a * 255));
    }
  }
  return img;
}

}  // namespace quill::app
