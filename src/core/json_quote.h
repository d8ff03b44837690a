// JSON string literals written the way our JSON files have always been
// written: `<`, `>` and `&` as \u003c \u003e \u0026 (so the file is safe to
// paste into HTML), U+2028 and U+2029 escaped, short escapes for \b \f \n \r
// \t, other control characters as \u00XX, and each byte that is not valid
// UTF-8 as \ufffd. Everything else is copied as is.
//
// It quotes strings only; building objects is the caller's job.
//
// THREAD-SAFETY: a pure function; call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quill::core {

// `s` as a JSON string literal, quotes included.
std::string quoteJSON(std::string_view s);

}  // namespace quill::core
