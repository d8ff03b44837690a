// Reading our JSON files the way they have always been read (Go's
// encoding/json): value types named in its words, type mismatches worded as
// it words them, and parse errors without the JSON library's internal tag.
// Which keys a file has and how they match (ignoring ASCII case, the later
// spelling winning) stays with each file's reader.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/error.h"
#include "core/result.h"

namespace quill::core {

// "object", "array", "string", "bool", "null" or "number".
std::string_view jsonTypeName(const nlohmann::ordered_json& value);

// "json: cannot unmarshal <found> into <target>" (InvalidArgument), where
// `found` describes the value ("number", "string", ...) and `target` the
// field ("Settings.theme of type string").
Error jsonTypeMismatch(std::string_view found, std::string_view target);

// Parses `text`; a syntax error becomes an InvalidArgument error whose text
// is the library's message without its "[json.exception...] " tag.
[[nodiscard]] Result<nlohmann::ordered_json> parseJson(std::string_view text);

}  // namespace quill::core
