/*
 * Implements the immediate-mode toolkit on top of ImGui's input and fonts. Each frame, beginFrame
 * resets the building state and reads pointer and keys against the previous frame's tree. The
 * caller then builds Elements, which are nodes in a flat FrameTree, each with a matching layout
 * entry, linked into layers (page, modals, popovers, tooltip). endFrame adds the tooltip, lays
 * out, collects hits, paints, tracks focus and leaving elements, and keeps the tree as prev for
 * the next frame. Ids come from keys hashed in the current scope and index into the StateStore,
 * which outlives the per-frame tree.
 */
#include "ui/ui.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "core/utf8.h"
#include "ui/text_layout.h"
#include "ui/ui_internal.h"

namespace quill::ui {
namespace {

// Seconds the pointer must stay over an element with a tooltip before endFrame builds the tooltip
// layer.
constexpr double kTooltipDelay = 0.5;
// Scroll distance for one wheel notch, in layout units.
constexpr float kWheelStep = 48;

}  // namespace

// Rows must be sorted by top and must not overlap for the two binary searches to hold. Returns the
// half-open range of rows meeting [top, top + height), widened by overscan on each side and
// clamped to [0, count). Example: rows of height 20 at tops 0, 20, 40 and 60, with top 25, height
// 30 and overscan 0, give first 1 (its bottom 40 is past 25) and last 3 (top 60 is not below 55),
// so rows 1 and 2.
VisibleRange visibleRange(std::span<const float> tops, std::span<const float> heights, float top,
                          float height, int overscan) {
  const int count = static_cast<int>(std::min(tops.size(), heights.size()));
  // Spans of different lengths use the shorter one; no rows or a non-positive height give an empty
  // range.
  if (count == 0 || height <= 0) return {0, 0};
  // First row whose bottom is below `top`.
  int lo = 0, hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (tops[static_cast<std::size_t>(mid)] + heights[static_cast<std::size_t>(mid)] <= top)
      lo = mid + 1;
    else
      hi = mid;
  }
  int first = lo;
  // First row whose top is at or below the bottom edge.
  lo = first;
  hi = count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (tops[static_cast<std::size_t>(mid)] < top + height)
      lo = mid + 1;
    else
      hi = mid;
  }
  int last = lo;
  return {std::max(0, first - overscan), std::min(count, last + overscan)};
}

// ---- Impl: building and text ----

std::int32_t Ui::Impl::currentParent() const {
  // Inside a pushed parent this is that parent; otherwise it is the root of the current layer, or
  // -1 before any layer exists.
  if (!parents.empty()) return parents.back().node;
  return tree.layers.empty() ? -1 : tree.layers[static_cast<std::size_t>(currentLayer)].root;
}

// A keyed node hashes its key in the innermost scope, so its id does not depend on its position.
// An unkeyed node hashes its position among its parent's unkeyed children under the parent's id,
// so inserting an unkeyed sibling earlier shifts the ids, and with them the stored state, of the
// later ones.
std::int32_t Ui::Impl::newNode(std::string_view key, NodeKind kind) {
  std::int32_t parent = currentParent();
  Node n;
  n.kind = kind;
  n.parent = parent;
  // A node takes its parent's layer, so children of a modal card or a popover belong to that
  // layer.
  n.layer = parent >= 0 ? node(parent).layer : currentLayer;
  if (!key.empty()) {
    n.id = hashKey(scopes.empty() ? kRootId : scopes.back(), key);
    n.keyed = true;
  } else {
    Id base = parent >= 0 ? node(parent).id : (scopes.empty() ? kRootId : scopes.back());
    std::uint32_t position = parent >= 0 ? node(parent).unkeyedChildren++ : 0;
    n.id = hashIndex(base, position);
  }
  // Two elements with the same key in one scope: later ones get derived ids
  // so their state does not collide.
  for (std::uint32_t dup = 1; index.contains(n.id); ++dup) n.id = hashIndex(n.id, dup);
  // Nodes and layout entries are appended in step, so a node's index is also its layout index.
  auto i = static_cast<std::int32_t>(tree.nodes.size());
  index.emplace(n.id, i);
  tree.nodes.push_back(std::move(n));
  tree.layout.emplace_back();
  // Children are chained through the layout entries (firstChild, nextSibling), with the parent's
  // lastChild as the tail, which keeps them in build order.
  if (parent >= 0) {
    Node& p = node(parent);
    if (p.lastChild < 0)
      layoutOf(parent).firstChild = i;
    else
      layoutOf(p.lastChild).nextSibling = i;
    p.lastChild = i;
  }
  return i;
}

Face Ui::Impl::faceFor(const TextStyle& style) {
  // With a FontManager the face comes from it; otherwise the current ImGui font is used at size
  // times scale, or no font when there is no ImGui context.
  if (fonts) return fonts->face({style.size, style.weight, style.family});
  ImFont* f = ImGui::GetCurrentContext() ? ImGui::GetFont() : nullptr;
  float s = input.Scale > 0 ? input.Scale : 1;
  // The pixel size is the style size times scale and the last field is its inverse, so advances
  // come back in unscaled layout units.
  return {f, style.size * s, style.size, 1.f / s};
}

float Ui::Impl::advance(const Face& face, const TextStyle& style, char32_t c) const {
  // Without a font every character is half the style size wide, so measuring still works without
  // ImGui.
  if (!face.font) return style.size * 0.5f;
  auto glyph = [&](char32_t ch) {
    // Code points beyond 0xFFFF are measured as one fixed glyph rather than as themselves.
    ImWchar w = ch > 0xFFFF ? static_cast<ImWchar>(0xFFFD) : static_cast<ImWchar>(ch);
    // The font's advance at its own FontSize is scaled to the face's pixel size and then back to
    // layout units. Example: FontSize 16, advance 8, pixel size 32 at scale 2 give 8 * 2 * 0.5 =
    // 8.
    return face.font->GetCharAdvance(w) * (face.pixelSize / face.font->FontSize) * face.dpPerPixel;
  };
  // Tabular digits all take the width of '0', so numbers do not shift sideways as they change.
  if (style.tabular && c >= '0' && c <= '9') return glyph('0');
  return glyph(c);
}

float Ui::Impl::lineAdvance(const Face& face, const TextStyle& style) const {
  // A style lineHeight is a multiple of the size (1.35 at size 12 gives 16.2); zero or less uses
  // the face's line height.
  return style.lineHeight > 0 ? style.lineHeight * style.size : face.lineHeight;
}

