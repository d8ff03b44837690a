// The toolkit's frame context: a declarative element tree rebuilt every
// frame, laid out with the flex layout, hit-tested and drawn through Dear
// ImGui. Pages build elements (rows, columns, boxes, text, icons, inputs,
// scroll areas, virtual lists) and style them; the Ui lays them out at the end
// of the frame, draws them, and keeps what must outlive the frame (hover,
// press, focus, animations, scroll) in its keyed state store.
//
// One frame:
//   platform: fonts.prepareFrame(); backend NewFrame(); ImGui::NewFrame();
//   ui.beginFrame(input);   // hit-tests this frame's input against the
//                           // previous frame's layout
//   ... build elements, query hovered()/clicked(), shortcuts ...
//   result = ui.endFrame(); // layout, drawing, text inputs, transitions
//   ImGui::Render(); backend draws; render again soon if result.NeedsFrame.
//
// Input is read from ImGui's IO (mouse position and buttons, wheel, keys,
// characters), so the GLFW backend feeds it and tests set it directly. An
// element is interactive only once it has been laid out, so a click lands on
// what was on screen when the user clicked.
//
// Identity: an element's Id is the hash of its key within the nearest keyed
// scope (a keyed ancestor or an IdScope), or of its position among the
// unkeyed children of its parent. Keys given by callers ("workspace-tabs",
// "directory-search") keep state with the element when things around it
// change.
//
// Layers: the page is layer 0; modal dialogs and popovers open layers above
// it that take all pointer input while open (a press outside a popover closes
// it and goes no further); tooltips and leaving elements are drawn above
// everything and take no input.
//
// Keyboard: the topmost modal layer owns the keyboard. Tab and Shift+Tab move
// the focus (with a visible ring) through what is focusable in it and above
// it, text inputs included, and never behind it; a focus left behind it when
// it opened is dropped. Enter clicks the focused button, else the modal's
// enabled default action (not while a multi-line input is edited); Escape
// clicks its cancel action. Shortcuts and key queries asked while building
// behind the modal see nothing. An input that ends its edit on Enter keeps
// the focus, so typing goes on in it.
//
// Motion: tween/spring/tweenColor animate keyed values with the frame clock
// of FrameInput. With reduced motion requested, springs jump to their target
// and enter/exit transitions only fade (no movement or scaling); colour and
// opacity tweens still run. Text inputs take keys and focus requests while
// they animate in, so a dialog's field can be typed into at once.
//
// Bound values (the std::string of an input) are read and written during
// endFrame(), so they must outlive the frame.
//
// Limits: no background blur (a translucent card is drawn over a dimmed
// page); shadows are approximated with layered translucent rounded
// rectangles; accessible names and selection marks are recorded on elements
// but there is no platform accessibility bridge.
//
// THREAD-SAFETY: UI thread only, like ImGui itself.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "theme/color.h"
#include "theme/tokens.h"
#include "ui/fonts.h"
#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/motion.h"
#include "ui/store.h"

namespace quill::ui {

using theme::Color;

enum class TextAlign : std::uint8_t { Start, Center, End };

struct TextStyle {
  float size = 13;
  int weight = 400;
  FontFamily family = FontFamily::Sans;
  Color color{0, 0, 0, 255};
  float lineHeight = 0;   // multiple of size; 0 is the font's natural line height
  bool wrap = false;      // several lines, broken at the available width
  bool truncate = false;  // one line, ending in "…" when narrower than the text
  bool tabular = false;   // every digit as wide as "0"
  TextAlign align = TextAlign::Start;
};

struct Shadow {
  Vec2 offset;
  float blur = 0;
  Color color{0, 0, 0, 0};
  float spread = 0;  // grows (or, negative, shrinks) the shadow's box
};

enum Side : std::uint8_t { SideTop = 1, SideRight = 2, SideBottom = 4, SideLeft = 8, SideAll = 15 };

// The state an element comes from when it appears (enter) or goes to when it
// leaves (exit).
struct Transition {
  double duration = 0;
  CubicBezier easing = easeStandard;
  float opacity = 0;
  Vec2 offset;
  float scale = 1;
};

// The toolkit's enter and exit motions.
inline constexpr Transition modalBackdropEnter{0.18, easeStandard, 0, {}, 1};
inline constexpr Transition modalBackdropExit{0.14, easeStandard, 0, {}, 1};
inline constexpr Transition modalCardEnter{0.34, easeOut, 0, {0, 10}, 0.97f};
inline constexpr Transition modalCardExit{0.14, easeStandard, 0, {}, 1};
inline constexpr Transition popoverEnter{0.14, easeOut, 0, {0, -4}, 1};
inline constexpr Transition popoverExit{0.10, easeStandard, 0, {}, 1};

struct InputOptions {
  std::string_view hint;  // placeholder
  bool multiline = false;
  bool readOnly = false;
  bool resetCaret = false;  // move caret and selection to the start this frame
  FontSpec font{13, 400, FontFamily::Sans};
  Color textColor{0, 0, 0, 255};
  Color hintColor{128, 128, 128, 255};
  Color selectionColor{61, 111, 255, 90};
  Edges padding;
  std::function<void(const std::string&)> onChange;  // after an edit, during endFrame
  // Enter (or the keypad's) while a one-line input is being edited, during
  // endFrame. The key still shows in Ui::keyPressed: a caller that reads it
  // there as well must not also set this.
  std::function<void(const std::string&)> onSubmit;
};

// A virtual list's scroll and navigation state, owned by the caller so it
// survives the list being rebuilt.
struct ListState {
  float Scroll = 0;   // dp from the top
  int ScrollTo = -1;  // a row to bring into view (nearest edge) at the next build
};

struct VisibleRange {
  int first = 0;  // [first, last)
  int last = 0;
};

// Rows overlapping [top, top + height) given each row's top offset (`tops`,
// ascending) and height, widened by `overscan` rows on each side.
VisibleRange visibleRange(std::span<const float> tops, std::span<const float> heights, float top,
                          float height, int overscan = 2);

struct ModalOptions {
  float width = 440;
  float maxWidthFraction = 0.92f;
  float maxHeightFraction = 0.88f;
  // Elements marked passesModals() stay clickable through the backdrop (never
  // through the card): for a window that is not a question to answer.
  bool letCommandsPass = false;
};

enum class Placement : std::uint8_t { BelowStart, BelowEnd, AboveStart, AboveEnd };

class Ui;

// A handle on an element of the current frame. Setters return the handle so
// calls chain; queries report this frame's input on the element as it was
// laid out last frame. A default-constructed handle is invalid and ignores
// everything (so an absent popover can be "styled" harmlessly).
class Element {
 public:
  Element() = default;
  bool valid() const { return ui_ != nullptr; }
  explicit operator bool() const { return valid(); }
  Id id() const;

