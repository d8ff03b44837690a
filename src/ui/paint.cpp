// Layout of the frame's layers, the hit list for the next frame, and drawing
// through ImGui draw lists (one ImGui window per layer, so text inputs of a
// lower layer never draw over a dialog).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "core/utf8.h"
#include "ui/paint.h"
#include "ui/text_layout.h"
#include "ui/ui_internal.h"

namespace quill::ui {
namespace {

ImU32 toU32(Color c, float opacity = 1) {
  float a = static_cast<float>(c.A) * std::clamp(opacity, 0.f, 1.f);
  return IM_COL32(c.R, c.G, c.B, static_cast<int>(std::lround(a)));
}

ImVec2 px(Vec2 v, float s) { return {v.x * s, v.y * s}; }

// Snaps a dp rectangle to whole device pixels.
struct PxRect {
  ImVec2 min, max;
};
PxRect snap(const Rect& r, float s) {
  return {{std::round(r.x * s), std::round(r.y * s)},
          {std::round(r.right() * s), std::round(r.bottom() * s)}};
}

float clampRadius(float r, const PxRect& p) {
  float limit = std::min(p.max.x - p.min.x, p.max.y - p.min.y) / 2;
  return std::max(0.f, std::min(r, limit));
}

Visual combine(const Visual& a, const Visual& b) {
  return {a.opacity * b.opacity, a.scale * b.scale, a.translate + b.translate};
}

// Applies a subtree's opacity, scale (about the rectangle's centre) and
// offset to the vertices it added.
void transformVertices(ImDrawList* dl, int start, const Visual& v, ImVec2 center, float s) {
  for (int i = start; i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& vert = dl->VtxBuffer[i];
    if (v.scale != 1) {
      vert.pos.x = center.x + (vert.pos.x - center.x) * v.scale;
      vert.pos.y = center.y + (vert.pos.y - center.y) * v.scale;
    }
    vert.pos.x += v.translate.x * s;
    vert.pos.y += v.translate.y * s;
    if (v.opacity < 1) {
      ImU32 a = (vert.col >> IM_COL32_A_SHIFT) & 0xFF;
      a = static_cast<ImU32>(std::lround(static_cast<float>(a) * std::max(0.f, v.opacity)));
      vert.col = (vert.col & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
    }
  }
}

void drawShadow(ImDrawList* dl, const PxRect& r, float radius, const Shadow& sh, float s) {
  if (sh.color.A == 0) return;
  // Nested translucent layers stand in for a Gaussian blur: rings from half
  // the blur inside the box's edge to half the blur outside it, each adding
  // the same small opacity, so the edge sits near half strength and fades
  // evenly; with steps of a couple of pixels no band is visible.
  const float blur = sh.blur * s;
  const float grow = sh.spread * s;
  const ImVec2 off = px(sh.offset, s);
  const int layers = std::clamp(static_cast<int>(blur / 2.f), 1, 24);
  const float total = static_cast<float>(sh.color.A) / 255.f;
  const float each = 1.f - std::pow(1.f - total, 1.f / static_cast<float>(layers));
  Color c = sh.color;
  c.A = static_cast<std::uint8_t>(std::clamp(std::lround(each * 255.f), 1L, 255L));
  const ImU32 col = toU32(c);
  for (int k = layers; k >= 1; --k) {
    float spread = grow + blur * (static_cast<float>(k) / static_cast<float>(layers) - 0.5f);
    float inset = std::min({spread, 0.f});
    // A ring shrunk past the box's half size would turn inside out.
    inset = std::max(inset, -0.5f * std::min(r.max.x - r.min.x, r.max.y - r.min.y) + 1.f);
    if (spread < 0) spread = inset;
    dl->AddRectFilled({r.min.x + off.x - spread, r.min.y + off.y - spread},
                      {r.max.x + off.x + spread, r.max.y + off.y + spread}, col,
                      std::max(0.f, radius + spread));
  }
}

// Where a line of `lineWidth` starts in `rect` under `align`.
float lineStart(TextAlign align, const Rect& rect, float lineWidth) {
  switch (align) {
    case TextAlign::Center: return rect.x + (rect.w - lineWidth) / 2;
    case TextAlign::End: return rect.x + rect.w - lineWidth;
    case TextAlign::Start: break;
  }
  return rect.x;
}

}  // namespace

void drawIcon(ImDrawList* dl, const Icon& icon, Vec2 topLeftPx, float sizePx, Color color) {
  const float k = sizePx / kIconGrid;
  // Thinner than a device pixel reads as grey; keep at least one.
  const float stroke = std::max(1.f, kIconStroke * k);
  const ImU32 col = toU32(color);
  for (const IconPath& path : icon.paths) {
    if (path.points.empty()) continue;
    ImVector<ImVec2> pts;
    pts.reserve(static_cast<int>(path.points.size()));
    for (Vec2 p : path.points) pts.push_back({topLeftPx.x + p.x * k, topLeftPx.y + p.y * k});
    bool dot = true;
    for (const ImVec2& p : pts)
      if (std::fabs(p.x - pts[0].x) > 0.05f || std::fabs(p.y - pts[0].y) > 0.05f) dot = false;
    if (dot) {
      dl->AddCircleFilled(pts[0], stroke * 0.75f, col, 12);
      continue;
    }
    int count = pts.Size;
    if (path.closed && count > 2 && pts[0].x == pts[count - 1].x && pts[0].y == pts[count - 1].y)
      --count;
    dl->AddPolyline(pts.Data, count, col, path.closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                    stroke);
    if (!path.closed) {
      // Round caps.
      dl->AddCircleFilled(pts[0], stroke / 2, col, 8);
      dl->AddCircleFilled(pts[count - 1], stroke / 2, col, 8);
    }
  }
}

namespace {

void drawLine(ImDrawList* dl, const Node& n, const Rect& rect, float s) {
  if (n.line.size() < 2) return;
  // Inset by half the stroke, so the extremes are drawn whole.
  const float inset = n.lineWidth / 2;
  const float w = std::max(0.f, rect.w - 2 * inset);
  const float h = std::max(0.f, rect.h - 2 * inset);
  ImVector<ImVec2> pts;
  pts.reserve(static_cast<int>(n.line.size()));
  for (Vec2 p : n.line) {
    pts.push_back({(rect.x + inset + p.x * w) * s, (rect.y + inset + p.y * h) * s});
  }
  dl->AddPolyline(pts.Data, pts.Size, toU32(n.iconColor), ImDrawFlags_None,
                  std::max(1.f, n.lineWidth * s));
}

}  // namespace

Visual Ui::Impl::enterVisual(const Node& n) {
  Visual v;
  if (!n.enter) return v;
  const ElementState* st = store.find(n.id);
  if (!st) return v;
  double t = input.Time - st->createdTime;
  if (t >= n.enter->duration || n.enter->duration <= 0) return v;
  transitionsRunning = true;
  float p = n.enter->easing(static_cast<float>(std::max(0.0, t) / n.enter->duration));
  v.opacity = n.enter->opacity + (1 - n.enter->opacity) * p;
  if (!input.ReducedMotion) {
    v.translate = n.enter->offset * (1 - p);
    v.scale = n.enter->scale + (1 - n.enter->scale) * p;
  }
  return v;
}

void Ui::Impl::layoutLayers() {
  const Rect view{0, 0, input.Viewport.x, input.Viewport.y};
  for (Layer& layer : tree.layers) {
    if (layer.kind == LayerKind::Page || layer.kind == LayerKind::Modal) {
      computeLayout(tree.layout, layer.root, view, this, RootSizing::Fill);
      continue;
    }
    // Popovers and tooltips sit next to their anchor as laid out this frame.
    auto it = index.find(layer.anchor);
    if (it == index.end()) {
      layoutOf(layer.root).rect = {};
      continue;
    }
    const Rect anchor = layoutOf(it->second).rect;
    computeLayout(tree.layout, layer.root, view, this, RootSizing::Fit);
    const Vec2 size{layoutOf(layer.root).rect.w, layoutOf(layer.root).rect.h};
    const float gapY = layer.kind == LayerKind::Tooltip ? 6.f : 4.f;
    constexpr float kMargin = 8;
    bool above = layer.placement == Placement::AboveStart || layer.placement == Placement::AboveEnd;
    float below = anchor.bottom() + gapY, over = anchor.y - gapY - size.y;
    if (!above && below + size.y > view.h - kMargin && over >= kMargin) above = true;
    if (above && over < kMargin && below + size.y <= view.h - kMargin) above = false;
    float y = above ? over : below;
    float x;
    if (layer.kind == LayerKind::Tooltip)
      x = anchor.x + (anchor.w - size.x) / 2;
    else if (layer.placement == Placement::BelowEnd || layer.placement == Placement::AboveEnd)
      x = anchor.right() - size.x;
    else
      x = anchor.x;
    x = std::clamp(x, kMargin, std::max(kMargin, view.w - kMargin - size.x));
    y = std::clamp(y, kMargin, std::max(kMargin, view.h - kMargin - size.y));
    computeLayout(tree.layout, layer.root, {x, y, size.x, size.y}, this, RootSizing::Fill);
  }
  // Scroll containers remember their extent for clamping and wheel input.
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    const Node& n = tree.nodes[i];
    if (!n.scrollable) continue;
    ElementState& st = touch(n.id);
    st.contentSize = tree.layout[i].contentSize;
    st.viewportSize = {tree.layout[i].rect.w, tree.layout[i].rect.h};
  }
}

void Ui::Impl::collectHits() {
  std::vector<Hit> hits;
  std::vector<Id> focusOrder;
  tree.clips.assign(tree.nodes.size(), Rect{});
  // The topmost blocking layer and the topmost modal, before the walk: the
  // focus order holds nothing below the former.
  int floor = 0;
  int modal = 0;
  for (std::size_t li = 0; li < tree.layers.size(); ++li) {
    if (tree.layers[li].blocks()) floor = static_cast<int>(li);
    if (tree.layers[li].kind == LayerKind::Modal) modal = static_cast<int>(li);
  }
  const Rect view{0, 0, input.Viewport.x, input.Viewport.y};
  for (std::size_t li = 0; li < tree.layers.size(); ++li) {
    const Layer& layer = tree.layers[li];
    // Depth-first in drawing order.
    std::vector<std::pair<std::int32_t, Rect>> stack{{layer.root, view}};
    while (!stack.empty()) {
      auto [i, clip] = stack.back();
      stack.pop_back();
      const Node& n = node(i);
      const LayoutNode& ln = layoutOf(i);
      tree.clips[static_cast<std::size_t>(i)] = clip;
      Rect visible = ln.rect.intersect(clip);
      std::uint8_t flags = 0;
      if (n.interactive) flags |= HitInteractive;
      if (!n.tooltip.empty()) flags |= HitTooltip;
      if (n.blocks) flags |= HitBlocks;
      if (n.passesModal) flags |= HitPassesModal;
      if (n.letsPass) flags |= HitLetsPass;
      if (n.scrollable) flags |= HitScroll;
      if (n.kind == NodeKind::Input) flags |= HitInput;
      if (flags && !visible.empty() && layer.kind != LayerKind::Tooltip)
        hits.push_back({n.id, visible, static_cast<int>(li), flags, n.disabled});
      if ((n.focusable || n.kind == NodeKind::Input) && !n.disabled && !visible.empty() &&
          static_cast<int>(li) >= floor)
        focusOrder.push_back(n.id);
      Rect childClip = n.clip ? clip.intersect(ln.rect) : clip;
      // Push children in reverse so the first child is visited first.
      std::vector<std::int32_t> kids;
      for (std::int32_t c = ln.firstChild; c >= 0; c = layoutOf(c).nextSibling) kids.push_back(c);
      for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, childClip});
    }
  }
  // Hits keep every layer so the floor can be applied next frame.
  prevHits = std::move(hits);
  prevFocusOrder = std::move(focusOrder);
  prevBlockFloor = floor;
  prevModal = modal;
}

