// One catalogue entry: a key and its Chinese and English texts. The texts are
// compile-time constants; an entry never owns memory.
//
// A text whose word order differs from the caller's argument order says so
// with an argument order, so callers always pass arguments in one order while
// each language places them where its own words put them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace quill::i18n {

// The caller's argument positions in the order the text's placeholders take
// them; empty means "in the caller's order".
struct ArgOrder {
  static constexpr std::size_t Capacity = 4;
  std::uint8_t size = 0;
  std::array<std::uint8_t, Capacity> index{};

  constexpr bool empty() const { return size == 0; }
};

// argOrder(1, 0): the first placeholder takes the caller's second argument,
// the second placeholder the first.
template <class... I>
consteval ArgOrder argOrder(I... positions) {
  static_assert(sizeof...(I) <= ArgOrder::Capacity);
  ArgOrder order;
  std::array<bool, ArgOrder::Capacity> taken{};
  for (int p : {static_cast<int>(positions)...}) {
    // Each argument is taken exactly once: the order is a permutation.
    if (p < 0 || p >= static_cast<int>(sizeof...(I)) || taken[p]) throw "not a permutation";
    taken[p] = true;
    order.index[order.size++] = static_cast<std::uint8_t>(p);
  }
  return order;
}

struct Entry {
  std::string_view Key;
  std::string_view Zh;  // position 0 of the pair
  std::string_view En;  // position 1 of the pair
  ArgOrder EnOrder{};   // how the English placeholders take the arguments
};

}  // namespace quill::i18n
