// The message catalogue: every text the interface shows, in Chinese and
// English, looked up by key with T.
//
//   T(lang, "status.ready")               -> std::string_view, never allocates
//   T(lang, "status.count", total, up)    -> std::string, formatted
//
// Only the language code "en" (exactly) selects English; every other code,
// "EN" and "en-US" included, selects Chinese. A key missing from the
// catalogue yields the key followed by " (需要添加词条)" in every language,
// with any arguments ignored. Without arguments a text is returned exactly as
// stored, so a "%" in it is not a verb. With arguments the text is formatted
// with the verbs of core/format.h (%s %d %q ...), the arguments given in the
// caller's order whatever the language.
//
// The catalogue is compile-time data: it is complete before main and never
// changes. It does not remember a current language, and it does not hold
// the error texts produced below the interface (those are shown as made).
//
// THREAD-SAFETY: every function may be called from any thread at any time,
// during static initialisation and destruction included. Lookups of known
// keys read constant data only; missing keys are remembered in an internal
// table under a lock so their text can be handed out as a view.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/format.h"
#include "i18n/entry.h"

namespace quill::i18n {

// Appended to a key that has no entry.
inline constexpr std::string_view MissingNote = " (需要添加词条)";

// The text of `key` in `lang`, unformatted. The view points into storage that
// lives as long as the program. Known keys never allocate; a missing key
// allocates once, the first time it is asked for.
[[nodiscard]] std::string_view T(std::string_view lang, std::string_view key);

// The text of `key` in `lang` formatted with `args`; an empty `args` returns
// the text unformatted.
[[nodiscard]] std::string TArgs(std::string_view lang, std::string_view key,
                                std::span<const FormatArg> args);

template <class... A>
requires(sizeof...(A) > 0) [[nodiscard]] std::string
    T(std::string_view lang, std::string_view key, const A&... args) {
  const FormatArg list[] = {FormatArg(args)...};
  return TArgs(lang, key, list);
}

// Whether the catalogue has an entry for `key`.
[[nodiscard]] bool Has(std::string_view key);

// Every entry after merging the groups, sorted by key (for building font glyph
// sets, and for checks over the whole catalogue).
[[nodiscard]] std::span<const Entry> Entries();

}  // namespace quill::i18n
