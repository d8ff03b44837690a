// Element identities: 64-bit hashes of a scope and a key (or a position), so
// an element keeps its identity, and with it its animation, focus and scroll
// state, across frames while the elements around it change.
//
// THREAD-SAFETY: pure functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace quill::ui {

using Id = std::uint64_t;

inline constexpr Id kRootId = 0xcbf29ce484222325ull;

// FNV-1a over the key, seeded by the scope, with a final mix.
constexpr Id hashKey(Id scope, std::string_view key) {
  Id h = scope ^ 0x9e3779b97f4a7c15ull;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h == 0 ? 1 : h;
}

constexpr Id hashIndex(Id scope, std::uint32_t index) {
  Id h = scope + 0x9e3779b97f4a7c15ull * (index + 1ull);
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebull;
  h ^= h >> 31;
  return h == 0 ? 1 : h;
}

}  // namespace quill::ui
