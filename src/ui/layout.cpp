/*
 * Lays out a tree of LayoutNode records, linked by firstChild/nextSibling indices into one span,
 * using a flexbox model. computeLayout sizes the root, either to the whole area or, with Fit, to
 * its measured size. Engine::perform then runs each node in order: collect the in-flow children,
 * break them into lines, resolve main sizes, resolve cross sizes, then place the children and
 * recurse into each. Sizing-only passes go through Engine::measure, which keeps a small per-node
 * cache, and measured leaves ask the Measurer instead. Finally absolutize turns every
 * parent-relative rectangle into root coordinates.
 */
#include "ui/layout.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quill::ui {
namespace {

bool isRow(const FlexStyle& s) { return s.direction == Direction::Row; }

// Bounds that are NaN are skipped. The minimum is applied last, so it wins over a smaller maximum:
// clampSize(50, 80, 60) gives min(50, 60) = 50, then max(50, 80) = 80. The result is never
// negative.
float clampSize(float v, float lo, float hi) {
  if (!std::isnan(hi)) v = std::min(v, hi);
  if (!std::isnan(lo)) v = std::max(v, lo);
  return std::max(v, 0.f);
}

// A length against a base; kAuto when auto or a percentage of an unknown base.
float resolve(Length len, float base) {
  // A percentage needs a finite base: 50% of 300 gives 150, but 50% of an unbounded base gives
  // kAuto, which callers test with isnan.
  switch (len.kind) {
    case Length::Kind::Px: return len.value;
    case Length::Kind::Percent: return std::isfinite(base) ? base * len.value / 100.f : kAuto;
    case Length::Kind::Auto: break;
  }
  return kAuto;
}

// One remembered measure result: the constraints it was asked under and the size it gave; `used`
// marks a filled slot.
struct CacheEntry {
  float w = 0, h = 0;
  SizeMode wm = SizeMode::Undefined, hm = SizeMode::Undefined;
  Vec2 size;
  bool used = false;
};

// Per-child working state for one run: `basis` is the flex basis, `hypo` is the basis clamped to
// minMain..maxMain, and `main`/`cross` are the final sizes. `frozen` marks an item whose main size
// is settled, and `line` is the index of its flex line.
struct Item {
  std::int32_t node = -1;
  float basis = 0;
  float hypo = 0;
  float minMain = 0, maxMain = kUnbounded;
  float minCross = 0, maxCross = kUnbounded;
  float main = 0;
  float cross = 0;
  float crossWidthHint = 0;  // columns: the width the item was measured at
  SizeMode crossWidthMode = SizeMode::Undefined;
  bool autoCross = true;
  bool frozen = false;
  Align align = Align::Stretch;
  float posMain = 0, posCross = 0;
  std::size_t line = 0;
};

// A container's axes for one run: its inner size along each axis and how
// it binds (scroll containers lift the bound along their scroll axis).
struct Axes {
  bool row = false;
  bool scrollMain = false;
  float innerMain = 0, innerCross = 0;
  SizeMode mainMode = SizeMode::Undefined, crossMode = SizeMode::Undefined;
  // Percentages resolve against the definite inner size only.
  float percentBaseW = kUnbounded, percentBaseH = kUnbounded;
  float gap = 0, crossGap = 0;
};

// Maps width and height onto main and cross for the direction. A scrolling axis becomes unbounded
// and Undefined, so content along it is never squeezed. A negative crossGap falls back to gap.
Axes axesOf(const FlexStyle& st, float innerW, SizeMode wm, float innerH, SizeMode hm) {
  Axes ax;
  ax.row = isRow(st);
  ax.scrollMain = ax.row ? st.scrollX : st.scrollY;
  const bool scrollCross = ax.row ? st.scrollY : st.scrollX;
  ax.innerMain = ax.row ? innerW : innerH;
  ax.mainMode = ax.row ? wm : hm;
  ax.innerCross = ax.row ? innerH : innerW;
  ax.crossMode = ax.row ? hm : wm;
  ax.percentBaseW = wm == SizeMode::Exactly ? innerW : kUnbounded;
  ax.percentBaseH = hm == SizeMode::Exactly ? innerH : kUnbounded;
  if (ax.scrollMain) {
    ax.innerMain = kUnbounded;
    ax.mainMode = SizeMode::Undefined;
  }
  if (scrollCross) {
    ax.innerCross = kUnbounded;
    ax.crossMode = SizeMode::Undefined;
  }
  ax.gap = st.gap;
  ax.crossGap = st.crossGap < 0 ? st.gap : st.crossGap;
  return ax;
}

// A flex line: the items [first, last).
using Line = std::pair<std::size_t, std::size_t>;

// Breaks the items into lines where a wrapping container runs out of room.
std::vector<Line> breakIntoLines(const std::vector<Item>& items, bool wrap, const Axes& ax) {
  // Wrapping only happens when the main size is bound. The 0.01 tolerance absorbs float error, and
  // the i > start test lets an oversized item take a line of its own. Example: inner 100, gap 10,
  // hypos 40, 40, 40. Used goes to 40, then 90; the third would make 140, so the lines are [0,2)
  // and [2,3).
  std::vector<Line> lines;
  const bool canWrap = wrap && ax.mainMode != SizeMode::Undefined;
  std::size_t start = 0;
  float used = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    float add = items[i].hypo + (i > start ? ax.gap : 0);
    if (canWrap && i > start && used + add > ax.innerMain + 0.01f) {
      lines.emplace_back(start, i);
      start = i;
      used = items[i].hypo;
    } else {
      used += add;
    }
  }
  // Even with no items, one empty line [0,0) is emitted, so later steps always have a line to
  // index.
  if (start < items.size() || lines.empty()) lines.emplace_back(start, items.size());
  return lines;
}