Vec2 Ui::Impl::measureString(std::string_view text, const TextStyle& style, float maxWidth,
                             SizeMode wm) {
  Face face = faceFor(style);
  AdvanceFn adv = [&](char32_t c) { return advance(face, style, c); };
  const float lh = lineAdvance(face, style);
  if (style.wrap) {
    // A definite width of zero or less asks for the min-content size: the text is broken at the
    // width of its widest unbreakable piece, and the height is that many lines.
    if (wm != SizeMode::Undefined && maxWidth <= 0) {
      float minW = minContentWidth(text, adv);
      return {minW, lh * static_cast<float>(breakLines(text, minW, adv).size())};
    }
    // With no width constraint each paragraph stays on one line.
    float limit = wm == SizeMode::Undefined ? std::numeric_limits<float>::infinity() : maxWidth;
    auto lines = breakLines(text, limit, adv);
    float w = 0;
    for (const auto& l : lines) w = std::max(w, l.width);
    return {w, lh * static_cast<float>(lines.size())};
  }
  float w = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = core::decodeUtf8(text, pos);
    if (c == '\n') break;  // one-line text shows its first line
    w += adv(c);
  }
  // Truncated text reports at most the available width, and never less than zero, so the layout
  // can narrow it.
  if (style.truncate && wm != SizeMode::Undefined) w = std::min(w, std::max(0.f, maxWidth));
  return {w, lh};
}

// Size callback for measured leaves. Only the width and its mode are used, and Box and Line nodes
// measure as zero.
Vec2 Ui::Impl::measure(std::int32_t i, float width, SizeMode wm, float, SizeMode) {
  const Node& n = node(i);
  switch (n.kind) {
    case NodeKind::Text: return measureString(n.text, n.textStyle, width, wm);
    case NodeKind::Icon: return {n.iconSize, n.iconSize};
    case NodeKind::Input: {
      const InputSlot& in = inputs[static_cast<std::size_t>(n.input)];
      TextStyle st;
      st.size = in.options.font.size;
      st.weight = in.options.font.weight;
      st.family = in.options.font.family;
      Face face = faceFor(st);
      // Inputs are at most 160 wide and one line of their font tall; their padding comes from the
      // style set in input().
      float w = wm == SizeMode::Undefined ? 160.f : std::min(160.f, width);
      return {w, face.lineHeight};
    }
    case NodeKind::Box:
    case NodeKind::Line: break;
  }
  return {};
}

// ---- Element ----

namespace {
Node& nodeOf(Ui::Impl& impl, std::int32_t i) { return impl.node(i); }
}  // namespace

// Both macros do nothing on an Element without a Ui, such as the empty one popover returns when
// closed, and both return *this so setters can be chained.
#define QUILL_EL_STYLE(body)                           \
  do {                                                 \
    if (!ui_) return *this;                            \
    FlexStyle& s = ui_->impl_->layoutOf(index_).style; \
    body;                                              \
    (void)s;                                           \
    return *this;                                      \
  } while (0)
#define QUILL_EL_NODE(body)                \
  do {                                     \
    if (!ui_) return *this;                \
    Node& n = nodeOf(*ui_->impl_, index_); \
    body;                                  \
    (void)n;                               \
    return *this;                          \
  } while (0)

// An empty Element reports id 0.
Id Element::id() const { return ui_ ? ui_->impl_->node(index_).id : 0; }
Element& Element::row() { QUILL_EL_STYLE(s.direction = Direction::Row); }
Element& Element::column() { QUILL_EL_STYLE(s.direction = Direction::Column); }
Element& Element::gap(float g) { QUILL_EL_STYLE(s.gap = g); }
Element& Element::crossGap(float g) { QUILL_EL_STYLE(s.crossGap = g); }
Element& Element::padding(float all) { QUILL_EL_STYLE(s.padding = Edges::all(all)); }
Element& Element::padding(float v, float h) { QUILL_EL_STYLE(s.padding = Edges::vh(v, h)); }
Element& Element::padding(const Edges& e) { QUILL_EL_STYLE(s.padding = e); }
Element& Element::width(float w) { QUILL_EL_STYLE(s.width = Length::px(w)); }
Element& Element::height(float h) { QUILL_EL_STYLE(s.height = Length::px(h)); }
Element& Element::size(float w, float h) {
  QUILL_EL_STYLE(s.width = Length::px(w); s.height = Length::px(h));
}
Element& Element::widthPercent(float p) { QUILL_EL_STYLE(s.width = Length::percent(p)); }
Element& Element::heightPercent(float p) { QUILL_EL_STYLE(s.height = Length::percent(p)); }
Element& Element::minWidth(float v) { QUILL_EL_STYLE(s.minWidth = v); }
Element& Element::maxWidth(float v) { QUILL_EL_STYLE(s.maxWidth = v); }
Element& Element::minHeight(float v) { QUILL_EL_STYLE(s.minHeight = v); }
Element& Element::maxHeight(float v) { QUILL_EL_STYLE(s.maxHeight = v); }
Element& Element::grow(float g) { QUILL_EL_STYLE(s.grow = g); }
Element& Element::shrink(float v) { QUILL_EL_STYLE(s.shrink = v); }
Element& Element::wrap(bool on) { QUILL_EL_STYLE(s.wrap = on); }
Element& Element::alignItems(Align a) { QUILL_EL_STYLE(s.alignItems = a); }
Element& Element::alignSelf(Align a) { QUILL_EL_STYLE(s.alignSelf = a); }
Element& Element::justify(Justify j) { QUILL_EL_STYLE(s.justify = j); }
Element& Element::centerContent() {
  QUILL_EL_STYLE(s.alignItems = Align::Center; s.justify = Justify::Center);
}
Element& Element::absolute(Vec2 offset) { QUILL_EL_STYLE(s.absolute = true; s.offset = offset); }
// Makes the node a clipped scroll container. A plain area applies the wheel input noted in
// beginFrame and clamps its offset by last frame's content and viewport sizes. A virtual list
// skips this because virtualList keeps its scroll in ListState.
Element& Element::scrollY() {
  if (!ui_) return *this;
  ui_->impl_->layoutOf(index_).style.scrollY = true;
  Node& n = ui_->impl_->node(index_);
  n.scrollable = true;
  n.clip = true;
  if (!n.list) {
    ElementState& st = ui_->impl_->touch(n.id);
    // Wheel input noted at the start of the frame.
    st.scroll.y += st.pendingScroll.y;
    st.pendingScroll = {};
    // Example: content 900 tall in a 300 viewport allows offsets from 0 to 600; before any sizes
    // are recorded the limit is 0.
    float maxScroll = std::max(0.f, st.contentSize.y - st.viewportSize.y);
    st.scroll.y = std::clamp(st.scroll.y, 0.f, maxScroll);
    ui_->impl_->layoutOf(index_).scroll = st.scroll;
  }
  return *this;
}
FlexStyle& Element::style() {
  // Setters on an empty Element write into this shared static instead of into a node.
  static FlexStyle sink;
  return ui_ ? ui_->impl_->layoutOf(index_).style : sink;
}

