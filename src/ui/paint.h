// Drawing helpers shared by the toolkit and by views that draw something
// custom into an ImGui draw list.
//
// THREAD-SAFETY: UI thread only (ImGui draw lists).
#pragma once

#include "theme/color.h"
#include "ui/geometry.h"
#include "ui/icons.h"

struct ImDrawList;

namespace quill::ui {

// Strokes `icon` into a sizePx x sizePx square at topLeftPx (device pixels).
void drawIcon(ImDrawList* dl, const Icon& icon, Vec2 topLeftPx, float sizePx, theme::Color color);

}  // namespace quill::ui
