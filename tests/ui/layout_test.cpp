/*
 * Tests the flex layout engine, computeLayout, over a flat array of LayoutNode linked by
 * first-child and next-sibling indices. Tree builds that array, flags leaves as measured and
 * answers the engine's measure calls itself, either with a fixed size or with a run of 20 x 10
 * words that wraps. Each test lays a root out into a rectangle and checks the rects that come
 * back, covering grow, shrink, wrapping, alignment, min and max limits, percentages, scrolling,
 * absolute children and fit-sized roots.
 */
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace quill::ui {
namespace {

// Builds node arrays; leaves are measured by a fake measurer: fixed boxes, or
// "words" of 20 x 10 that wrap at the available width.
class Tree : public Measurer {
 public:
  // Appends a node and links it as the last child of parent by walking the sibling chain, so
  // children keep their insertion order; a negative parent makes a root. The parent reference is
  // taken only after push_back, which may reallocate nodes.
  std::int32_t add(std::int32_t parent, FlexStyle style = {}) {
    nodes.push_back(LayoutNode{.style = style});
    auto id = static_cast<std::int32_t>(nodes.size() - 1);
    if (parent >= 0) {
      auto& p = nodes[static_cast<std::size_t>(parent)];
      if (p.firstChild < 0) {
        p.firstChild = id;
      } else {
        auto c = p.firstChild;
        while (nodes[static_cast<std::size_t>(c)].nextSibling >= 0)
          c = nodes[static_cast<std::size_t>(c)].nextSibling;
        nodes[static_cast<std::size_t>(c)].nextSibling = id;
      }
    }
    return id;
  }
  // A leaf whose measure reports the given size whatever the constraints.
  std::int32_t box(std::int32_t parent, Vec2 size, FlexStyle style = {}) {
    auto id = add(parent, style);
    nodes[static_cast<std::size_t>(id)].measured = true;
    fixed[id] = size;
    return id;
  }
  // A leaf measured as count words of 20 x 10 each.
  std::int32_t words(std::int32_t parent, int count, FlexStyle style = {}) {
    auto id = add(parent, style);
    nodes[static_cast<std::size_t>(id)].measured = true;
    wordCount[id] = count;
    return id;
  }
  // When the width mode is Undefined, all words sit on one line, count * 20 by 10. Otherwise words
  // per line is width / 20, floored and at least 1; for example 7 words at width 60 give 3 per
  // line and 3 lines, 60 x 30. Exactly mode reports the given width instead of the packed width.
  // The height constraint is ignored.
  Vec2 measure(std::int32_t n, float width, SizeMode wm, float, SizeMode) override {
    if (auto f = fixed.find(n); f != fixed.end()) return f->second;
    int count = wordCount.at(n);
    if (wm == SizeMode::Undefined) return {20.f * static_cast<float>(count), 10};
    int perLine = std::max(1, static_cast<int>(width / 20));
    int lines = (count + perLine - 1) / perLine;
    float w = 20.f * static_cast<float>(std::min(count, perLine));
    return {wm == SizeMode::Exactly ? width : w, 10.f * static_cast<float>(lines)};
  }
  Rect rect(std::int32_t n) const { return nodes[static_cast<std::size_t>(n)].rect; }
  void layout(std::int32_t root, Rect area, RootSizing sizing = RootSizing::Fill) {
    computeLayout(nodes, root, area, this, sizing);
  }

  std::vector<LayoutNode> nodes;
  std::map<std::int32_t, Vec2> fixed;
  std::map<std::int32_t, int> wordCount;
};

FlexStyle rowStyle() { return {.direction = Direction::Row}; }

TEST(Layout, RowGrowPaddingGapAndAlignment) {
  struct Case {
    const char* name;
    FlexStyle row;
    std::vector<FlexStyle> kids;
    std::vector<Rect> want;
  };
  auto grow = [](float g) {
    FlexStyle s;
    s.grow = g;
    return s;
  };
  std::vector<Case> cases = {
      {"fixed children start at the padding",
       {.direction = Direction::Row,
        .gap = 10,
        .padding = Edges::vh(5, 8),
        .alignItems = Align::Start},
       {{}, {}},
       {{8, 5, 30, 20}, {48, 5, 30, 20}}},
      {"grow takes the free space in proportion",
       {.direction = Direction::Row, .gap = 10, .alignItems = Align::Start},
       {grow(1), grow(3)},
       {{0, 0, 62.5, 20}, {72.5, 0, 127.5, 20}}},
      {"stretch fills the cross size", {.direction = Direction::Row}, {{}}, {{0, 0, 30, 100}}},
      {"center on both axes",
       {.direction = Direction::Row, .alignItems = Align::Center, .justify = Justify::Center},
       {{}},
       {{85, 40, 30, 20}}},
      {"end and space between",
       {.direction = Direction::Row, .alignItems = Align::End, .justify = Justify::SpaceBetween},
       {{}, {}},
       {{0, 80, 30, 20}, {170, 80, 30, 20}}},
      {"max width caps growth and the rest goes to the other",
       {.direction = Direction::Row, .alignItems = Align::Start},
       {{.maxWidth = 50, .grow = 1}, grow(1)},
       {{0, 0, 50, 20}, {50, 0, 150, 20}}},
  };
  for (const auto& c : cases) {
    Tree t;
    auto root = t.add(-1, c.row);
    std::vector<std::int32_t> kids;
    for (const auto& k : c.kids) kids.push_back(t.box(root, {30, 20}, k));
    t.layout(root, {0, 0, 200, 100});
    for (std::size_t i = 0; i < kids.size(); ++i)
      EXPECT_EQ(t.rect(kids[i]), c.want[i]) << c.name << " child " << i;
  }
}

// Two 80-wide boxes in a 100 row overflow by 60. With equal bases each gives up 30, leaving 50 and
// 50. With shrink 0 on a, b gives up all 60 and ends at 20. With minWidth 70, a stops at 70 and b
// absorbs the rest, ending at 30.
TEST(Layout, ShrinkStopsAtMinimums) {
  struct Case {
    const char* name;
    FlexStyle a, b;
    float wantA, wantB;
  };
  std::vector<Case> cases = {
      // Both natural 80 in 100: shrink by 60, weighted by basis (equal).
      {"equal shrink", {.minWidth = 0}, {.minWidth = 0}, 50, 50},
      {"no shrink keeps its size", {.minWidth = 0, .shrink = 0}, {.minWidth = 0}, 80, 20},
      {"min width holds", {.minWidth = 70}, {.minWidth = 0}, 70, 30},
  };
  for (const auto& c : cases) {
    Tree t;
    auto root = t.add(-1, rowStyle());
    auto a = t.box(root, {80, 10}, c.a);
    auto b = t.box(root, {80, 10}, c.b);
    t.layout(root, {0, 0, 100, 10});
    EXPECT_EQ(t.rect(a).w, c.wantA) << c.name;
    EXPECT_EQ(t.rect(b).w, c.wantB) << c.name;
  }
}

TEST(Layout, AutomaticMinimumIsMinContent) {
  // A wrapping text may shrink to its widest word; a fixed box not at all.
  Tree t;
  auto root = t.add(-1, rowStyle());
  auto text = t.words(root, 10);  // 200 wide on one line
  auto fixedBox = t.box(root, {60, 10});
  // The natural total is 260 in 100. The fixed box's automatic minimum is its own 60, so the text
  // gets the remaining 40, which is above its one-word minimum of 20.
  t.layout(root, {0, 0, 100, 50});
  EXPECT_EQ(t.rect(fixedBox).w, 60);
  EXPECT_EQ(t.rect(text).w, 40);
  EXPECT_EQ(t.rect(text).h, 50) << "two words per line, five lines";
}

TEST(Layout, WrapMovesItemsToNewLines) {
  Tree t;
  auto root = t.add(-1, {.direction = Direction::Row,
                         .wrap = true,
                         .gap = 10,
                         .crossGap = 4,
                         .alignItems = Align::Start});
  std::vector<std::int32_t> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(t.box(root, {40, 10}));
  t.layout(root, {0, 0, 100, 100});
  // Two per line (40 + 10 + 40 = 90), three lines.
  EXPECT_EQ(t.rect(kids[0]), (Rect{0, 0, 40, 10}));
  EXPECT_EQ(t.rect(kids[1]), (Rect{50, 0, 40, 10}));
  // The third box starts the second line at y = 10 + crossGap 4.
  EXPECT_EQ(t.rect(kids[2]), (Rect{0, 14, 40, 10}));
  EXPECT_EQ(t.rect(kids[4]), (Rect{0, 28, 40, 10}));
}

TEST(Layout, WrappedRowInColumnGetsItsHeight) {
  Tree t;
  auto col = t.add(-1, {.direction = Direction::Column, .gap = 5});
  auto row = t.add(col, {.direction = Direction::Row, .wrap = true, .gap = 10});
  for (int i = 0; i < 3; ++i) t.box(row, {60, 10});
  auto after = t.box(col, {10, 10});
  // Two 60 boxes plus the gap of 10 fill 130, so the third wraps. With no crossGap set, the lines
  // are 10 apart here, giving 10 + 10 + 10 = 30. The box after the row sits at 30 + the column gap
  // 5.
  t.layout(col, {0, 0, 130, 200});
  EXPECT_EQ(t.rect(row).h, 30) << "two lines and the line gap";
  EXPECT_EQ(t.rect(after).y, 35);
}

TEST(Layout, ColumnStretchesWidthAndGrowsHeight) {
  Tree t;
  auto col = t.add(-1, {.direction = Direction::Column, .padding = Edges::all(10)});
  auto header = t.box(col, {50, 30});
  auto body = t.box(col, {50, 30}, {.grow = 1});
  auto narrow = t.box(col, {50, 30}, {.alignSelf = Align::Center});
  // Padding 10 leaves 280 x 180. header stretches to 280 wide. body grows by 180 - 90 = 90, to
  // 120. narrow keeps 50 and is centred at 10 + (280 - 50) / 2 = 125, below body at y 160.
  t.layout(col, {0, 0, 300, 200});
  EXPECT_EQ(t.rect(header), (Rect{10, 10, 280, 30}));
  EXPECT_EQ(t.rect(body), (Rect{10, 40, 280, 120}));
  EXPECT_EQ(t.rect(narrow), (Rect{125, 160, 50, 30}));
}

TEST(Layout, TextWrapsAtTheColumnWidth) {
  Tree t;
  auto col = t.add(-1, {.direction = Direction::Column});
  auto text = t.words(col, 7);
  auto below = t.box(col, {10, 10});
  // The column hands its 60 width to measure, so the text wraps instead of reporting its one-line
  // width of 140.
  t.layout(col, {0, 0, 60, 300});
  EXPECT_EQ(t.rect(text).h, 30);  // three per line
  EXPECT_EQ(t.rect(below).y, 30);
}

TEST(Layout, MinAndMaxHeightAndPercentages) {
  Tree t;
  auto col = t.add(-1, {.direction = Direction::Column, .alignItems = Align::Start});
  auto half = t.box(col, {10, 10}, {.width = Length::percent(50), .height = Length::px(40)});
  auto tall = t.box(col, {10, 500}, {.maxHeight = 60});
  auto small = t.box(col, {10, 5}, {.minHeight = 25});
  // alignItems Start keeps the natural widths instead of stretching. half takes 50% of 300 and a
  // fixed 40 high. tall is capped from 500 to 60. small is raised from 5 to 25 and placed at 40 +
  // 60 = 100.
  t.layout(col, {0, 0, 300, 1000});
  EXPECT_EQ(t.rect(half), (Rect{0, 0, 150, 40}));
  EXPECT_EQ(t.rect(tall).h, 60);
  EXPECT_EQ(t.rect(small), (Rect{0, 100, 10, 25}));
}

TEST(Layout, ScrollContainerLetsContentOverflowAndScrolls) {
  Tree t;
  auto col = t.add(-1, {.direction = Direction::Column});
  auto header = t.box(col, {10, 20});
  auto scroller = t.add(col, {.direction = Direction::Column, .grow = 1, .scrollY = true});
  std::vector<std::int32_t> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(t.box(scroller, {10, 30}));
  t.nodes[static_cast<std::size_t>(scroller)].scroll = {0, 45};
  // The scroller's rows total 300, but it is sized to the 100 left under the header. Its scroll
  // offset of 45 moves every child up by 45, while contentSize keeps the full 300.
  t.layout(col, {0, 0, 100, 120});
  EXPECT_EQ(t.rect(header).h, 20);
  EXPECT_EQ(t.rect(scroller), (Rect{0, 20, 100, 100})) << "the scroller shrinks to the space left";
  EXPECT_EQ(t.nodes[static_cast<std::size_t>(scroller)].contentSize.y, 300);
  EXPECT_EQ(t.rect(rows[0]).y, 20 - 45);
  EXPECT_EQ(t.rect(rows[2]).y, 20 + 60 - 45);
}

TEST(Layout, AbsoluteChildrenSitAtTheirOffset) {
  Tree t;
  auto root = t.add(-1, {.direction = Direction::Column, .padding = Edges::all(4)});
  auto flow = t.box(root, {10, 10});
  auto abs = t.box(root, {30, 12}, {.absolute = true, .offset = {5, 50}});
  auto full =
      t.box(root, {30, 12}, {.width = Length::percent(100), .absolute = true, .offset = {0, 70}});
  // Absolute children are offset from the padded content origin and take no space in the flow. abs
  // lands at x 100 + 4 + 5 and y 200 + 4 + 50. full takes 100% of the content width, 200 - 8 =
  // 192.
  t.layout(root, {100, 200, 200, 100});
  EXPECT_EQ(t.rect(flow).y, 204);
  EXPECT_EQ(t.rect(abs), (Rect{109, 254, 30, 12}));
  EXPECT_EQ(t.rect(full), (Rect{104, 274, 192, 12}));
}

TEST(Layout, FitRootTakesNaturalSize) {
  Tree t;
  auto menu = t.add(-1, {.direction = Direction::Column, .padding = Edges::all(5), .minWidth = 80});
  t.box(menu, {40, 10});
  t.box(menu, {60, 10});
  // With Fit, the root takes its natural size at the area's origin: the widest child, 60, plus
  // padding 10 is 70, raised to minWidth 80. The height is 10 + 10 plus padding 10, which is 30.
  t.layout(menu, {300, 400, 500, 500}, RootSizing::Fit);
  EXPECT_EQ(t.rect(menu), (Rect{300, 400, 80, 30}));
}

TEST(Layout, NestedRowsShareWidthAndCentreVertically) {
  // A setting row: growing text column beside a non-shrinking control.
  Tree t;
  auto page = t.add(-1, {.direction = Direction::Column});
  auto row = t.add(page, {.direction = Direction::Row,
                          .gap = 16,
                          .padding = Edges::vh(11, 14),
                          .alignItems = Align::Center});
  auto left = t.add(row, {.direction = Direction::Column, .minWidth = 160, .grow = 1});
  auto title = t.words(left, 3);
  auto control = t.box(row, {36, 22}, {.shrink = 0});
  // The row is control 22 plus vertical padding 22, so 44 high. left grows into 400 - 28 padding -
  // 16 gap - 36 control = 320. The centred control sits at y (44 - 22) / 2 = 11. The 10-high title
  // is centred in the 22-high content, at 11 + 6.
  t.layout(page, {0, 0, 400, 100});
  EXPECT_EQ(t.rect(row).h, 44);
  EXPECT_EQ(t.rect(left).w, 400 - 28 - 16 - 36);
  EXPECT_EQ(t.rect(control), (Rect{400 - 14 - 36, 11, 36, 22}));
  EXPECT_EQ(t.rect(title).y, 11 + 6);
}

}  // namespace
}  // namespace quill::ui