Element& Element::background(Color c) { QUILL_EL_NODE(n.background = c); }
Element& Element::border(float w, Color c, std::uint8_t sides) {
  QUILL_EL_NODE(n.borderWidth = w; n.borderColor = c; n.borderSides = sides);
}
Element& Element::radius(float r) { QUILL_EL_NODE(n.radius = r); }
Element& Element::shadow(const Shadow& sh) { QUILL_EL_NODE(n.shadow = sh); }
Element& Element::clip() { QUILL_EL_NODE(n.clip = true); }
Element& Element::opacity(float o) { QUILL_EL_NODE(n.opacity = std::clamp(o, 0.f, 1.f)); }
Element& Element::scale(float s) { QUILL_EL_NODE(n.scale = s); }
Element& Element::translate(Vec2 d) { QUILL_EL_NODE(n.translate = d); }
Element& Element::enter(const Transition& t) {
  if (!ui_) return *this;
  Node& n = ui_->impl_->node(index_);
  n.enter = t;
  // Touching creates the state entry now, so it records the first frame and time the element was
  // built and is kept through collect.
  ui_->impl_->touch(n.id);
  return *this;
}
Element& Element::exit(const Transition& t) { QUILL_EL_NODE(n.exit = t); }

Element& Element::interactive(bool focusable) {
  QUILL_EL_NODE(n.interactive = true; n.focusable = focusable);
}
Element& Element::disabled(bool on) { QUILL_EL_NODE(n.disabled = on); }
Element& Element::tooltip(std::string_view text) { QUILL_EL_NODE(n.tooltip = text); }
Element& Element::label(std::string_view name) { QUILL_EL_NODE(n.label = name); }
Element& Element::selected(bool on) { QUILL_EL_NODE(n.selected = on); }
Element& Element::dragArea() { QUILL_EL_NODE(n.dragArea = true); }
Element& Element::blockInput() { QUILL_EL_NODE(n.blocks = true); }
Element& Element::defaultAction() { QUILL_EL_NODE(n.defaultAction = true); }
Element& Element::cancelAction() { QUILL_EL_NODE(n.cancelAction = true); }
Element& Element::passesModals() { QUILL_EL_NODE(n.passesModal = true); }

bool Element::isDisabled() const { return ui_ && ui_->impl_->node(index_).disabled; }
// Hover, press and click compare against ids that beginFrame found from last frame's hits, so an
// element new this frame reports none of them, and a disabled element never does.
bool Element::hovered() const {
  if (!ui_ || isDisabled()) return false;
  return ui_->impl_->hovered == id();
}
bool Element::pressed() const {
  if (!ui_ || isDisabled()) return false;
  const auto& impl = *ui_->impl_;
  // Counts as pressed only while the pointer is still over it, so dragging off shows the element
  // released.
  return impl.pressed == id() && impl.hovered == id();
}
bool Element::clicked() const {
  if (!ui_ || isDisabled()) return false;
  return ui_->impl_->clicked == id();
}
bool Element::focused() const { return ui_ && ui_->impl_->focused == id(); }
// Uses last frame's rect cut to its clip and ignores layers under the lowest layer still taking
// input. Unlike hovered, it also holds for elements that are not interactive.
bool Element::containsPointer() const {
  if (!ui_) return false;
  const auto& impl = *ui_->impl_;
  auto it = impl.prevIndex.find(id());
  if (it == impl.prevIndex.end()) return false;
  const auto i = static_cast<std::size_t>(it->second);
  if (impl.prev->nodes[i].layer < impl.prevBlockFloor) return false;
  Rect r = impl.prev->layout[i].rect;
  if (i < impl.prev->clips.size()) r = r.intersect(impl.prev->clips[i]);
  return r.contains(impl.mouse);
}
bool Element::focusWithin() const {
  if (!ui_) return false;
  const auto& impl = *ui_->impl_;
  Id target = id();
  Id f = impl.focused;
  // Walk the focused element's ancestors as they were last frame.
  for (int guard = 0; f != 0 && guard < 256; ++guard) {
    if (f == target) return true;
    auto it = impl.prevIndex.find(f);
    if (it == impl.prevIndex.end()) return false;
    std::int32_t parent = impl.prev->nodes[static_cast<std::size_t>(it->second)].parent;
    if (parent < 0) return false;
    f = impl.prev->nodes[static_cast<std::size_t>(parent)].id;
  }
  return false;
}
bool Element::changed() const {
  if (!ui_) return false;
  // True in the frame after an edit, since resetFrame turns the edits of the frame before into
  // editedLastFrame.
  return ui_->impl_->editedLastFrame.contains(id());
}
Element& Element::onClick(const std::function<void()>& fn) {
  // fn runs immediately, during building.
  if (clicked() && fn) fn();
  return *this;
}

#undef QUILL_EL_STYLE
#undef QUILL_EL_NODE

// ---- Ui ----

Ui::Ui(FontManager* fonts) : impl_(std::make_unique<Impl>(fonts)) {}
Ui::~Ui() = default;

const theme::designTokens& Ui::palette() const { return impl_->input.Palette; }
void Ui::setPalette(const theme::designTokens& palette) { impl_->input.Palette = palette; }
double Ui::now() const { return impl_->input.Time; }
bool Ui::reducedMotion() const { return impl_->input.ReducedMotion; }
Vec2 Ui::viewport() const { return impl_->input.Viewport; }
float Ui::scale() const { return impl_->input.Scale; }
std::uint64_t Ui::frameNumber() const { return impl_->frame; }
FontManager* Ui::fonts() const { return impl_->fonts; }

// Must come before any building. Without an ImGui context the pointer stays off screen and no
// mouse or keys are read.
void Ui::beginFrame(const FrameInput& in) {
  Impl& m = *impl_;
  m.resetFrame(in);
  const ImGuiIO* io = ImGui::GetCurrentContext() ? &ImGui::GetIO() : nullptr;
  m.hitTestPointer(io);
  if (io) {
    m.handleMouse(*io);
    m.handleKeys(*io);
  }
}

