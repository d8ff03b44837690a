// The named icon set: our own outline drawings on a 24 x 24 grid, written as
// SVG path data and parsed once (on first use) into flattened polylines. They
// are drawn with no fill, a round-capped stroke of width 1.45 grid units in
// the current text colour, scaled to the requested size (see paint.h for the
// drawing). An unknown name has no icon and draws nothing.
//
// The path parser understands the commands the set uses: M L H V C S Q T A Z
// in absolute and relative form.
//
// THREAD-SAFETY: the set is built once under a static initialiser and then
// only read; safe from any thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "ui/geometry.h"

namespace quill::ui {

inline constexpr float kIconGrid = 24.f;
inline constexpr float kIconStroke = 1.45f;

struct IconPath {
  std::vector<Vec2> points;  // grid units
  bool closed = false;
};

struct Icon {
  std::vector<IconPath> paths;
};

[[nodiscard]] Result<Icon> parseSvgPath(std::string_view data);

// nullptr for a name that is not in the set.
const Icon* findIcon(std::string_view name);

// Every name in the set.
std::span<const std::string_view> iconNames();

}  // namespace quill::ui
