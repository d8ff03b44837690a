/*
 * Keeps what the toolkit remembers about each element between frames. StateStore holds one
 * ElementState per Id in a hash map: touch creates or refreshes an entry every frame it is used,
 * and collect drops the entries that were not. Inside an entry, named slots are found by hashing
 * the slot's string key under the root id and searching small vectors linearly.
 */
#include "ui/store.h"

namespace quill::ui {
namespace {

// A negative component keeps the plain key hash, and a non-negative one derives a separate key for
// each component, so anim("pos", 0) and anim("pos", 1) are distinct slots.
std::uint64_t slotKey(std::string_view key, int component = -1) {
  Id h = hashKey(kRootId, key);
  return component < 0 ? h : hashIndex(h, static_cast<std::uint32_t>(component));
}

// Returns the existing slot for key, or appends one holding initial; initial is ignored when the
// slot already exists. An append can move the vector, so a reference from an earlier call may not
// survive a later new slot in the same vector.
template <class T>
T& slot(std::vector<std::pair<std::uint64_t, T>>& slots, std::uint64_t key, T initial = {}) {
  for (auto& [k, v] : slots)
    if (k == key) return v;
  slots.emplace_back(key, std::move(initial));
  return slots.back().second;
}

}  // namespace

Anim& ElementState::anim(std::string_view key) { return slot(anims, slotKey(key)); }
Anim& ElementState::anim(std::string_view key, int component) {
  return slot(anims, slotKey(key, component));
}
ColorAnim& ElementState::color(std::string_view key) { return slot(colors, slotKey(key)); }
float& ElementState::number(std::string_view key, float initial) {
  return slot(numbers, slotKey(key), initial);
}

// createdFrame and createdTime are set only on insertion, so they keep the frame and time the
// element was first seen; lastFrame is refreshed on every call, and collect compares against it.
ElementState& StateStore::touch(Id id, std::uint64_t frame, double now) {
  auto [it, inserted] = entries_.try_emplace(id);
  if (inserted) {
    it->second.createdFrame = frame;
    it->second.createdTime = now;
  }
  it->second.lastFrame = frame;
  return it->second;
}

ElementState* StateStore::find(Id id) {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

const ElementState* StateStore::find(Id id) const {
  auto it = entries_.find(id);
  return it == entries_.end() ? nullptr : &it->second;
}

void StateStore::collect(std::uint64_t frame) {
  // An entry is kept only when lastFrame equals the given frame exactly.
  std::erase_if(entries_, [frame](const auto& e) { return e.second.lastFrame != frame; });
}

bool StateStore::animating(double now) const {
  for (const auto& [id, e] : entries_) {
    for (const auto& [k, a] : e.anims)
      if (a.running(now)) return true;
    for (const auto& [k, c] : e.colors)
      if (c.running(now)) return true;
  }
  return false;
}

}  // namespace quill::ui
