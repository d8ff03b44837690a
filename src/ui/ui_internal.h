// Private to the toolkit: the frame's node arrays and the state the Ui keeps
// between frames, shared by ui.cpp (building, input) and paint.cpp (drawing).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/icons.h"
#include "ui/ui.h"

struct ImDrawList;
struct ImGuiIO;

namespace quill::ui {

enum class NodeKind : std::uint8_t { Box, Text, Icon, Input, Line };

enum HitFlag : std::uint8_t {
  HitInteractive = 1,
  HitTooltip = 2,
  HitBlocks = 4,
  HitScroll = 8,
  HitInput = 16,
  HitPassesModal = 32,  // reachable through a backdrop that lets commands pass
  HitLetsPass = 64,     // a modal backdrop that lets such commands through
};

struct Node {
  Id id = 0;
  bool keyed = false;
  std::int32_t parent = -1;
  std::int32_t lastChild = -1;
  std::uint32_t unkeyedChildren = 0;
  int layer = 0;
  NodeKind kind = NodeKind::Box;

  std::optional<Color> background;
  Color borderColor{};
  float borderWidth = 0;
  std::uint8_t borderSides = SideAll;
  float radius = 0;
  std::optional<Shadow> shadow;
  bool clip = false;
  float opacity = 1;
  float scale = 1;
  Vec2 translate;
  std::optional<Transition> enter;
  std::optional<Transition> exit;

  std::string text;
  TextStyle textStyle;
  const Icon* icon = nullptr;
  float iconSize = 0;
  Color iconColor{};       // also a line's stroke
  std::vector<Vec2> line;  // a line's points, 0..1 across its box (y downwards)
  float lineWidth = 0;
  std::int32_t input = -1;  // index into Impl::inputs
  std::string value;        // an input's value as the frame left it (inspect())

  bool interactive = false;
  bool focusable = false;
  bool disabled = false;
  bool selected = false;
  bool dragArea = false;
  bool blocks = false;
  bool passesModal = false;  // Element::passesModals
  bool letsPass = false;     // the backdrop of a modal with ModalOptions::letCommandsPass
  bool scrollable = false;
  bool defaultAction = false;
  bool cancelAction = false;
  bool multiline = false;     // inputs
  ListState* list = nullptr;  // virtual lists keep their scroll in the caller's state
  std::string tooltip;
  std::string label;
};

struct InputSlot {
  std::string* value = nullptr;
  InputOptions options;
};

enum class LayerKind : std::uint8_t { Page, Modal, Popover, Tooltip };

struct Layer {
  std::int32_t root = -1;
  LayerKind kind = LayerKind::Page;
  Id anchor = 0;
  Placement placement = Placement::BelowStart;
  bool blocks() const { return kind == LayerKind::Modal || kind == LayerKind::Popover; }
};

struct Hit {
  Id id = 0;
  Rect rect;  // visible part, dp
  int layer = 0;
  std::uint8_t flags = 0;
  bool disabled = false;
};

// One frame's tree, kept after the frame for hit-testing and for drawing the
// elements that are leaving.
struct FrameTree {
  std::vector<Node> nodes;
  std::vector<LayoutNode> layout;
  std::vector<Layer> layers;
  std::vector<Rect> clips;  // per node: the clip rectangle it is drawn in, dp
};

struct Ghost {
  std::shared_ptr<const FrameTree> tree;
  std::int32_t root = -1;
  double start = 0;
  Transition exit;
};

// Visual transform of a subtree for one frame.
struct Visual {
  float opacity = 1;
  float scale = 1;
  Vec2 translate;
  bool identity() const {
    return opacity == 1 && scale == 1 && translate.x == 0 && translate.y == 0;
  }
};

struct Ui::Impl : Measurer {
  explicit Impl(FontManager* f) : fonts(f) {}

  FontManager* fonts;
  FrameInput input;
  std::uint64_t frame = 0;
  StateStore store;

