// Plain geometry values shared by the toolkit: points, sizes, rectangles and
// four-sided insets, all in device-independent pixels unless a name says
// otherwise. No drawing, no toolkit types.
//
// THREAD-SAFETY: values only.
#pragma once

#include <algorithm>
#include <ostream>

namespace quill::ui {

struct Vec2 {
  float x = 0;
  float y = 0;

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2&) const = default;
};

// x and y are the top-left corner; nothing keeps w or h non-negative, and empty() treats zero or
// negative sizes alike.
struct Rect {
  float x = 0;
  float y = 0;
  float w = 0;
  float h = 0;

  constexpr float right() const { return x + w; }
  constexpr float bottom() const { return y + h; }
  constexpr Vec2 min() const { return {x, y}; }
  constexpr Vec2 max() const { return {x + w, y + h}; }
  constexpr Vec2 center() const { return {x + w / 2, y + h / 2}; }
  constexpr bool empty() const { return w <= 0 || h <= 0; }
  // Half-open: {0,0,10,10} contains (0,0) but not (10,5), so two rectangles that share an edge
  // never both contain a point.
  constexpr bool contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h;
  }
  constexpr Rect translated(Vec2 d) const { return {x + d.x, y + d.y, w, h}; }
  // Scales about the origin, so the position moves as well as the size.
  constexpr Rect scaled(float s) const { return {x * s, y * s, w * s, h * s}; }
  // Disjoint rectangles give a zero size: {0,0,10,10} with {20,0,5,5} gives l = 20 and r = 10, so
  // w = 0 and empty() is true.
  constexpr Rect intersect(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.f, r - l), std::max(0.f, b - t)};
  }
  constexpr bool operator==(const Rect&) const = default;
};

// Fields follow top, right, bottom, left, so brace initialisation with four values follows that
// order.
struct Edges {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static constexpr Edges all(float v) { return {v, v, v, v}; }
  // Vertical and horizontal, in the order CSS writes them.
  static constexpr Edges vh(float v, float h) { return {v, h, v, h}; }
  // Total width the left and right insets take away.
  constexpr float horizontal() const { return left + right; }
  constexpr float vertical() const { return top + bottom; }
  constexpr bool operator==(const Edges&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Vec2& v) {
  return os << "(" << v.x << ", " << v.y << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "{" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "}";
}

}  // namespace quill::ui