class Engine {
 public:
  Engine(std::span<LayoutNode> nodes, Measurer* measurer)
      : nodes_(nodes), measurer_(measurer), cache_(nodes.size()) {}

  // Under Undefined the offered value is ignored, so any value matches. A miss computes the size
  // without placing anything and overwrites the four slots round-robin.
  Vec2 measure(std::int32_t n, float w, SizeMode wm, float h, SizeMode hm) {
    auto& slots = cache_[static_cast<std::size_t>(n)];
    for (auto& e : slots.entries)
      if (e.used && e.wm == wm && e.hm == hm && (wm == SizeMode::Undefined || e.w == w) &&
          (hm == SizeMode::Undefined || e.h == h))
        return e.size;
    Vec2 size = run(n, w, wm, h, hm, false);
    slots.entries[slots.next++ % slots.entries.size()] = {w, h, wm, hm, size, true};
    return size;
  }

  // Lays out node n (size decided by the caller) and places its children
  // relative to its own origin.
  void perform(std::int32_t n, float w, float h) {
    // Placement runs with both sizes Exactly, so the node takes exactly w by h.
    run(n, w, SizeMode::Exactly, h, SizeMode::Exactly, true);
  }

 private:
  LayoutNode& node(std::int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }

  // Sizes node n under the given constraints; with `performLayout` also
  // places its children. The steps below, in this order.
  Vec2 run(std::int32_t n, float availW, SizeMode wm, float availH, SizeMode hm,
           bool performLayout);
  std::vector<Item> collectItems(std::int32_t n, const Axes& ax);
  void sizeInRow(Item& it, const FlexStyle& container, const Axes& ax);
  void sizeInColumn(Item& it, const Axes& ax);
  float resolveFlexibleLengths(std::vector<Item>& items, const std::vector<Line>& lines,
                               const Axes& ax);
  float resolveLine(std::vector<Item>& items, const Line& line, std::size_t index, const Axes& ax);
  std::vector<float> resolveCrossSizes(std::vector<Item>& items, const std::vector<Line>& lines,
                                       const Axes& ax);
  void placeItems(std::int32_t n, std::vector<Item>& items, const std::vector<Line>& lines,
                  const std::vector<float>& lineCross, const Axes& ax, Vec2 size,
                  float contentMain);
  void placeAbsolute(std::int32_t n, float innerW, float innerH, Vec2 origin);

  std::span<LayoutNode> nodes_;
  Measurer* measurer_;
  struct Slots {
    std::array<CacheEntry, 4> entries;
    std::uint8_t next = 0;
  };
  std::vector<Slots> cache_;
};

