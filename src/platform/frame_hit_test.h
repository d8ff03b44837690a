// Which part of a window with a self-drawn title bar lies under a point: the
// resize edges and corners, the areas that drag the window, or the content.
// The Windows frame answers WM_NCHITTEST with it and the GLFW host on Linux
// moves and resizes by it; pure geometry, so both systems test the table.
//
// THREAD-SAFETY: pure function; call from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/window.h"

namespace quill::platform {

enum class FrameHit : std::uint8_t {
  Client,
  Caption,  // drags the window
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

struct FrameHitQuery {
  float X = 0, Y = 0;           // the point, window coordinates
  float Width = 0, Height = 0;  // the window's content, window coordinates
  float Border = 0;             // width of the resize edges; none when maximised
  bool Maximized = false;
  std::span<const WindowRect> DragAreas;
};

// Edges win over drag areas (the title bar's top edge still resizes); a
// point outside the window is on the edge it lies beyond.
FrameHit hitTestFrame(const FrameHitQuery& q);

}  // namespace quill::platform
