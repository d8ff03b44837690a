// Small text helpers shared across modules. All operate on bytes; "lower"
// and "upper" change ASCII letters only. Only the two Unicode white-space
// helpers read UTF-8; nothing here folds non-ASCII letter case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill::core {

// Trims ASCII white space only (space, \t, \n, \v, \f, \r).
std::string_view trimSpace(std::string_view s);
// Trims every code point with the Unicode White_Space property: the ASCII
// ones, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000. Text typed with an input method's ideographic space
// trims like text typed with ASCII spaces. Malformed UTF-8 is never space.
std::string_view trimUnicodeSpace(std::string_view s);
// True when `s` is empty or holds only Unicode white space (as above).
bool isBlankUnicode(std::string_view s);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
bool equalFoldAscii(std::string_view a, std::string_view b);
// Splits on `sep`; an empty input gives one empty piece.
std::vector<std::string_view> split(std::string_view s, std::string_view sep);
// Splits on runs of ASCII white space, dropping empty pieces.
std::vector<std::string_view> fields(std::string_view s);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool containsNul(std::string_view s);
// `s` as one single-quoted POSIX shell word that the shell reads back
// literally: each ' inside becomes '\''.
std::string shellQuote(std::string_view s);

}  // namespace quill::core