Vec2 Engine::run(std::int32_t n, float availW, SizeMode wm, float availH, SizeMode hm,
                 bool performLayout) {
  LayoutNode& self = node(n);
  const FlexStyle& st = self.style;
  const float padW = st.padding.horizontal(), padH = st.padding.vertical();

  // An Undefined axis has no inner bound. Otherwise padding is taken off, never going below zero.
  auto inner = [](float avail, SizeMode mode, float padding) {
    return mode == SizeMode::Undefined ? kUnbounded : std::max(0.f, avail - padding);
  };
  const float innerW = inner(availW, wm, padW);
  const float innerH = inner(availH, hm, padH);

  // Under AtMost the content was already fitted to the bound where it could
  // be; content that cannot get narrower (its min-content) overflows.
  auto finish = [&](float contentW, float contentH) {
    // An Exactly axis keeps the offered size; any other mode uses the content plus padding.
    float w = wm == SizeMode::Exactly ? availW : contentW + padW;
    float h = hm == SizeMode::Exactly ? availH : contentH + padH;
    return Vec2{std::max(w, 0.f), std::max(h, 0.f)};
  };

  // A measured leaf has no flex children; its content size comes from the Measurer. Without a
  // measurer the content is zero, so the node is only its padding, or the exact size it was
  // offered.
  if (self.measured) {
    Vec2 content{};
    if (measurer_) {
      content = measurer_->measure(n, innerW, wm, innerH, hm);
    }
    Vec2 size = finish(content.x, content.y);
    if (performLayout) self.contentSize = size;
    return size;
  }

  const Axes ax = axesOf(st, innerW, wm, innerH, hm);
  std::vector<Item> items = collectItems(n, ax);
  const std::vector<Line> lines = breakIntoLines(items, st.wrap, ax);
  const float contentMain = resolveFlexibleLengths(items, lines, ax);
  const std::vector<float> lineCross = resolveCrossSizes(items, lines, ax);
  // The lines stack along the cross axis with crossGap between them; the total is their content
  // cross size.
  float contentCross = 0;
  for (std::size_t li = 0; li < lines.size(); ++li)
    contentCross += lineCross[li] + (li > 0 ? ax.crossGap : 0);

  // finish takes width then height, so a column passes its cross size first.
  Vec2 size = ax.row ? finish(contentMain, contentCross) : finish(contentCross, contentMain);
  if (performLayout) placeItems(n, items, lines, lineCross, ax, size, contentMain);
  return size;
}

// The in-flow children with their flex basis, minimum and maximum along the
// main axis and their hypothetical main size.
std::vector<Item> Engine::collectItems(std::int32_t n, const Axes& ax) {
  // Absolutely positioned children are left out here and placed afterwards by placeAbsolute.
  const FlexStyle& st = node(n).style;
  std::vector<Item> items;
  for (std::int32_t c = node(n).firstChild; c >= 0; c = node(c).nextSibling)
    if (!node(c).style.absolute) items.push_back(Item{.node = c});

  for (Item& it : items) {
    const FlexStyle& cs = node(it.node).style;
    // alignSelf Auto inherits the container's alignItems.
    it.align = cs.alignSelf == Align::Auto ? st.alignItems : cs.alignSelf;
    if (ax.row)
      sizeInRow(it, st, ax);
    else
      sizeInColumn(it, ax);
    // Unlike clampSize, a maximum below the minimum wins on the main axis: min 80, max 60 gives a
    // hypo of 60.
    if (it.minMain > it.maxMain) it.minMain = it.maxMain;
    it.hypo = clampSize(it.basis, it.minMain, it.maxMain);
  }
  return items;
}