  // Layout.
  Element& row();
  Element& column();
  Element& gap(float g);
  Element& crossGap(float g);
  Element& padding(float all);
  Element& padding(float vertical, float horizontal);
  Element& padding(const Edges& e);
  Element& width(float w);
  Element& height(float h);
  Element& size(float w, float h);
  Element& widthPercent(float p);
  Element& heightPercent(float p);
  Element& fillWidth() { return widthPercent(100); }
  Element& fillHeight() { return heightPercent(100); }
  Element& minWidth(float v);
  Element& maxWidth(float v);
  Element& minHeight(float v);
  Element& maxHeight(float v);
  Element& grow(float g = 1);
  Element& shrink(float s);
  Element& noShrink() { return shrink(0); }
  Element& wrap(bool on = true);
  Element& alignItems(Align a);
  Element& alignSelf(Align a);
  Element& justify(Justify j);
  Element& centerContent();  // both axes
  Element& absolute(Vec2 offset);
  Element& scrollY();
  FlexStyle& style();

  // Paint.
  Element& background(Color c);
  Element& border(float width, Color c, std::uint8_t sides = SideAll);
  Element& radius(float r);
  Element& shadow(const Shadow& s);
  Element& clip();
  Element& opacity(float o);
  Element& scale(float s);
  Element& translate(Vec2 d);
  Element& enter(const Transition& t);
  Element& exit(const Transition& t);

  // Behaviour.
  Element& interactive(bool focusable = true);
  Element& disabled(bool on = true);
  Element& tooltip(std::string_view text);
  Element& label(std::string_view accessibleName);
  Element& selected(bool on = true);
  Element& dragArea();
  Element& blockInput();
  // What Enter (defaultAction) and Escape (cancelAction) click while this
  // element's modal layer owns the keyboard.
  Element& defaultAction();
  Element& cancelAction();
  // A window-level command that leaves the dialog it is used from (the tasks
  // button closing the settings): clickable through the backdrop of a modal
  // opened with letCommandsPass.
  Element& passesModals();

  bool hovered() const;
  bool pressed() const;
  bool clicked() const;
  bool focused() const;
  bool focusWithin() const;  // this element or one inside it has the focus
  // The pointer is over the visible part of this element as laid out last
  // frame, whatever is inside it, and no modal or popover above takes it.
  bool containsPointer() const;
  bool isDisabled() const;
  bool changed() const;  // inputs: edited during the previous frame
  Element& onClick(const std::function<void()>& fn);

  // Builds children inside this element.
  template <class F>
  Element& children(F&& build);