  // This frame.
  FrameTree tree;
  std::vector<InputSlot> inputs;
  std::unordered_map<Id, std::int32_t> index;  // id -> node
  struct Parent {
    std::int32_t node;
    bool pushedScope;
  };
  std::vector<Parent> parents;
  std::vector<Id> scopes;
  int currentLayer = 0;
  bool invalidated = false;
  double wakeAfter = std::numeric_limits<double>::infinity();  // this frame's timed redraw

  // Previous frame, for hit-testing and queries.
  std::shared_ptr<FrameTree> prev = std::make_shared<FrameTree>();
  std::unordered_map<Id, std::int32_t> prevIndex;
  std::vector<Hit> prevHits;
  std::vector<Id> prevFocusOrder;
  int prevBlockFloor = 0;
  int prevModal = 0;  // the topmost modal layer, 0 for none

  // Interaction.
  Vec2 mouse{-1e9f, -1e9f};
  Id hovered = 0;
  Id tooltipTarget = 0;
  double tooltipSince = 0;
  Id pressed = 0;
  Id clicked = 0;
  Id focused = 0;
  bool focusVisible = false;
  Id focusRequest = 0;
  Id scrollTarget = 0;
  bool escapeConsumed = false;
  bool enterConsumed = false;
  bool interactionChanged = false;
  std::vector<Id> openPopovers;  // anchors, outermost first
  std::unordered_map<Id, bool> editedLastFrame;
  std::unordered_map<Id, bool> editedThisFrame;

  // Text inputs: the value handed to the active input last frame, to notice
  // when the caller replaces it while it is being edited.
  Id activeInput = 0;
  std::string activeInputSnapshot;
  bool activeInputWanted = false;

  std::vector<Ghost> ghosts;
  bool transitionsRunning = false;

  // The frame's start (ui.cpp), in this order; the input steps read ImGui's
  // IO, absent without an ImGui context.
  void resetFrame(const FrameInput& in);
  void hitTestPointer(const ImGuiIO* io);
  void handleMouse(const ImGuiIO& io);
  void handleKeys(const ImGuiIO& io);
  // The enabled element of the last frame's layer `layer` marked by `flag`.
  Id keyAction(int layer, bool Node::*flag) const;
  // Whether what is being built now sits behind the modal that owns the
  // keyboard.
  bool behindModal() const;

  // Building.
  std::int32_t newNode(std::string_view key, NodeKind kind);
  std::int32_t currentParent() const;
  Node& node(std::int32_t i) { return tree.nodes[static_cast<std::size_t>(i)]; }
  LayoutNode& layoutOf(std::int32_t i) { return tree.layout[static_cast<std::size_t>(i)]; }
  ElementState& touch(Id id) { return store.touch(id, frame, input.Time); }

  // Text.
  float advance(const Face& face, const TextStyle& style, char32_t c) const;
  float lineAdvance(const Face& face, const TextStyle& style) const;
  Face faceFor(const TextStyle& style);
  Vec2 measure(std::int32_t node, float width, SizeMode wm, float height, SizeMode hm) override;
  Vec2 measureString(std::string_view text, const TextStyle& style, float maxWidth, SizeMode wm);

  // Frame phases (paint.cpp).
  void layoutLayers();
  void paintFrame();
  void paintTree(const FrameTree& t, std::int32_t root, ImDrawList* dl, const Visual& extra,
                 bool live);
  void collectHits();
  Visual enterVisual(const Node& n);
};

void paintText(Ui::Impl& m, const Node& n, const Rect& rect, ImDrawList* dl, float scale);
// Where paintText puts a text node's glyphs (line boxes), and how many of its
// characters the font draws as its fallback glyph: for the UI dump.
Rect textExtent(Ui::Impl& m, const Node& n, const Rect& rect);
int missingGlyphs(Ui::Impl& m, const Node& n);
void paintInputStatic(Ui::Impl& m, const Node& n, const Rect& rect, ImDrawList* dl, float scale,
                      bool live);
// The live ImGui text field; `hidden` runs it (keys, focus, caret) without
// drawing anything.
void paintInputWidget(Ui::Impl& m, const Node& n, const Rect& rect, float scale, bool hidden);

}  // namespace quill::ui