void Engine::sizeInRow(Item& it, const FlexStyle& container, const Axes& ax) {
  const FlexStyle& cs = node(it.node).style;
  const float explicitW = resolve(cs.width, ax.percentBaseW);
  const float explicitH = resolve(cs.height, ax.percentBaseH);
  const float minW = std::isnan(cs.minWidth) ? kAuto : cs.minWidth;
  const float minH = std::isnan(cs.minHeight) ? kAuto : cs.minHeight;
  // An unset minimum height counts as 0 on the cross axis.
  it.minCross = std::isnan(minH) ? 0 : minH;
  it.maxCross = cs.maxHeight;
  it.maxMain = cs.maxWidth;
  it.autoCross = std::isnan(explicitH);
  float ch = it.autoCross ? 0 : clampSize(explicitH, it.minCross, it.maxCross);
  SizeMode chm = it.autoCross ? SizeMode::Undefined : SizeMode::Exactly;
  // A stretched item's height is known up front only when the container has an exact height and
  // one line. The width is then measured at that height. In a wrapping container the line heights
  // are not known yet.
  if (it.autoCross && it.align == Align::Stretch && ax.crossMode == SizeMode::Exactly &&
      !container.wrap) {
    ch = clampSize(ax.innerCross, it.minCross, it.maxCross);
    chm = SizeMode::Exactly;
  }
  it.crossWidthHint = ch;
  it.crossWidthMode = chm;
  // An auto width is measured with an Undefined width, so the basis is the content's widest
  // natural width.
  it.basis =
      std::isnan(explicitW) ? measure(it.node, 0, SizeMode::Undefined, ch, chm).x : explicitW;
  // An explicit minWidth wins. A horizontal scroller may shrink to nothing. Otherwise the minimum
  // is the width measured under AtMost 0, the narrowest the content allows, capped at any explicit
  // width.
  if (!std::isnan(minW)) {
    it.minMain = minW;
  } else if (cs.scrollX) {
    it.minMain = 0;
  } else {
    float content = measure(it.node, 0, SizeMode::AtMost, ch, chm).x;
    it.minMain = std::isnan(explicitW) ? content : std::min(content, explicitW);
  }
}

void Engine::sizeInColumn(Item& it, const Axes& ax) {
  const FlexStyle& cs = node(it.node).style;
  const float explicitW = resolve(cs.width, ax.percentBaseW);
  const float explicitH = resolve(cs.height, ax.percentBaseH);
  const float minW = std::isnan(cs.minWidth) ? kAuto : cs.minWidth;
  const float minH = std::isnan(cs.minHeight) ? kAuto : cs.minHeight;
  it.minCross = std::isnan(minW) ? 0 : minW;
  it.maxCross = cs.maxWidth;
  it.maxMain = cs.maxHeight;
  it.autoCross = std::isnan(explicitW);
  float cw;
  SizeMode cwm;
  // The width to measure at: an explicit width; else the stretched inner width; else at most the
  // inner width, capped by maxWidth; else maxWidth as a bound when it is finite.
  if (!it.autoCross) {
    cw = clampSize(explicitW, it.minCross, it.maxCross);
    cwm = SizeMode::Exactly;
  } else if (it.align == Align::Stretch && ax.crossMode == SizeMode::Exactly) {
    cw = clampSize(ax.innerCross, it.minCross, it.maxCross);
    cwm = SizeMode::Exactly;
  } else if (ax.crossMode != SizeMode::Undefined) {
    cw = std::min(ax.innerCross, it.maxCross);
    cwm = SizeMode::AtMost;
  } else {
    cw = it.maxCross;
    cwm = std::isfinite(cw) ? SizeMode::AtMost : SizeMode::Undefined;
  }
  it.crossWidthHint = cw;
  it.crossWidthMode = cwm;
  // One measurement at that width gives the height used as basis and as automatic minimum.
  Vec2 content = measure(it.node, cw, cwm, 0, SizeMode::Undefined);
  it.basis = std::isnan(explicitH) ? content.y : explicitH;
  if (!std::isnan(minH)) {
    it.minMain = minH;
  } else if (cs.scrollY) {
    it.minMain = 0;
  } else {
    it.minMain = std::isnan(explicitH) ? content.y : std::min(content.y, explicitH);
  }
  // Columns settle their cross size here; rows do it in resolveCrossSizes, once the final widths
  // are known.
  it.cross = cwm == SizeMode::Exactly ? cw : clampSize(content.x, it.minCross, it.maxCross);
}

// Main sizes of every line; returns the longest line's main size.
float Engine::resolveFlexibleLengths(std::vector<Item>& items, const std::vector<Line>& lines,
                                     const Axes& ax) {
  // The container's content main size is its longest line.
  float contentMain = 0;
  for (std::size_t li = 0; li < lines.size(); ++li)
    contentMain = std::max(contentMain, resolveLine(items, lines[li], li, ax));
  return contentMain;
}