 private:
  friend class Ui;
  Element(Ui* ui, std::int32_t index) : ui_(ui), index_(index) {}
  Ui* ui_ = nullptr;
  std::int32_t index_ = -1;
};

struct FrameInput {
  double Time = 0;  // frame clock, seconds
  Vec2 Viewport;    // dp
  float Scale = 1;  // device pixels per dp
  bool ReducedMotion = false;
  theme::designTokens Palette;
};

struct FrameResult {
  bool NeedsFrame = false;  // something moves or changed: draw again soon
  // Text of this frame needs glyphs the atlas lacks (they draw as the
  // fallback until FontManager::prepareFrame bakes them).
  bool GlyphsMissing = false;
  double WakeAfter = std::numeric_limits<double>::infinity();  // seconds until a timed redraw
  std::vector<Rect> DragAreas;                                 // device pixels
};

class Ui {
 public:
  // `fonts` may be null (measuring and drawing then use ImGui's current font).
  explicit Ui(FontManager* fonts);
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  void beginFrame(const FrameInput& input);
  FrameResult endFrame();

  // This frame.
  const theme::designTokens& palette() const;
  // Replaces the palette for what is built from here on (a preview of
  // another theme inside the page).
  void setPalette(const theme::designTokens& palette);
  bool dark() const { return palette().Dark; }
  double now() const;
  bool reducedMotion() const;
  Vec2 viewport() const;
  float scale() const;
  std::uint64_t frameNumber() const;
  FontManager* fonts() const;

  // Building. New elements go into the current parent (the innermost
  // children() call, or the layer's root).
  Element box(std::string_view key = {});  // a column
  Element row(std::string_view key = {});
  Element column(std::string_view key = {});
  Element text(std::string_view text, const TextStyle& style, std::string_view key = {});
  Element icon(std::string_view name, float size, Color color);
  Element spacer(float width, float height);
  // A line through `points` (0..1 across the element's box, y downwards),
  // stroked `width` dp wide; the caller sizes the element.
  Element line(std::string_view key, std::span<const Vec2> points, float width, Color color);
  Element flexSpacer();  // grows to take free space
  Element input(std::string_view key, std::string& value, const InputOptions& options);
  Element scrollArea(std::string_view key);  // a column scrolling vertically
  Element virtualList(std::string_view key, ListState& state, int count,
                      const std::function<float(int)>& rowHeight, float gap,
                      const std::function<void(int)>& buildRow);

  void push(const Element& parent);
  void pop();

  class IdScope {
   public:
    IdScope(Ui& ui, std::string_view key);
    ~IdScope();
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;

   private:
    Ui& ui_;
  };

  // Overlays.
  struct Modal {
    Element backdrop;
    Element card;
  };
  // A modal layer for this frame: a backdrop over the whole window and a
  // centred card (a column) to fill. Call it every frame while it is open.
  Modal modal(std::string_view key, const ModalOptions& options = {});
  // Popovers belong to their anchor element; open one from the anchor's click.
  void openPopover(const Element& anchor);
  void closePopovers();
  bool popoverOpen(const Element& anchor) const;
  // The popover's content column when it is open, else an invalid element.
  Element popover(const Element& anchor, Placement placement = Placement::BelowStart);

  // Motion, keyed by element and slot name.
  float tween(Id id, std::string_view key, float target, const Tween& spec, bool instant = false);
  float spring(Id id, std::string_view key, float target, const Spring& spec);
  Color tweenColor(Id id, std::string_view key, Color target, const Tween& spec,
                   bool instant = false);
  ElementState& state(Id id);

  // Keyboard. Keys consumed by the toolkit (Escape closing a popover or
  // cancelling a modal, Enter clicking a button) do not show up here, nor
  // does anything while building behind the modal that owns the keyboard.
  bool shortcut(const Chord& chord);
  bool keyPressed(Key key, bool repeat = true) const;
  std::uint8_t mods() const;
  bool textInputActive() const;
  void requestFocus(Id id);
  Id focusedId() const;

  // Asks for another frame after this one (state changed in a handler).
  void invalidate();
  // Asks for a frame `seconds` from now (something changes on its own
  // then, such as a notice that fades); the earliest request wins.
  void wakeAfter(double seconds);

  // Puts `text` on the system clipboard (through ImGui's platform hooks).
  void setClipboardText(std::string_view text);

  // What the last finished frame showed, in building order: for tests and
  // diagnostics (find an element by its label or text, then click its rect).
  struct ElementInfo {
    Id id = 0;
    Rect rect;  // dp
    int layer = 0;
    std::string_view label;
    std::string_view text;
    std::string_view tooltip;
    std::string_view value;  // text inputs
    bool interactive = false;
    bool disabled = false;
    bool selected = false;
    bool focused = false;
    std::optional<Color> background;
    float scale = 1;
    float opacity = 1;
    Rect clip;              // what its containers let show of it, dp
    Rect textExtent;        // where its text's lines are drawn, dp (empty without text)
    int missingGlyphs = 0;  // characters of its text the font has no glyph for
  };
  std::vector<ElementInfo> inspect() const;

  struct Impl;

 private:
  friend class Element;
  std::unique_ptr<Impl> impl_;
};

template <class F>
Element& Element::children(F&& build) {
  if (!ui_) return *this;
  ui_->push(*this);
  std::forward<F>(build)();
  ui_->pop();
  return *this;
}

}  // namespace quill::ui
