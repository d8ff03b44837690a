// Small text helpers shared across modules. All operate on bytes; "lower"
// and "upper" change ASCII letters only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill::core {

std::string_view trimSpace(std::string_view s);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
bool equalFoldAscii(std::string_view a, std::string_view b);
// Splits on `sep`; an empty input gives one empty piece.
std::vector<std::string_view> split(std::string_view s, std::string_view sep);
// Splits on runs of ASCII white space, dropping empty pieces.
std::vector<std::string_view> fields(std::string_view s);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool containsNul(std::string_view s);

}  // namespace quill::core