// ---- Impl: the frame's start ----

// Forgets the last frame's building state and opens the page layer.
void Ui::Impl::resetFrame(const FrameInput& in) {
  input = in;
  // A zero, negative or NaN scale becomes 1; the negated comparison is what catches NaN.
  if (!(input.Scale > 0)) input.Scale = 1;
  ++frame;
  tree = FrameTree{};
  inputs.clear();
  index.clear();
  parents.clear();
  scopes.clear();
  invalidated = false;
  wakeAfter = std::numeric_limits<double>::infinity();
  interactionChanged = false;
  escapeConsumed = false;
  enterConsumed = false;
  clicked = 0;
  // The edits recorded while the last frame was built become what changed() reports during this
  // one.
  editedLastFrame = std::move(editedThisFrame);
  editedThisFrame.clear();
  if (fonts) fonts->setScale(input.Scale);

  // Layer 0 is always the page, rooted at node 0 with the root id and laid out as a column.
  tree.layers.push_back({0, LayerKind::Page});
  currentLayer = 0;
  tree.nodes.emplace_back();
  tree.layout.emplace_back();
  tree.nodes[0].id = kRootId;
  tree.nodes[0].keyed = true;
  index.emplace(kRootId, 0);
  tree.layout[0].style.direction = Direction::Column;
}

// What the pointer is over, against the last frame's layout: the hovered
// element, the tooltip's and the wheel's targets. Nothing below the topmost
// element that blocks input counts.
void Ui::Impl::hitTestPointer(const ImGuiIO* io) {
  // An off-screen point when ImGui has no valid mouse position, so no rect contains it.
  mouse = {-1e9f, -1e9f};
  if (io && io->MousePos.x > -1e8f && io->MousePos.y > -1e8f)
    mouse = {io->MousePos.x / input.Scale, io->MousePos.y / input.Scale};

  // The topmost command under the pointer that may pass a modal's backdrop.
  const Hit* command = nullptr;
  for (auto h = prevHits.rbegin(); h != prevHits.rend() && !command; ++h) {
    if ((h->flags & HitPassesModal) && !h->disabled && h->rect.contains(mouse)) command = &*h;
  }
  Id hover = 0, tip = 0, scroll = 0;
  // Walks the hits from topmost down. The first interactive, input or blocking hit becomes the
  // hover, and the first tooltip owner and the first scroll container become those targets. A
  // blocking hit ends the walk, so nothing beneath it counts.
  for (int i = static_cast<int>(prevHits.size()) - 1; i >= 0; --i) {
    const Hit& h = prevHits[static_cast<std::size_t>(i)];
    if (h.layer < prevBlockFloor || !h.rect.contains(mouse)) continue;
    // A backdrop that lets commands pass hands the hover to a passing command in a lower layer,
    // then ends the walk.
    if ((h.flags & HitLetsPass) && command && command->layer < h.layer) {
      if (!hover) hover = command->id;
      break;
    }
    if (!hover && (h.flags & (HitInteractive | HitInput | HitBlocks)) && !h.disabled) hover = h.id;
    if (!tip && (h.flags & HitTooltip)) tip = h.id;
    if (!scroll && (h.flags & HitScroll)) scroll = h.id;
    if (h.flags & HitBlocks) break;
  }
  if (hover != hovered) interactionChanged = true;
  hovered = hover;
  // The tooltip timer restarts whenever the target changes, including to none.
  if (tip != tooltipTarget) {
    tooltipTarget = tip;
    tooltipSince = input.Time;
    interactionChanged = true;
  }
  scrollTarget = scroll;
}

// Press, release and wheel: pressing focuses what it lands on (or closes the
// popovers when it lands outside them), a release over the pressed element
// clicks it.
void Ui::Impl::handleMouse(const ImGuiIO& io) {
  // A press hides the keyboard focus ring and moves the focus to the pressed element if it is
  // focusable or an input, and otherwise to nothing.
  if (io.MouseClicked[0]) {
    interactionChanged = true;
    focusVisible = false;
    bool outsidePopover = false;
    if (!openPopovers.empty()) {
      // A press outside the topmost popover closes the popovers and goes
      // no further.
      int hoverLayer = -1;
      if (auto it = prevIndex.find(hovered); it != prevIndex.end())
        hoverLayer = prev->nodes[static_cast<std::size_t>(it->second)].layer;
      int popoverLayer = -1;
      // popoverLayer ends as the highest popover layer last frame. A hover in a lower layer, or no
      // hover at all (-1), counts as outside.
      for (std::size_t l = 0; l < prev->layers.size(); ++l)
        if (prev->layers[l].kind == LayerKind::Popover) popoverLayer = static_cast<int>(l);
      outsidePopover = popoverLayer >= 0 && hoverLayer < popoverLayer;
    }
    if (outsidePopover) {
      openPopovers.clear();
      pressed = 0;
    } else {
      pressed = hovered;
      focused = 0;
      if (auto it = prevIndex.find(hovered); it != prevIndex.end()) {
        const Node& n = prev->nodes[static_cast<std::size_t>(it->second)];
        if (n.focusable || n.kind == NodeKind::Input) focused = hovered;
      }
    }
  }
  if (io.MouseReleased[0]) {
    // A click needs the press and the release on the same element; a release elsewhere only drops
    // the press.
    if (pressed && pressed == hovered) clicked = pressed;
    if (pressed) interactionChanged = true;
    pressed = 0;
  }
  if (io.MouseWheel != 0 && scrollTarget) {
    // A positive wheel value moves toward the top. The amount is stored and applied when the
    // target container is next built.
    touch(scrollTarget).pendingScroll.y -= io.MouseWheel * kWheelStep;
    interactionChanged = true;
  }
}