// Grows or shrinks one line's items to fill it, freezing those that hit a
// limit (CSS flexbox 9.7); returns the line's main size, gaps included.
float Engine::resolveLine(std::vector<Item>& items, const Line& line, std::size_t index,
                          const Axes& ax) {
  auto [first, last] = line;
  // n items have n-1 gaps.
  float gaps = last > first ? ax.gap * static_cast<float>(last - first - 1) : 0;
  float sumHypo = 0;
  for (std::size_t i = first; i < last; ++i) sumHypo += items[i].hypo;
  float target;
  // Under AtMost the line never grows past its natural length, so free space only appears when the
  // bound is exact.
  if (ax.mainMode == SizeMode::Exactly)
    target = ax.innerMain;
  else if (ax.mainMode == SizeMode::AtMost)
    target = std::min(ax.innerMain, sumHypo + gaps);
  else
    target = sumHypo + gaps;
  const float avail = target - gaps;
  const bool growing = sumHypo < avail;

  for (std::size_t i = first; i < last; ++i) {
    Item& it = items[i];
    it.line = index;
    it.main = it.hypo;
    const FlexStyle& cs = node(it.node).style;
    float factor = growing ? cs.grow : cs.shrink;
    // An item starts frozen at its hypothetical size when nothing may flex: an unbound main axis,
    // a zero factor or an exact fit. It also starts frozen when its basis was clamped against the
    // direction of flexing, for example a growing item already held down by its max.
    it.frozen = ax.mainMode == SizeMode::Undefined || factor <= 0 || sumHypo == avail ||
                (growing && it.basis > it.hypo) || (!growing && it.basis < it.hypo);
  }
  // Each round hands out free space to the open items, clamps them, and freezes some. At most 16
  // rounds run.
  for (int guard = 0; guard < 16; ++guard) {
    bool anyOpen = false;
    float frozenSum = 0, openBasis = 0, sumFactor = 0;
    for (std::size_t i = first; i < last; ++i) {
      const Item& it = items[i];
      const FlexStyle& cs = node(it.node).style;
      if (it.frozen) {
        frozenSum += it.main;
      } else {
        anyOpen = true;
        openBasis += it.basis;
        // Shrink weight is shrink times basis, so larger items give up more. Example: avail 100,
        // two items with basis 80 and shrink 1. Free is -60, each share is 80/160, so each becomes
        // 50.
        sumFactor += growing ? cs.grow : cs.shrink * it.basis;
      }
    }
    if (!anyOpen) break;
    float free = avail - frozenSum - openBasis;
    if (growing) {
      float growSum = 0;
      for (std::size_t i = first; i < last; ++i)
        if (!items[i].frozen) growSum += node(items[i].node).style.grow;
      // Grow factors summing below 1 use only that fraction of the free space: 100 free with a
      // total grow of 0.5 hands out only 50.
      if (growSum < 1) free *= growSum;
    }
    float violation = 0;
    for (std::size_t i = first; i < last; ++i) {
      Item& it = items[i];
      if (it.frozen) continue;
      const FlexStyle& cs = node(it.node).style;
      float share = sumFactor > 0 ? (growing ? cs.grow : cs.shrink * it.basis) / sumFactor : 0;
      // Example: avail 300 and two open items of basis 100, grow 1. Free is 100, so each gets 50
      // and becomes 150.
      float want = it.basis + free * share;
      float clamped = clampSize(want, it.minMain, it.maxMain);
      violation += clamped - want;
      it.main = clamped;
    }
    // Freeze per the sign of the total violation.
    for (std::size_t i = first; i < last; ++i) {
      Item& it = items[i];
      if (it.frozen) continue;
      const FlexStyle& cs = node(it.node).style;
      float want =
          it.basis +
          free * (sumFactor > 0 ? (growing ? cs.grow : cs.shrink * it.basis) / sumFactor : 0);
      bool minViolated = it.main > want + 1e-4f;
      bool maxViolated = it.main < want - 1e-4f;
      // A positive total means minimums pushed items up, so the min-clamped items freeze; a
      // negative total freezes the max-clamped ones; a zero total freezes every open item.
      if (std::abs(violation) < 1e-4f || (violation > 0 && minViolated) ||
          (violation < 0 && maxViolated))
        it.frozen = true;
    }
  }
  // This may exceed the available space when minimums stop the items from shrinking.
  float lineMain = gaps;
  for (std::size_t i = first; i < last; ++i) lineMain += items[i].main;
  return lineMain;
}

