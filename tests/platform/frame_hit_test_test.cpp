/*
 * Table-driven check of hitTestFrame on an 800 by 600 window. Points within Border pixels of an
 * edge report that edge, and points where two edges meet report the corner. Points inside a drag
 * area report Caption; anything else is Client. When maximized, no edge or corner is reported.
 */
#include "platform/frame_hit_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace quill::platform {
namespace {

// An 800 x 600 window, 6-pixel edges, a title bar dragged on its left and
// right parts (buttons between them and at the right end).
const std::vector<WindowRect> TitleBar = {{0, 0, 300, 36}, {400, 0, 280, 36}};

// One point to test, whether the window is maximized, and the expected result.
struct HitCase {
  const char* what;
  float x, y;
  bool maximized;
  FrameHit hit;
};

// Edges are half-open with Border 6: x below 6 is Left (5.9 yes, 6 no), and x from 794 (800 - 6)
// is Right. A drag rectangle excludes its right end, so x = 300 is Client. A point outside the
// window, such as x = -3, still counts as that edge. The top edge takes precedence over the
// caption.
const HitCase HitCases[] = {
    {"content", 400, 300, false, FrameHit::Client},
    {"drag area", 100, 20, false, FrameHit::Caption},
    {"second drag area", 500, 10, false, FrameHit::Caption},
    {"button between drag areas", 350, 20, false, FrameHit::Client},
    {"button at the right end", 750, 20, false, FrameHit::Client},
    {"drag area's right end is outside", 300, 20, false, FrameHit::Client},
    {"just below the title bar", 100, 36, false, FrameHit::Client},
    {"top edge over the title bar", 100, 2, false, FrameHit::Top},
    {"left edge", 0, 300, false, FrameHit::Left},
    {"left edge, last pixel", 5.9f, 300, false, FrameHit::Left},
    {"past the left edge", 6, 300, false, FrameHit::Client},
    {"right edge", 799, 300, false, FrameHit::Right},
    {"right edge, first pixel", 794, 300, false, FrameHit::Right},
    {"before the right edge", 793.9f, 300, false, FrameHit::Client},
    {"bottom edge", 400, 597, false, FrameHit::Bottom},
    {"top-left corner", 1, 1, false, FrameHit::TopLeft},
    {"top-right corner", 798, 3, false, FrameHit::TopRight},
    {"bottom-left corner", 2, 598, false, FrameHit::BottomLeft},
    {"bottom-right corner", 799, 599, false, FrameHit::BottomRight},
    {"left of the window", -3, 300, false, FrameHit::Left},
    {"maximised: no top edge", 100, 2, true, FrameHit::Caption},
    {"maximised: no left edge", 0, 300, true, FrameHit::Client},
    {"maximised: no corner", 799, 599, true, FrameHit::Client},
};

TEST(FrameHitTest, Table) {
  for (const HitCase& c : HitCases) {
    FrameHitQuery q;
    q.X = c.x;
    q.Y = c.y;
    q.Width = 800;
    q.Height = 600;
    q.Border = 6;
    q.Maximized = c.maximized;
    q.DragAreas = TitleBar;
    EXPECT_EQ(hitTestFrame(q), c.hit) << c.what;
  }
}

// FrameHitQuery defaults: with no Border set, the origin is Client.
TEST(FrameHitTest, NoBorderAndNoDragAreas) {
  FrameHitQuery q;
  q.Width = 800;
  q.Height = 600;
  q.X = 0;
  q.Y = 0;
  EXPECT_EQ(hitTestFrame(q), FrameHit::Client) << "no edges without a border";
  q.DragAreas = TitleBar;
  EXPECT_EQ(hitTestFrame(q), FrameHit::Caption);
  q.DragAreas = {};
  q.Border = 6;
  // With Border 6 the corner takes precedence at (0, 0), drag areas or not.
  EXPECT_EQ(hitTestFrame(q), FrameHit::TopLeft);
}

}  // namespace
}  // namespace quill::platform