// Escape closes the topmost popover or clicks the modal's cancel action; Tab
// moves the focus inside the modal that owns the keyboard (out of a text
// input too); outside text inputs Enter or Space clicks the focused element,
// and Enter clicks the modal's default action.
void Ui::Impl::handleKeys(const ImGuiIO& io) {
  const bool typing = io.WantTextInput;
  auto layerOf = [&](Id id) {
    auto it = prevIndex.find(id);
    return it == prevIndex.end() ? -1 : prev->nodes[static_cast<std::size_t>(it->second)].layer;
  };
  // A modal took the keyboard: what had the focus behind it loses it.
  if (focused && prevModal > 0) {
    const int layer = layerOf(focused);
    // Only focus in a layer under the modal is dropped, so focus inside the modal or in a popover
    // above it stays.
    if (layer >= 0 && layer < prevModal) {
      focused = 0;
      interactionChanged = true;
    }
  }
  // A popover above the modal takes Escape and Enter first.
  const bool modalOnTop = prevModal > 0 && prevBlockFloor == prevModal;

  // Each press closes only the newest popover, and only with no popover open does Escape reach the
  // modal's cancel action.
  const bool escape = ImGui::IsKeyPressed(static_cast<int>(Key::Escape), false);
  if (!openPopovers.empty() && escape) {
    openPopovers.pop_back();
    escapeConsumed = true;
    interactionChanged = true;
  } else if (escape && modalOnTop) {
    if (Id cancel = keyAction(prevModal, &Node::cancelAction)) {
      clicked = cancel;
      escapeConsumed = true;
      interactionChanged = true;
    }
  }
  // Tab repeats while held, and with Ctrl or Alt it is left to the app.
  if (ImGui::IsKeyPressed(static_cast<int>(Key::Tab), true) && !io.KeyCtrl && !io.KeyAlt &&
      !prevFocusOrder.empty()) {
    auto& order = prevFocusOrder;
    auto it = std::find(order.begin(), order.end(), focused);
    std::ptrdiff_t at = it == order.end() ? -1 : it - order.begin();
    std::ptrdiff_t n = static_cast<std::ptrdiff_t>(order.size());
    // Example: with 3 focusable ids and none focused (at is -1), Tab picks index 0 and Shift+Tab
    // picks index 2; from the last one, Tab wraps to 0.
    at = io.KeyShift ? (at <= 0 ? n - 1 : at - 1) : (at + 1) % n;
    focused = order[static_cast<std::size_t>(at)];
    focusVisible = true;
    // focusRequest asks for the element to take focus when built; endFrame clears it for elements
    // that are not inputs.
    focusRequest = focused;
    interactionChanged = true;
  }
  const bool enter = ImGui::IsKeyPressed(static_cast<int>(Key::Enter), false) ||
                     ImGui::IsKeyPressed(static_cast<int>(Key::KeypadEnter), false);
  // Enter or Space clicks the focused element only after keyboard navigation has set focusVisible,
  // and never while ImGui wants text input.
  if (!typing && focused && focusVisible &&
      (enter || ImGui::IsKeyPressed(static_cast<int>(Key::Space), false))) {
    if (auto it = prevIndex.find(focused); it != prevIndex.end()) {
      const Node& n = prev->nodes[static_cast<std::size_t>(it->second)];
      if (n.interactive && !n.disabled && n.kind != NodeKind::Input) {
        clicked = focused;
        enterConsumed = true;
      }
    }
  }
  if (enter && !enterConsumed && modalOnTop) {
    bool multiline = false;
    // While a multiline input is active, Enter does not trigger the modal's default action.
    if (auto it = prevIndex.find(activeInput); activeInput && it != prevIndex.end())
      multiline = prev->nodes[static_cast<std::size_t>(it->second)].multiline;
    Id action = multiline ? 0 : keyAction(prevModal, &Node::defaultAction);
    if (action) {
      clicked = action;
      enterConsumed = true;
      interactionChanged = true;
    }
  }
}

// Returns the first node, in last frame's order, on the given layer with the flag set and no
// disabled ancestor (itself included), or 0 when there is none.
Id Ui::Impl::keyAction(int layer, bool Node::*flag) const {
  const auto& nodes = prev->nodes;
  for (const Node& n : nodes) {
    if (n.layer != layer || !(n.*flag)) continue;
    bool inert = false;
    for (const Node* a = &n; a && !inert;
         a = a->parent >= 0 ? &nodes[static_cast<std::size_t>(a->parent)] : nullptr)
      inert = a->disabled;
    if (!inert) return n.id;
  }
  return 0;
}

// keyPressed uses this to keep app shortcuts from firing under a modal; the page layer is always
// behind one.
bool Ui::Impl::behindModal() const {
  if (prevModal <= 0) return false;
  if (currentLayer == 0) return true;
  // A layer is behind when it was below the modal last frame; one that is
  // new (a popover opened from the modal) is not.
  const std::int32_t root = tree.layers[static_cast<std::size_t>(currentLayer)].root;
  auto it = prevIndex.find(tree.nodes[static_cast<std::size_t>(root)].id);
  return it != prevIndex.end() &&
         prev->nodes[static_cast<std::size_t>(it->second)].layer < prevModal;
}

Element Ui::box(std::string_view key) { return {this, impl_->newNode(key, NodeKind::Box)}; }
Element Ui::column(std::string_view key) { return box(key); }
Element Ui::row(std::string_view key) { return box(key).row(); }

// Text is a measured leaf. Truncated text gets minWidth 0 so it can narrow below its natural
// width, and its glyphs are requested from the font manager while building.
Element Ui::text(std::string_view s, const TextStyle& style, std::string_view key) {
  Impl& m = *impl_;
  std::int32_t i = m.newNode(key, NodeKind::Text);
  Node& n = m.node(i);
  n.text = s;
  n.textStyle = style;
  m.layoutOf(i).measured = true;
  if (style.truncate) m.layoutOf(i).style.minWidth = 0;
  if (m.fonts) m.fonts->require({style.size, style.weight, style.family}, s);
  return {this, i};
}

// Icons are unkeyed, so their id depends on their position; shrink 0 keeps them at full size.
Element Ui::icon(std::string_view name, float size, Color color) {
  Impl& m = *impl_;
  std::int32_t i = m.newNode({}, NodeKind::Icon);
  Node& n = m.node(i);
  n.icon = findIcon(name);
  n.iconSize = size;
  n.iconColor = color;
  m.layoutOf(i).measured = true;
  m.layoutOf(i).style.shrink = 0;
  return {this, i};
}

Element Ui::line(std::string_view key, std::span<const Vec2> points, float width, Color color) {
  Impl& m = *impl_;
  std::int32_t i = m.newNode(key, NodeKind::Line);
  Node& n = m.node(i);
  n.line.assign(points.begin(), points.end());
  n.lineWidth = width;
  n.iconColor = color;
  return {this, i};
}

Element Ui::spacer(float w, float h) { return box().size(w, h).noShrink(); }
Element Ui::flexSpacer() { return box().grow(1).minWidth(0); }

