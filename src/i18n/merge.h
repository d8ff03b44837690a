// Building the catalogue from its groups, at compile time.
//
// The groups are applied in order: the first fills the table, each later one
// is copied over it entry by entry, so a key in a later group replaces the
// pair of an earlier one and a key repeated within a group keeps its last
// pair. The result is sorted by key (for iteration and tests) and carries an
// open-addressing hash index, so a lookup is one hash and, almost always, one
// key comparison. Nothing here allocates at run time.
//
// Not for callers of the catalogue: they use i18n.h. Kept in a header so the
// merge rules can be checked on small groups.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "i18n/entry.h"

namespace quill::i18n {

using Group = std::span<const Entry>;

namespace detail {

struct Ranked {
  Entry entry;
  std::size_t rank;  // position across all groups, in the order they apply
};

constexpr std::vector<Ranked> rankedByKey(std::initializer_list<Group> groups) {
  std::vector<Ranked> all;
  std::size_t rank = 0;
  for (Group g : groups) {
    for (const Entry& e : g) all.push_back({e, rank++});
  }
  std::sort(all.begin(), all.end(), [](const Ranked& a, const Ranked& b) {
    return a.entry.Key != b.entry.Key ? a.entry.Key < b.entry.Key : a.rank < b.rank;
  });
  return all;
}

// FNV-1a: short keys sharing long prefixes ("settings.", "mirror.phase.")
// spread well enough for a half-empty table.
constexpr std::uint64_t hashKey(std::string_view key) {
  std::uint64_t h = 14695981039346656037ull;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace detail

// Number of distinct keys that merging `groups` yields.
constexpr std::size_t distinctKeys(std::initializer_list<Group> groups) {
  auto all = detail::rankedByKey(groups);
  std::size_t n = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i == 0 || all[i].entry.Key != all[i - 1].entry.Key) ++n;
  }
  return n;
}

// The first key that appears twice in `group`, or empty.
constexpr std::string_view repeatedKey(Group group) {
  auto all = detail::rankedByKey({group});
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i].entry.Key == all[i - 1].entry.Key) return all[i].entry.Key;
  }
  return {};
}

template <std::size_t N>
class Catalogue {
 public:
  // Slots at least twice the keys keep probe chains short.
  static constexpr std::size_t Slots = std::bit_ceil(N * 2 + 1);

  // `groups` must yield exactly N distinct keys (see distinctKeys); built by
  // the compiler only, so a wrong N fails the build.
  consteval explicit Catalogue(std::initializer_list<Group> groups) {
    auto all = detail::rankedByKey(groups);
    std::size_t n = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      bool lastOfKey = i + 1 == all.size() || all[i + 1].entry.Key != all[i].entry.Key;
      if (!lastOfKey) continue;
      if (n == N) throw "more distinct keys than the catalogue holds";
      entries_[n++] = all[i].entry;
    }
    if (n != N) throw "fewer distinct keys than the catalogue holds";
    for (std::size_t i = 0; i < N; ++i) {
      std::size_t s = detail::hashKey(entries_[i].Key) & (Slots - 1);
      while (slots_[s] != 0) s = (s + 1) & (Slots - 1);
      slots_[s] = static_cast<std::uint16_t>(i + 1);
    }
  }

  // The entry for `key`, or nullptr.
  constexpr const Entry* find(std::string_view key) const {
    std::size_t s = detail::hashKey(key) & (Slots - 1);
    while (slots_[s] != 0) {
      const Entry& e = entries_[slots_[s] - 1];
      if (e.Key == key) return &e;
      s = (s + 1) & (Slots - 1);
    }
    return nullptr;
  }

  // Every entry, sorted by key.
  constexpr std::span<const Entry> entries() const { return entries_; }

 private:
  static_assert(N < 0xFFFF, "slot indexes are 16-bit");
  std::array<Entry, N> entries_{};
  std::array<std::uint16_t, Slots> slots_{};  // entry index + 1; 0 is empty
};

}  // namespace quill::i18n
