/*
 * Classifies a point in a window. Unless the window is maximised, a band `Border` wide along each
 * side gives an edge or a corner. Otherwise a point inside a drag area gives Caption, and anything
 * else is Client.
 */
#include "platform/frame_hit_test.h"

namespace quill::platform {

FrameHit hitTestFrame(const FrameHitQuery& q) {
  if (!q.Maximized && q.Border > 0) {
    const bool left = q.X < q.Border;
    // Left is tested first: with Width 10 and Border 6, X 5 is Left only and never Right as well.
    const bool right = !left && q.X >= q.Width - q.Border;
    const bool top = q.Y < q.Border;
    const bool bottom = !top && q.Y >= q.Height - q.Border;
    if (top) return left ? FrameHit::TopLeft : right ? FrameHit::TopRight : FrameHit::Top;
    if (bottom)
      return left ? FrameHit::BottomLeft : right ? FrameHit::BottomRight : FrameHit::Bottom;
    if (left) return FrameHit::Left;
    if (right) return FrameHit::Right;
  }
  for (const WindowRect& r : q.DragAreas)
    if (q.X >= r.X && q.Y >= r.Y && q.X < r.X + r.W && q.Y < r.Y + r.H) return FrameHit::Caption;
  return FrameHit::Client;
}

}  // namespace quill::platform