// inputs keeps a pointer to value, so the string must stay alive until endFrame copies it into the
// node.
Element Ui::input(std::string_view key, std::string& value, const InputOptions& options) {
  Impl& m = *impl_;
  std::int32_t i = m.newNode(key, NodeKind::Input);
  Node& n = m.node(i);
  n.input = static_cast<std::int32_t>(m.inputs.size());
  n.focusable = true;
  n.multiline = options.multiline;
  m.inputs.push_back({&value, options});
  m.layoutOf(i).measured = true;
  m.layoutOf(i).style.padding = options.padding;
  if (m.fonts) {
    m.fonts->require(options.font, value);
    m.fonts->require(options.font, options.hint);
  }
  // Multiline inputs touch their state every frame so that collect keeps it.
  if (options.multiline) m.touch(n.id);
  return {this, i};
}

Element Ui::scrollArea(std::string_view key) { return box(key).scrollY(); }

// Builds only the rows in view. Row positions are computed from rowHeight for all count rows, and
// the scroll lives in ls rather than in the store. Each visible row is placed absolutely inside a
// content box as tall as all the rows together, so the scroll range stays correct while only a few
// rows exist.
Element Ui::virtualList(std::string_view key, ListState& ls, int count,
                        const std::function<float(int)>& rowHeight, float gap,
                        const std::function<void(int)>& buildRow) {
  Impl& m = *impl_;
  Element list = box(key);
  Node& n = m.node(list.index_);
  n.list = &ls;
  // scrollY sees n.list set and leaves the scroll to this function.
  list.scrollY();
  ElementState& st = m.touch(n.id);

  std::vector<float> tops(static_cast<std::size_t>(std::max(0, count)));
  std::vector<float> heights(tops.size());
  float y = 0;
  for (int r = 0; r < count; ++r) {
    tops[static_cast<std::size_t>(r)] = y;
    heights[static_cast<std::size_t>(r)] = rowHeight(r);
    // Gaps go only between rows. Example: 3 rows of 20 with gap 4 give tops 0, 24 and 48 and a
    // total of 68.
    y += heights[static_cast<std::size_t>(r)] + (r + 1 < count ? gap : 0);
  }
  const float total = y;
  // The window's viewport height is used until the list has a measured height of its own.
  const float viewH = st.viewportSize.y > 0 ? st.viewportSize.y : m.input.Viewport.y;
  ls.Scroll += st.pendingScroll.y;
  st.pendingScroll = {};
  // ScrollTo scrolls only as far as needed: up to the row's top when the row is above the view, or
  // down until its bottom meets the view's bottom. It is cleared every frame, even when out of
  // range.
  if (ls.ScrollTo >= 0 && ls.ScrollTo < count) {
    float top = tops[static_cast<std::size_t>(ls.ScrollTo)];
    float bottom = top + heights[static_cast<std::size_t>(ls.ScrollTo)];
    if (top < ls.Scroll)
      ls.Scroll = top;
    else if (bottom > ls.Scroll + viewH)
      ls.Scroll = bottom - viewH;
  }
  ls.ScrollTo = -1;
  ls.Scroll = std::clamp(ls.Scroll, 0.f, std::max(0.f, total - viewH));
  m.layoutOf(list.index_).scroll = {0, ls.Scroll};

  VisibleRange range = visibleRange(tops, heights, ls.Scroll, viewH);
  list.children([&] {
    Element content = box().fillWidth().height(total).noShrink();
    content.children([&] {
      for (int r = range.first; r < range.last; ++r) {
        Element slot = box()
                           .absolute({0, tops[static_cast<std::size_t>(r)]})
                           .fillWidth()
                           .height(heights[static_cast<std::size_t>(r)]);
        slot.children([&] { buildRow(r); });
      }
    });
  });
  return list;
}

// A keyed parent opens an id scope, so keyed children hash under its id; the flag stored with it
// tells pop whether to close the scope.
void Ui::push(const Element& parent) {
  if (!parent.ui_) return;
  Impl& m = *impl_;
  const Node& n = m.node(parent.index_);
  m.parents.push_back({parent.index_, n.keyed});
  if (n.keyed) m.scopes.push_back(n.id);
  // A parent in another layer (a modal card, a popover) makes new elements
  // belong to that layer.
  m.currentLayer = n.layer;
}

void Ui::pop() {
  Impl& m = *impl_;
  if (m.parents.empty()) return;
  if (m.parents.back().pushedScope && !m.scopes.empty()) m.scopes.pop_back();
  m.parents.pop_back();
  // Popping returns to the enclosing parent's layer, or to the page when no parent is left.
  m.currentLayer = m.parents.empty() ? 0 : m.node(m.parents.back().node).layer;
}

// The scope pushes the hash of key under the current scope and pops on destruction, so nested
// scopes must end in reverse order.
Ui::IdScope::IdScope(Ui& ui, std::string_view key) : ui_(ui) {
  auto& scopes = ui.impl_->scopes;
  scopes.push_back(hashKey(scopes.empty() ? kRootId : scopes.back(), key));
}
Ui::IdScope::~IdScope() {
  auto& scopes = ui_.impl_->scopes;
  if (!scopes.empty()) scopes.pop_back();
}

namespace {

// Starts a layer whose root sits outside the current parent chain.
std::int32_t openLayer(Ui::Impl& m, LayerKind kind, Id id) {
  // The root has no parent and is not linked into any child list; its id is made unique the same
  // way as in newNode.
  Layer layer;
  layer.kind = kind;
  auto li = static_cast<int>(m.tree.layers.size());
  auto i = static_cast<std::int32_t>(m.tree.nodes.size());
  Node n;
  n.id = id;
  n.keyed = true;
  n.layer = li;
  for (std::uint32_t dup = 1; m.index.contains(n.id); ++dup) n.id = hashIndex(n.id, dup);
  m.index.emplace(n.id, i);
  m.tree.nodes.push_back(std::move(n));
  m.tree.layout.emplace_back();
  layer.root = i;
  m.tree.layers.push_back(layer);
  return i;
}

}  // namespace