// Cross sizes of the items and of each line, then stretching; returns the
// lines' cross sizes.
std::vector<float> Engine::resolveCrossSizes(std::vector<Item>& items,
                                             const std::vector<Line>& lines, const Axes& ax) {
  std::vector<float> lineCross(lines.size(), 0.f);
  for (Item& it : items) {
    const FlexStyle& cs = node(it.node).style;
    if (ax.row) {
      // An explicit height wins; a pre-stretched height is reused. Otherwise the item is measured
      // at its final width, so wrapped text reports the height it needs there.
      if (!it.autoCross) {
        it.cross = clampSize(resolve(cs.height, ax.percentBaseH), it.minCross, it.maxCross);
      } else if (it.crossWidthMode == SizeMode::Exactly) {
        it.cross = it.crossWidthHint;
      } else {
        it.cross = clampSize(measure(it.node, it.main, SizeMode::Exactly, 0, SizeMode::Undefined).y,
                             it.minCross, it.maxCross);
      }
    }
    lineCross[it.line] = std::max(lineCross[it.line], it.cross);
  }
  // A single line in an exact-height container takes the full inner cross size, even when its
  // items are smaller.
  if (lines.size() == 1 && ax.crossMode == SizeMode::Exactly) lineCross[0] = ax.innerCross;

  for (Item& it : items) {
    // Only auto-sized, stretch-aligned items take their line's cross size, still clamped to their
    // own min and max.
    if (it.autoCross && it.align == Align::Stretch)
      it.cross = clampSize(lineCross[it.line], it.minCross, it.maxCross);
  }
  return lineCross;
}

// Places the items of node n (now `size` big) line by line, lays each out,
// places the out-of-flow children and records the content's extent.
void Engine::placeItems(std::int32_t n, std::vector<Item>& items, const std::vector<Line>& lines,
                        const std::vector<float>& lineCross, const Axes& ax, Vec2 size,
                        float contentMain) {
  LayoutNode& self = node(n);
  const FlexStyle& st = self.style;
  const Edges& pad = st.padding;
  const float padW = pad.horizontal(), padH = pad.vertical();
  const bool row = ax.row;
  const float gap = ax.gap;

  const float boxMain = (row ? size.x - padW : size.y - padH);
  // On a scrolling main axis the space is at least the content, so justification never pushes
  // items back over each other.
  const float mainSpace = ax.scrollMain ? std::max(boxMain, contentMain) : boxMain;
  float crossCursor = 0;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    auto [first, last] = lines[li];
    float used = last > first ? gap * static_cast<float>(last - first - 1) : 0;
    for (std::size_t i = first; i < last; ++i) used += items[i].main;
    // Free space is never negative, so an overflowing line starts at 0 even when centred or
    // end-justified.
    float free = std::max(0.f, mainSpace - used);
    float cursor = 0, between = gap;
    switch (st.justify) {
      case Justify::Start: break;
      case Justify::Center: cursor = free / 2; break;
      case Justify::End: cursor = free; break;
      case Justify::SpaceBetween:
        // SpaceBetween with a single item keeps it at the start.
        if (last - first > 1) between = gap + free / static_cast<float>(last - first - 1);
        break;
    }
    // A single line fills the container's cross size so alignment has room.
    float lc = lineCross[li];
    if (lines.size() == 1) lc = std::max(lc, (row ? size.y - padH : size.x - padW));
    for (std::size_t i = first; i < last; ++i) {
      Item& it = items[i];
      it.posMain = cursor;
      // Slack may be negative; a centred oversized item then overhangs both sides equally.
      float slack = lc - it.cross;
      switch (it.align) {
        case Align::Center: it.posCross = crossCursor + slack / 2; break;
        case Align::End: it.posCross = crossCursor + slack; break;
        default: it.posCross = crossCursor; break;
      }
      cursor += it.main + between;
    }
    crossCursor += lc + ax.crossGap;
  }

  float extentW = 0, extentH = 0;
  for (Item& it : items) {
    float w = row ? it.main : it.cross;
    float h = row ? it.cross : it.main;
    // Child rectangles are relative to the parent's box, offset by its padding.
    float x = pad.left + (row ? it.posMain : it.posCross);
    float y = pad.top + (row ? it.posCross : it.posMain);
    LayoutNode& child = node(it.node);
    child.rect = {x, y, w, h};
    // Recursing here sets each child's own children and contentSize before the next sibling.
    perform(it.node, w, h);
    extentW = std::max(extentW, x + w);
    extentH = std::max(extentH, y + h);
  }
  // Absolute children resolve percentages against the padding-less size and are offset from the
  // padding corner.
  placeAbsolute(n, std::max(0.f, size.x - padW), std::max(0.f, size.y - padH), {pad.left, pad.top});
  // The content size is at least the node's size and grows to cover overhanging children plus the
  // trailing padding.
  self.contentSize = {std::max(size.x, extentW + pad.right),
                      std::max(size.y, extentH + pad.bottom)};
}

