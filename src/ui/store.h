// The keyed state store: everything the toolkit remembers about an element
// between frames (animated values, scroll position, open flags, numbers a
// widget keeps) lives here under the element's Id, with named slots inside
// an entry keyed by short strings ("btn-bg", "press-scale"). Widgets keep no
// state of their own.
//
// An entry lives while its element is built: entries not touched during a
// frame are dropped at the end of it, so an element that goes away and comes
// back starts afresh.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/motion.h"

namespace quill::ui {

struct ElementState {
  std::uint64_t createdFrame = 0;
  std::uint64_t lastFrame = 0;
  double createdTime = 0;
  Vec2 scroll;         // scroll containers
  Vec2 pendingScroll;  // wheel input waiting for the container to apply it
  Vec2 contentSize;    // last frame's content and viewport sizes
  Vec2 viewportSize;
  bool open = false;  // popovers
  double hoverSince = -1;

  std::vector<std::pair<std::uint64_t, Anim>> anims;
  std::vector<std::pair<std::uint64_t, ColorAnim>> colors;
  std::vector<std::pair<std::uint64_t, float>> numbers;

  Anim& anim(std::string_view key);
  Anim& anim(std::string_view key, int component);
  ColorAnim& color(std::string_view key);
  float& number(std::string_view key, float initial = 0);
};

class StateStore {
 public:
  // The entry of `id`, created when missing, marked as used in `frame`.
  ElementState& touch(Id id, std::uint64_t frame, double now);
  ElementState* find(Id id);
  const ElementState* find(Id id) const;
  // Drops every entry not touched in `frame`.
  void collect(std::uint64_t frame);
  std::size_t size() const { return entries_.size(); }
  // Whether any stored animation is still moving at `now`.
  bool animating(double now) const;

 private:
  std::unordered_map<Id, ElementState> entries_;
};

}  // namespace quill::ui