// Each call opens a new Modal layer whose root centers its children. The backdrop fills the layer,
// blocks input below it and may let passing commands through. The card takes the smaller of
// options.width and a fraction of the viewport: width 480 with fraction 0.9 gives 480 on a
// 600-wide viewport and 360 on a 400-wide one.
Ui::Modal Ui::modal(std::string_view key, const ModalOptions& options) {
  Impl& m = *impl_;
  Id id = hashKey(m.scopes.empty() ? kRootId : m.scopes.back(), key);
  std::int32_t root = openLayer(m, LayerKind::Modal, id);
  FlexStyle& rs = m.layoutOf(root).style;
  rs.direction = Direction::Column;
  rs.alignItems = Align::Center;
  rs.justify = Justify::Center;
  Element rootEl(this, root);
  Modal out;
  rootEl.children([&] {
    const theme::designTokens& p = palette();
    out.backdrop = box("backdrop").absolute({0, 0}).fillWidth().fillHeight();
    out.backdrop.background(p.ModalBackdrop).blockInput().interactive(false);
    out.backdrop.enter(modalBackdropEnter).exit(modalBackdropExit);
    m.node(out.backdrop.index_).letsPass = options.letCommandsPass;
    const Vec2 vp = viewport();
    float w = std::min(options.width, vp.x * options.maxWidthFraction);
    out.card = box("card").width(w).maxHeight(vp.y * options.maxHeightFraction).shrink(1);
    out.card.background(p.Surface).radius(12).border(1, p.Line1).clip();
    out.card.shadow({{0, 12}, 32, theme::withAlpha(theme::Black, p.Dark ? 110 : 40)});
    out.card.blockInput().enter(modalCardEnter).exit(modalCardExit);
  });
  return out;
}

void Ui::openPopover(const Element& anchor) {
  // Opening an anchor that is already open changes nothing but still asks for a frame; popover()
  // must then be called every frame with that anchor to build it.
  if (!anchor.valid()) return;
  Impl& m = *impl_;
  Id id = anchor.id();
  if (std::find(m.openPopovers.begin(), m.openPopovers.end(), id) == m.openPopovers.end()) {
    // Opening from inside a popover keeps that one; otherwise it replaces.
    bool nested = false;
    if (!m.openPopovers.empty()) {
      const Node& n = m.node(anchor.index_);
      // An anchor inside a popover layer keeps the open chain, and any other anchor closes every
      // popover before opening its own.
      nested = n.layer > 0 &&
               m.tree.layers[static_cast<std::size_t>(n.layer)].kind == LayerKind::Popover;
    }
    if (!nested) m.openPopovers.clear();
    m.openPopovers.push_back(id);
  }
  m.invalidated = true;
}

void Ui::closePopovers() {
  // A frame is requested only when something was open.
  if (!impl_->openPopovers.empty()) impl_->invalidated = true;
  impl_->openPopovers.clear();
}

bool Ui::popoverOpen(const Element& anchor) const {
  const auto& open = impl_->openPopovers;
  return anchor.valid() && std::find(open.begin(), open.end(), anchor.id()) != open.end();
}

// Returns an empty Element when the anchor's popover is not open, so setters and children on it do
// nothing. The layer's id derives from the anchor's id.
Element Ui::popover(const Element& anchor, Placement placement) {
  if (!popoverOpen(anchor)) return {};
  Impl& m = *impl_;
  std::int32_t root = openLayer(m, LayerKind::Popover, hashKey(anchor.id(), "popover"));
  Layer& layer = m.tree.layers.back();
  layer.anchor = anchor.id();
  layer.placement = placement;
  const theme::designTokens& p = palette();
  Element el(this, root);
  el.column().padding(4).gap(1).minWidth(180).maxWidth(320);
  el.background(p.Surface).radius(8).border(1, p.Line2).blockInput();
  el.shadow({{0, 6}, 18, theme::withAlpha(theme::Black, p.Dark ? 110 : 36)});
  el.enter(popoverEnter).exit(popoverExit);
  return el;
}

float Ui::tween(Id id, std::string_view key, float target, const Tween& spec, bool instant) {
  // Animations live in the store under the element's id and the key; instant jumps straight to the
  // target.
  Anim& a = impl_->touch(id).anim(key);
  return instant ? a.jumpTo(target) : a.tweenTo(target, spec, now());
}

float Ui::spring(Id id, std::string_view key, float target, const Spring& spec) {
  Anim& a = impl_->touch(id).anim(key);
  // Springs respect reduced motion by jumping, while tweens jump only when the caller passes
  // instant.
  return reducedMotion() ? a.jumpTo(target) : a.springTo(target, spec, now());
}

Color Ui::tweenColor(Id id, std::string_view key, Color target, const Tween& spec, bool instant) {
  ColorAnim& a = impl_->touch(id).color(key);
  return instant ? a.jumpTo(target) : a.tweenTo(target, spec, now());
}

ElementState& Ui::state(Id id) { return impl_->touch(id); }

std::uint8_t Ui::mods() const {
  if (!ImGui::GetCurrentContext()) return ModNone;
  const ImGuiIO& io = ImGui::GetIO();
  return static_cast<std::uint8_t>((io.KeyCtrl ? ModCtrl : 0) | (io.KeyShift ? ModShift : 0) |
                                   (io.KeyAlt ? ModAlt : 0) | (io.KeySuper ? ModSuper : 0));
}

bool Ui::keyPressed(Key key, bool repeat) const {
  // Keys are withheld while building behind a modal, and Escape or Enter/Space are withheld when
  // the toolkit already used them this frame.
  if (!ImGui::GetCurrentContext() || impl_->behindModal()) return false;
  if (key == Key::Escape && impl_->escapeConsumed) return false;
  if ((key == Key::Enter || key == Key::KeypadEnter || key == Key::Space) && impl_->enterConsumed)
    return false;
  return ImGui::IsKeyPressed(static_cast<int>(key), repeat);
}

bool Ui::shortcut(const Chord& chord) {
  if (!keyPressed(chord.key, false)) return false;
  // Modifiers must match exactly, so Ctrl+Shift+S does not satisfy a Ctrl+S chord.
  return mods() == chord.mods;
}

bool Ui::textInputActive() const {
  return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
}

void Ui::requestFocus(Id id) {
  // The focus moves immediately, and the request stays until endFrame sees the element built or
  // finds it has gone.
  impl_->focusRequest = id;
  impl_->focused = id;
  impl_->invalidated = true;
}
Id Ui::focusedId() const { return impl_->focused; }
void Ui::invalidate() { impl_->invalidated = true; }

void Ui::setClipboardText(std::string_view text) {
  // Copied into a std::string because ImGui takes a null-terminated string.
  if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(std::string(text).c_str());
}

void Ui::wakeAfter(double seconds) {
  // Keeps the earliest wake asked for this frame, and negative delays count as 0.
  impl_->wakeAfter = std::min(impl_->wakeAfter, std::max(0.0, seconds));
}