void Ui::Impl::paintTree(const FrameTree& t, std::int32_t root, ImDrawList* dl, const Visual& extra,
                         bool live) {
  const float s = input.Scale;
  const theme::designTokens& pal = input.Palette;
  const int floor = prevBlockFloor;

  // What a node takes from its ancestors.
  struct Above {
    bool transformed = false;  // one moves, scales or fades
    bool entering = false;     // one is in its enter transition
    bool inert = false;        // one is disabled
  };
  struct Frame {
    static void paint(Ui::Impl& m, const FrameTree& t, std::int32_t i, ImDrawList* dl,
                      const Visual& extra, bool live, const Above& above, float s,
                      const theme::designTokens& pal, int floor) {
      const Node& n = t.nodes[static_cast<std::size_t>(i)];
      const LayoutNode& ln = t.layout[static_cast<std::size_t>(i)];
      const Rect clip =
          t.clips.empty() ? Rect{0, 0, 1e9f, 1e9f} : t.clips[static_cast<std::size_t>(i)];
      if (ln.rect.intersect(clip).empty() && !ln.rect.empty()) return;
      if (ln.rect.empty() && ln.firstChild < 0) return;

      Visual v{n.opacity, n.scale, n.translate};
      const Visual entry = live ? m.enterVisual(n) : Visual{};
      v = combine(v, entry);
      v = combine(v, extra);
      if (n.disabled) v.opacity *= 0.45f;
      const bool transformed = !v.identity();
      const int vtxStart = dl->VtxBuffer.Size;

      const PxRect r = snap(ln.rect, s);
      const float radius = clampRadius(n.radius * s, r);
      if (n.shadow) drawShadow(dl, r, radius, *n.shadow, s);
      if (n.background && n.background->A > 0)
        dl->AddRectFilled(r.min, r.max, toU32(*n.background), radius);

      switch (n.kind) {
        case NodeKind::Text: paintText(m, n, ln.rect, dl, s); break;
        case NodeKind::Icon:
          if (n.icon) drawIcon(dl, *n.icon, ln.rect.min() * s, n.iconSize * s, n.iconColor);
          break;
        case NodeKind::Line: drawLine(dl, n, ln.rect, s); break;
        case NodeKind::Input: {
          // An input takes keys and focus requests while its card is still
          // animating in, so what is typed in the first moments of a dialog
          // is kept. A one-line input draws into this layer's list and so
          // moves and fades with the subtree. A multi-line one draws into a
          // child window of its own that no transform reaches: while it
          // enters it runs unseen under a still copy, and under a lasting
          // transform it only shows its text.
          const bool editable = live && n.layer >= floor && !above.inert && !n.disabled;
          const bool moving = above.transformed || transformed;
          const bool entering = above.entering || !entry.identity();
          const bool multiline =
              editable && m.inputs[static_cast<std::size_t>(n.input)].options.multiline;
          if (editable && (!moving || !multiline)) {
            paintInputWidget(m, n, ln.rect, s, false);
          } else {
            if (editable && entering) paintInputWidget(m, n, ln.rect, s, true);
            paintInputStatic(m, n, ln.rect, dl, s, live);
          }
          break;
        }
        case NodeKind::Box: break;
      }

      const bool clipChildren = n.clip && ln.firstChild >= 0;
      if (clipChildren) {
        Rect c = clip.intersect(ln.rect);
        ImGui::PushClipRect(px(c.min(), s), px(c.max(), s), true);
      }
      for (std::int32_t c = ln.firstChild; c >= 0;
           c = t.layout[static_cast<std::size_t>(c)].nextSibling)
        paint(m, t, c, dl, Visual{}, live,
              {above.transformed || transformed, above.entering || !entry.identity(),
               above.inert || n.disabled},
              s, pal, floor);
      if (n.scrollable) {
        float content = ln.contentSize.y, view = ln.rect.h;
        if (content > view + 0.5f) {
          float thumb = std::max(24.f, view * view / content);
          float frac = std::clamp(ln.scroll.y / (content - view), 0.f, 1.f);
          float y = ln.rect.y + (view - thumb) * frac;
          Rect bar{ln.rect.right() - 6, y + 2, 4, thumb - 4};
          dl->AddRectFilled(px(bar.min(), s), px(bar.max(), s), toU32(pal.Line3), 2 * s);
        }
      }
      if (clipChildren) ImGui::PopClipRect();

      if (n.borderWidth > 0 && n.borderColor.A > 0) {
        const float bw = std::max(1.f, std::round(n.borderWidth * s));
        const ImU32 col = toU32(n.borderColor);
        if (n.borderSides == SideAll) {
          dl->AddRect({r.min.x + bw / 2, r.min.y + bw / 2}, {r.max.x - bw / 2, r.max.y - bw / 2},
                      col, std::max(0.f, radius - bw / 2), 0, bw);
        } else {
          if (n.borderSides & SideTop) dl->AddRectFilled(r.min, {r.max.x, r.min.y + bw}, col);
          if (n.borderSides & SideBottom) dl->AddRectFilled({r.min.x, r.max.y - bw}, r.max, col);
          if (n.borderSides & SideLeft) dl->AddRectFilled(r.min, {r.min.x + bw, r.max.y}, col);
          if (n.borderSides & SideRight) dl->AddRectFilled({r.max.x - bw, r.min.y}, r.max, col);
        }
      }
      if (live && m.focusVisible && m.focused == n.id && n.kind != NodeKind::Input) {
        float o = 2 * s;
        dl->AddRect({r.min.x - o, r.min.y - o}, {r.max.x + o, r.max.y + o}, toU32(pal.Accent),
                    radius + o, 0, 2 * s);
      }

      if (transformed) {
        ImVec2 center{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
        transformVertices(dl, vtxStart, v, center, s);
      }
    }
  };
  (void)pal;
  Frame::paint(*this, t, root, dl, extra, live, Above{}, s, pal, floor);
}

void paintText(Ui::Impl& m, const Node& n, const Rect& rect, ImDrawList* dl, float s) {
  const TextStyle& st = n.textStyle;
  Face face = m.faceFor(st);
  if (!face.font) return;
  AdvanceFn adv = [&](char32_t c) { return m.advance(face, st, c); };
  const float lh = m.lineAdvance(face, st);
  const ImU32 col = toU32(st.color);

  auto drawRun = [&](std::string_view run, float x, float y, bool ellipsis) {
    ImVec2 pos{std::round(x * s), std::round(y * s)};
    if (!st.tabular) {
      dl->AddText(face.font, face.pixelSize, pos, col, run.data(), run.data() + run.size());
    } else {
      float cx = x;
      for (std::size_t p = 0; p < run.size();) {
        std::size_t b = p;
        char32_t c = core::decodeUtf8(run, p);
        float w = adv(c);
        float gx = cx;
        if (c >= '0' && c <= '9')
          gx += (w - m.advance(face, TextStyle{st.size, st.weight, st.family}, c)) / 2;
        dl->AddText(face.font, face.pixelSize, {std::round(gx * s), pos.y}, col, run.data() + b,
                    run.data() + p);
        cx += w;
      }
      x = cx;
    }
    if (ellipsis) {
      float w = 0;
      for (std::size_t p = 0; p < run.size();) w += adv(core::decodeUtf8(run, p));
      static const char kDots[] = "\xE2\x80\xA6";
      dl->AddText(face.font, face.pixelSize, {std::round((x + (st.tabular ? 0 : w)) * s), pos.y},
                  col, kDots, kDots + 3);
    }
  };

  const float glyphOffset = (lh - face.lineHeight) / 2;
  auto alignX = [&](float lineWidth) { return lineStart(st.align, rect, lineWidth); };
  std::string_view text = n.text;
  if (st.wrap) {
    auto lines = breakLines(text, rect.w + 0.5f, adv);
    float y = rect.y;
    for (const TextLine& l : lines) {
      drawRun(text.substr(l.begin, l.end - l.begin), alignX(l.width), y + glyphOffset, false);
      y += lh;
    }
    return;
  }
  std::string_view first = text.substr(0, text.find('\n'));
  float y = rect.y + (rect.h - lh) / 2 + glyphOffset;
  if (st.truncate) {
    Ellipsized e = ellipsize(first, rect.w + 0.5f, adv);
    drawRun(first.substr(0, e.keepBytes), alignX(e.width), y, e.ellipsis);
  } else {
    float w = 0;
    for (std::size_t p = 0; p < first.size();) w += adv(core::decodeUtf8(first, p));
    drawRun(first, alignX(w), y, false);
  }
}

Rect textExtent(Ui::Impl& m, const Node& n, const Rect& rect) {
  const TextStyle& st = n.textStyle;
  Face face = m.faceFor(st);
  AdvanceFn adv = [&](char32_t c) { return m.advance(face, st, c); };
  const float lh = m.lineAdvance(face, st);
  auto alignX = [&](float lineWidth) { return lineStart(st.align, rect, lineWidth); };
  std::string_view text = n.text;
  if (st.wrap) {
    auto lines = breakLines(text, rect.w + 0.5f, adv);
    float left = rect.x, right = rect.x;
    for (const TextLine& l : lines) {
      left = std::min(left, alignX(l.width));
      right = std::max(right, alignX(l.width) + l.width);
    }
    return {left, rect.y, right - left, lh * static_cast<float>(lines.size())};
  }
  std::string_view first = text.substr(0, text.find('\n'));
  float w = 0;
  if (st.truncate) {
    w = ellipsize(first, rect.w + 0.5f, adv).width;
  } else {
    for (std::size_t p = 0; p < first.size();) w += adv(core::decodeUtf8(first, p));
  }
  return {alignX(w), rect.y + (rect.h - lh) / 2, w, lh};
}

int missingGlyphs(Ui::Impl& m, const Node& n) {
  Face face = m.faceFor(n.textStyle);
  if (!face.font) return 0;
  int missing = 0;
  for (std::size_t p = 0; p < n.text.size();) {
    char32_t c = core::decodeUtf8(n.text, p);
    if (c < 0x20) continue;  // line breaks and tabs are not drawn
    if (c > 0xFFFF || c == 0xFFFD || !face.font->FindGlyphNoFallback(static_cast<ImWchar>(c)))
      ++missing;
  }
  return missing;
}

void paintInputStatic(Ui::Impl& m, const Node& n, const Rect& rect, ImDrawList* dl, float s,
                      bool live) {
  if (!live || n.input < 0) return;  // leaving copies have no bound value
  const InputSlot& in = m.inputs[static_cast<std::size_t>(n.input)];
  const InputOptions& o = in.options;
  TextStyle st;
  st.size = o.font.size;
  st.weight = o.font.weight;
  st.family = o.font.family;
  const bool empty = in.value->empty();
  st.color = empty ? o.hintColor : o.textColor;
  Node copy;
  copy.kind = NodeKind::Text;
  copy.text = empty ? std::string(o.hint) : *in.value;
  copy.textStyle = st;
  Rect inner{rect.x + o.padding.left, rect.y + o.padding.top,
             std::max(0.f, rect.w - o.padding.horizontal()),
             std::max(0.f, rect.h - o.padding.vertical())};
  ImGui::PushClipRect(px(rect.min(), s), px(rect.max(), s), true);
  if (o.multiline) {
    Face face = m.faceFor(st);
    float lh = m.lineAdvance(face, st);
    std::string_view text = copy.text;
    float y = inner.y;
    for (std::size_t pos = 0; pos <= text.size() && y < inner.bottom();) {
      std::size_t nl = text.find('\n', pos);
      std::string_view line =
          text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      dl->AddText(face.font, face.pixelSize, {std::round(inner.x * s), std::round(y * s)},
                  toU32(st.color), line.data(), line.data() + line.size());
      y += lh;
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  } else {
    copy.textStyle.truncate = true;
    paintText(m, copy, inner, dl, s);
  }
  ImGui::PopClipRect();
}

namespace {

int resetCaretCallback(ImGuiInputTextCallbackData* data) {
  data->CursorPos = 0;
  data->SelectionStart = data->SelectionEnd = 0;
  return 0;
}

}  // namespace

void paintInputWidget(Ui::Impl& m, const Node& n, const Rect& rect, float s, bool hidden) {
  InputSlot& in = m.inputs[static_cast<std::size_t>(n.input)];
  const InputOptions& o = in.options;
  TextStyle st;
  st.size = o.font.size;
  st.weight = o.font.weight;
  st.family = o.font.family;
  Face face = m.faceFor(st);
  if (!face.font) return;

  ImGui::PushID(static_cast<int>(n.id ^ (n.id >> 32)));
  const ImGuiID imguiId = ImGui::GetID("##in");
  const bool active = ImGui::GetActiveID() == imguiId;
  if (active) {
    // The caller replaced the value while it was being edited, or Escape was
    // pressed: drop ImGui's edit state (ImGui would otherwise keep its own
    // copy, or revert the text on Escape) and pick the value up afresh.
    bool replaced = m.activeInput == n.id && *in.value != m.activeInputSnapshot;
    bool escape = ImGui::IsKeyPressed(static_cast<int>(Key::Escape), false);
    if (replaced || escape) {
      ImGui::ClearActiveID();
      if (replaced) {
        // Focus comes back with the next frame.
        ImGui::SetKeyboardFocusHere();
        m.invalidated = true;
      }
      if (escape && m.focused == n.id) m.focused = 0;
    } else if (m.focused != n.id) {
      // The focus moved on (Tab, a click, a request): the edit ends.
      ImGui::ClearActiveID();
    }
  }
  if (m.focusRequest == n.id) {
    // Asking again for a field that is already being edited would restart
    // ImGui's focus move for nothing.
    if (ImGui::GetActiveID() != imguiId) ImGui::SetKeyboardFocusHere();
    m.focusRequest = 0;
  }
  ImGui::PushFont(face.font);
  const float padX = o.padding.left * s;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.f);
  // Every colour ImGui draws with is scaled by the style's alpha; this one
  // rounds every colour to transparent. (Not zero: at zero ImGui skips the
  // items of a child window, the multi-line field among them.)
  constexpr float kUnseen = 1e-4f;
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, hidden ? kUnseen : ImGui::GetStyle().Alpha);
  const ImU32 text = toU32(o.textColor);
  ImGui::PushStyleColor(ImGuiCol_Text, text);
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, toU32(o.hintColor));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, toU32(o.selectionColor));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushClipRect(px(rect.min(), s), px(rect.max(), s), true);
  const PxRect r = snap(rect, s);
  ImGui::SetCursorScreenPos(r.min);

  ImGuiInputTextFlags flags = 0;
  if (o.readOnly) flags |= ImGuiInputTextFlags_ReadOnly;
  ImGuiInputTextCallback cb = nullptr;
  if (o.resetCaret) {
    flags |= ImGuiInputTextFlags_CallbackAlways;
    cb = resetCaretCallback;
  }
  // ImGui ends a one-line edit on Enter, so the item is no longer active
  // after the call that saw the key: whether Enter submits is decided by
  // the state before it.
  const bool wasActive = ImGui::GetActiveID() == imguiId;
  bool changed;
  const float fontPx = face.font->FontSize;
  if (o.multiline) {
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {padX, o.padding.top * s});
    changed = ImGui::InputTextMultiline("##in", in.value, {r.max.x - r.min.x, r.max.y - r.min.y},
                                        flags, cb);
    if (o.resetCaret) {
      // Show new text from the top even when the editor is not focused.
      char name[256];
      std::snprintf(name, sizeof(name), "%s/%s_%08X", ImGui::GetCurrentWindow()->Name, "##in",
                    imguiId);
      if (ImGuiWindow* child = ImGui::FindWindowByName(name)) ImGui::SetScrollY(child, 0);
    }
  } else {
    float padY = std::max(0.f, ((r.max.y - r.min.y) - fontPx) / 2);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {padX, padY});
    ImGui::SetNextItemWidth(r.max.x - r.min.x);
    std::string hint(o.hint);
    changed = ImGui::InputTextWithHint("##in", hint.c_str(), in.value, flags, cb);
  }
  const bool nowActive = ImGui::IsItemActive();
  const bool submitted = wasActive && !o.multiline &&
                         (ImGui::IsKeyPressed(static_cast<int>(Key::Enter), false) ||
                          ImGui::IsKeyPressed(static_cast<int>(Key::KeypadEnter), false));
  // An edit that ends while the field keeps our focus is taken up again:
  // ImGui ends a one-line edit on Enter (what is typed next, after a refused
  // value say, must still land here), and drops the active field when the
  // window it thinks has the focus changes. Leaving on purpose (Tab, a click
  // elsewhere, Escape) moves our focus first.
  if ((wasActive || m.activeInput == n.id) && !nowActive && m.focused == n.id)
    m.focusRequest = n.id;
  ImGui::PopStyleVar(4);
  ImGui::PopClipRect();
  ImGui::PopStyleColor(6);
  ImGui::PopFont();
  ImGui::PopID();

  if (nowActive) {
    m.activeInput = n.id;
    m.activeInputSnapshot = *in.value;
    m.activeInputWanted = true;
    m.focused = n.id;
  }
  if (changed) {
    m.editedThisFrame[n.id] = true;
    m.invalidated = true;
    if (m.fonts) m.fonts->require(o.font, *in.value);
    if (o.onChange) o.onChange(*in.value);
  }
  if (submitted && o.onSubmit) o.onSubmit(*in.value);
}

