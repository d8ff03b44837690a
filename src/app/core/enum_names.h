// The string forms of App's enumerations, kept in one table per enumeration
// so that both directions come from the same pairs.
//
// THREAD-SAFETY: pure functions over constant tables.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quill::app {

template <class E, size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

// The name of `value`; empty when the table lacks it.
template <class E, size_t N>
constexpr std::string_view nameIn(const NameTable<E, N>& table, E value) {
  for (const auto& [v, name] : table) {
    if (v == value) return name;
  }
  return {};
}

// The value named `name`; none when the table lacks it.
template <class E, size_t N>
constexpr std::optional<E> valueIn(const NameTable<E, N>& table, std::string_view name) {
  for (const auto& [v, n] : table) {
    if (n == name) return v;
  }
  return std::nullopt;
}

}  // namespace quill::app