// Reports last frame's finished tree, not the one being built; nodes without a clip entry get the
// whole viewport as their clip.
std::vector<Ui::ElementInfo> Ui::inspect() const {
  std::vector<ElementInfo> out;
  const FrameTree& t = *impl_->prev;
  out.reserve(t.nodes.size());
  for (std::size_t i = 0; i < t.nodes.size(); ++i) {
    const Node& n = t.nodes[i];
    ElementInfo e;
    e.id = n.id;
    e.rect = t.layout[i].rect;
    e.layer = n.layer;
    e.label = n.label;
    e.text = n.text;
    e.tooltip = n.tooltip;
    e.value = n.value;
    e.interactive = n.interactive;
    e.disabled = n.disabled;
    e.selected = n.selected;
    e.focused = n.id != 0 && n.id == impl_->focused;
    e.background = n.background;
    e.scale = n.scale;
    e.opacity = n.opacity;
    e.clip = i < t.clips.size() ? t.clips[i]
                                : Rect{0, 0, impl_->input.Viewport.x, impl_->input.Viewport.y};
    if (n.kind == NodeKind::Text && !n.text.empty()) {
      e.textExtent = textExtent(*impl_, n, e.rect);
      e.missingGlyphs = missingGlyphs(*impl_, n);
    }
    out.push_back(e);
  }
  return out;
}

// The tooltip comes first because it adds a layer that must be laid out and painted with the rest.
// Then come layout, hits and paint, then the focus and exit bookkeeping, and finally the tree
// moves to prev.
FrameResult Ui::endFrame() {
  Impl& m = *impl_;
  FrameResult result;

  // Tooltip for the element hovered long enough.
  double tipWait = std::numeric_limits<double>::infinity();
  if (m.tooltipTarget && !m.pressed) {
    auto it = m.index.find(m.tooltipTarget);
    if (it != m.index.end() && !m.node(it->second).tooltip.empty()) {
      double elapsed = m.input.Time - m.tooltipSince;
      // Example: hovered since 10.0, at 10.3 the tooltip is not yet built and tipWait becomes 0.2,
      // so the result asks to wake then.
      if (elapsed >= kTooltipDelay) {
        const theme::designTokens& p = palette();
        std::string tipText = m.node(it->second).tooltip;
        std::int32_t root = openLayer(m, LayerKind::Tooltip, hashKey(m.tooltipTarget, "tooltip"));
        m.tree.layers.back().anchor = m.tooltipTarget;
        m.tree.layers.back().placement = Placement::BelowStart;
        Element tip(this, root);
        tip.padding(5, 8).maxWidth(320).radius(6).background(p.Text);
        tip.children([&] {
          TextStyle ts;
          ts.size = 12;
          ts.color = p.Canvas;
          ts.wrap = true;
          ts.lineHeight = 1.35f;
          this->text(tipText, ts);
        });
      } else {
        tipWait = kTooltipDelay - elapsed;
      }
    }
  }

  m.layoutLayers();
  m.collectHits();
  m.paintFrame();
  // Copies each input's current string into its node after paint, so inspect and the next frame
  // see that value.
  for (Node& n : m.tree.nodes)
    if (n.kind == NodeKind::Input) n.value = *m.inputs[static_cast<std::size_t>(n.input)].value;
  // Only text inputs consume a focus request (when they are painted); one
  // for any other element built this frame is done once it has the focus,
  // or it would keep asking for frames.
  if (auto it = m.index.find(m.focusRequest);
      it != m.index.end() && m.node(it->second).kind != NodeKind::Input)
    m.focusRequest = 0;
  // The focus does not stay with an element that has gone (a closed
  // dialog's button), or it would come back to one that reuses its key.
  if (m.focused && m.focused != m.focusRequest && !m.index.contains(m.focused)) m.focused = 0;
  // A request for an element that was on screen and has gone (its dialog
  // closed) is void; one for an element still to come waits for it.
  if (m.focusRequest && !m.index.contains(m.focusRequest) && m.prevIndex.contains(m.focusRequest))
    m.focusRequest = 0;

  for (const Node& n : m.tree.nodes)
    if (n.dragArea) {
      Rect r = m.tree.layout[static_cast<std::size_t>(&n - m.tree.nodes.data())].rect;
      // Drag areas are reported in device pixels, scaled back up from layout units.
      result.DragAreas.push_back(r.scaled(m.input.Scale));
    }

  // Leaving elements: those with an exit transition that were built last
  // frame and not this one.
  {
    std::shared_ptr<const FrameTree> snapshot;
    for (std::size_t i = 0; i < m.prev->nodes.size(); ++i) {
      const Node& n = m.prev->nodes[i];
      if (!n.exit || m.index.contains(n.id)) continue;
      // Only the outermost leaving element; its children go with it.
      bool ancestorLeaving = false;
      for (std::int32_t a = n.parent; a >= 0;
           a = m.prev->nodes[static_cast<std::size_t>(a)].parent) {
        const Node& an = m.prev->nodes[static_cast<std::size_t>(a)];
        if (an.exit && !m.index.contains(an.id)) {
          ancestorLeaving = true;
          break;
        }
      }
      if (ancestorLeaving) continue;
      // All ghosts from this frame share one pointer to last frame's tree, which keeps it alive
      // while they play.
      if (!snapshot) snapshot = m.prev;
      m.ghosts.push_back({snapshot, static_cast<std::int32_t>(i), m.input.Time, *n.exit});
    }
  }
  // A ghost is dropped once its exit duration has passed.
  std::erase_if(m.ghosts,
                [&](const Ghost& g) { return m.input.Time - g.start >= g.exit.duration; });

  // Runs after building and painting, so every element touched this frame keeps its state.
  m.store.collect(m.frame);

  bool animating = m.store.animating(m.input.Time) || m.transitionsRunning || !m.ghosts.empty();
  bool fontsPending = m.fonts && m.fonts->rebuildPending();
  // Another frame is needed while anything animates, state was invalidated, input changed, glyphs
  // are pending, a click waits to be handled or a focus request is open.
  result.NeedsFrame = animating || m.invalidated || m.interactionChanged || fontsPending ||
                      m.clicked != 0 || m.focusRequest != 0;
  result.GlyphsMissing = fontsPending;
  result.WakeAfter = std::min(tipWait, m.wakeAfter);
  // An active text input asks to be woken at least every half second.
  if (m.activeInput) result.WakeAfter = std::min(result.WakeAfter, 0.5);

  // This frame becomes the previous one.
  auto next = std::make_shared<FrameTree>(std::move(m.tree));
  // prev and prevIndex now describe this frame for the next frame's hit testing, key handling and
  // inspect.
  m.prev = std::move(next);
  m.prevIndex = std::move(m.index);
  m.tree = FrameTree{};
  m.index = {};
  return result;
}

}  // namespace quill::ui