void Ui::Impl::paintFrame() {
  transitionsRunning = false;
  activeInputWanted = false;
  if (!ImGui::GetCurrentContext()) return;
  const float s = input.Scale;
  const theme::designTokens& p = input.Palette;
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = {0, 0};
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  style.ItemSpacing = {0, 0};
  style.ScrollbarSize = 8 * s;
  style.ScrollbarRounding = 4 * s;
  style.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  style.Colors[ImGuiCol_ScrollbarGrab] = ImGui::ColorConvertU32ToFloat4(toU32(p.Line3));
  style.Colors[ImGuiCol_ScrollbarGrabHovered] = ImGui::ColorConvertU32ToFloat4(toU32(p.Line4));
  style.Colors[ImGuiCol_ScrollbarGrabActive] = ImGui::ColorConvertU32ToFloat4(toU32(p.Line4));
  style.Colors[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 0);
  style.Colors[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);

  const ImVec2 size{input.Viewport.x * s, input.Viewport.y * s};
  const ImGuiWindowFlags base = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                ImGuiWindowFlags_NoFocusOnAppearing |
                                ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                                ImGuiWindowFlags_NoScrollWithMouse;
  for (std::size_t li = 0; li < tree.layers.size(); ++li) {
    const Layer& layer = tree.layers[li];
    // Named by the layer's own id, not its position: the ids of the text
    // fields inside, and a focus request for one of them, belong to the
    // window, so a dialog must keep its window when a popover under it
    // closes. Tooltips hold no fields and share one window, so hovering many
    // elements does not leave a window behind for each.
    char name[48];
    if (layer.kind == LayerKind::Tooltip)
      std::snprintf(name, sizeof(name), "##quill-tooltip");
    else
      std::snprintf(name, sizeof(name), "##quill-layer-%016llx",
                    static_cast<unsigned long long>(node(layer.root).id));
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(size);
    ImGuiWindowFlags flags = base;
    if (layer.kind == LayerKind::Tooltip || static_cast<int>(li) < prevBlockFloor)
      flags |= ImGuiWindowFlags_NoInputs;
    ImGui::Begin(name, nullptr, flags);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    paintTree(tree, layer.root, ImGui::GetWindowDrawList(), Visual{}, true);
    ImGui::End();
  }
  if (!ghosts.empty()) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("##quill-leaving", nullptr, base | ImGuiWindowFlags_NoInputs);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    for (const Ghost& g : ghosts) {
      double t = std::clamp((input.Time - g.start) / std::max(1e-6, g.exit.duration), 0.0, 1.0);
      float e = g.exit.easing(static_cast<float>(t));
      Visual v;
      v.opacity = 1 + (g.exit.opacity - 1) * e;
      if (!input.ReducedMotion) {
        v.translate = g.exit.offset * e;
        v.scale = 1 + (g.exit.scale - 1) * e;
      }
      paintTree(*g.tree, g.root, ImGui::GetWindowDrawList(), v, false);
    }
    ImGui::End();
  }
  if (!activeInputWanted) activeInput = 0;
}

}  // namespace quill::ui