void Engine::placeAbsolute(std::int32_t n, float innerW, float innerH, Vec2 origin) {
  for (std::int32_t c = node(n).firstChild; c >= 0; c = node(c).nextSibling) {
    LayoutNode& child = node(c);
    const FlexStyle& cs = child.style;
    if (!cs.absolute) continue;
    float ew = resolve(cs.width, innerW), eh = resolve(cs.height, innerH);
    float minW = std::isnan(cs.minWidth) ? 0 : cs.minWidth;
    float minH = std::isnan(cs.minHeight) ? 0 : cs.minHeight;
    Vec2 natural{};
    // Auto sides are measured at most the inner size; explicit sides are passed as exact sizes.
    if (std::isnan(ew) || std::isnan(eh)) {
      natural = measure(
          c, std::isnan(ew) ? innerW : ew, std::isnan(ew) ? SizeMode::AtMost : SizeMode::Exactly,
          std::isnan(eh) ? innerH : eh, std::isnan(eh) ? SizeMode::AtMost : SizeMode::Exactly);
    }
    float w = clampSize(std::isnan(ew) ? natural.x : ew, minW, cs.maxWidth);
    float h = clampSize(std::isnan(eh) ? natural.y : eh, minH, cs.maxHeight);
    // Only `offset` from the padding corner positions the child; a clamped size does not move it.
    child.rect = {origin.x + cs.offset.x, origin.y + cs.offset.y, w, h};
    perform(c, w, h);
  }
}

// Turns parent-relative rectangles into root coordinates, applying scroll.
void absolutize(std::span<LayoutNode> nodes, std::int32_t n, Vec2 origin) {
  LayoutNode& self = nodes[static_cast<std::size_t>(n)];
  self.rect.x += origin.x;
  self.rect.y += origin.y;
  Vec2 childOrigin{self.rect.x, self.rect.y};
  // A scroll offset shifts only the children, not the scrolling node itself.
  if (self.style.scrollX) childOrigin.x -= self.scroll.x;
  if (self.style.scrollY) childOrigin.y -= self.scroll.y;
  for (std::int32_t c = self.firstChild; c >= 0; c = nodes[static_cast<std::size_t>(c)].nextSibling)
    absolutize(nodes, c, childOrigin);
}

}  // namespace

void computeLayout(std::span<LayoutNode> nodes, std::int32_t root, Rect area, Measurer* measurer,
                   RootSizing sizing) {
  // An out-of-range root leaves every node untouched.
  if (root < 0 || static_cast<std::size_t>(root) >= nodes.size()) return;
  Engine engine(nodes, measurer);
  LayoutNode& r = nodes[static_cast<std::size_t>(root)];
  const FlexStyle& st = r.style;
  float w = area.w, h = area.h;
  // With Fit the root takes its measured size, capped by its max and by the area. Because the
  // minimum is applied last, minWidth 500 in an area 400 wide still yields 500. Any other sizing
  // takes the area's size.
  if (sizing == RootSizing::Fit) {
    float ew = resolve(st.width, area.w), eh = resolve(st.height, area.h);
    Vec2 natural = engine.measure(
        root, std::isnan(ew) ? area.w : ew, std::isnan(ew) ? SizeMode::AtMost : SizeMode::Exactly,
        std::isnan(eh) ? area.h : eh, std::isnan(eh) ? SizeMode::AtMost : SizeMode::Exactly);
    w = clampSize(natural.x, std::isnan(st.minWidth) ? 0 : st.minWidth,
                  std::min(st.maxWidth, area.w));
    h = clampSize(natural.y, std::isnan(st.minHeight) ? 0 : st.minHeight,
                  std::min(st.maxHeight, area.h));
  }
  r.rect = {0, 0, w, h};
  engine.perform(root, w, h);
  // Layout ran relative to the root; this final pass moves everything to the area's position.
  absolutize(nodes, root, {area.x, area.y});
}

}  // namespace quill::ui
