// Flex layout: the rows and columns every page is built from, laid out once
// per frame. A pure function over an array of nodes: it reads each node's
// style and writes its rectangle, and asks a Measurer for the natural size of
// leaves (text, icons). It knows nothing of drawing, input or ImGui, so it is
// tested on its own.
//
// The model is a useful subset of CSS flexbox: direction row or column,
// wrapping, gap, padding, grow and shrink with min/max clamping (automatic
// minimum = the min-content size, or 0 for scroll containers), cross-axis
// alignment with stretch, main-axis justification, percentages of the
// parent's inner size, out-of-flow (absolute) children at an offset, and
// scroll containers whose children may overflow. Borders take no layout
// space (padding includes them); there are no margins, no order, no
// baseline alignment and no align-content other than start.
//
// THREAD-SAFETY: pure; call from any thread on distinct node arrays.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "ui/geometry.h"

namespace quill::ui {

enum class Direction : std::uint8_t { Row, Column };
enum class Align : std::uint8_t { Auto, Start, Center, End, Stretch };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween };

// How a size constraint binds: an exact size, an upper bound, or none.
enum class SizeMode : std::uint8_t { Exactly, AtMost, Undefined };

inline constexpr float kAuto = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

struct Length {
  enum class Kind : std::uint8_t { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;

  static constexpr Length px(float v) { return {Kind::Px, v}; }
  static constexpr Length percent(float v) { return {Kind::Percent, v}; }
  constexpr bool operator==(const Length&) const = default;
};

struct FlexStyle {
  Direction direction = Direction::Column;
  bool wrap = false;
  float gap = 0;
  float crossGap = -1;  // between wrapped lines; negative means `gap`
  Edges padding;
  Length width;
  Length height;
  float minWidth = kAuto;  // kAuto: the automatic minimum
  float maxWidth = kUnbounded;
  float minHeight = kAuto;
  float maxHeight = kUnbounded;
  float grow = 0;
  float shrink = 1;
  Align alignItems = Align::Stretch;
  Align alignSelf = Align::Auto;
  Justify justify = Justify::Start;
  // Out of flow: sized like a fit-content child and placed at `offset` from
  // the parent's content box.
  bool absolute = false;
  Vec2 offset;
  // Children may overflow along this axis; the node scrolls them by `scroll`.
  bool scrollX = false;
  bool scrollY = false;
};

struct LayoutNode {
  FlexStyle style;
  std::int32_t firstChild = -1;
  std::int32_t nextSibling = -1;
  bool measured = false;  // a leaf sized by the Measurer
  Vec2 scroll;            // input: how far a scroll container is scrolled

  // Outputs.
  Rect rect;         // border box in root coordinates, ancestors' scroll applied
  Vec2 contentSize;  // extent of the children plus padding (for scrolling)
};

// Natural size of a measured leaf's content (without its padding) under the
// given constraints. With width AtMost w a wrapping text breaks its lines at w;
// with AtMost 0 it reports its min-content width.
class Measurer {
 public:
  virtual ~Measurer() = default;
  virtual Vec2 measure(std::int32_t node, float width, SizeMode widthMode, float height,
                       SizeMode heightMode) = 0;
};

enum class RootSizing : std::uint8_t {
  Fill,  // the root takes exactly `area`
  Fit,   // the root takes its natural size within `area`, placed at its corner
};

// Lays out the subtree at `root` inside `area` (root coordinates). Nodes
// outside the subtree are not touched. `measurer` may be null when no node is
// measured.
void computeLayout(std::span<LayoutNode> nodes, std::int32_t root, Rect area, Measurer* measurer,
                   RootSizing sizing = RootSizing::Fill);

}  // namespace quill::ui
