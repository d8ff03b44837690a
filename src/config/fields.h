// The structured fields the configuration editors offer, their validation,
// and applying a batch of field changes to a file's text.
//
// Only the known fields below are accepted; everything else in a file is
// edited as raw text. Fields of section wsl2 belong to `.wslconfig`, the
// others to a distribution's wsl.conf; this module does not care which file a
// text came from. Values are written as typed (trimmed), never normalised.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::config {

// The largest configuration file read or written, in bytes (1 MiB).
inline constexpr std::size_t MaxConfigBytes = 1'048'576;

// One requested change of one key.
struct Field {
  std::string Section;
  std::string Key;
  std::string Value;
};

// Checks `value` for the known field section.key (matched exactly, letter
// case included). The raw value must hold no line break or NUL; the rest of
// the rule applies to the trimmed value.
[[nodiscard]] Status ValidateField(std::string_view section, std::string_view key,
                                   std::string_view value);

// Validates every field, then sets each (trimmed) in the parsed text and
// returns the new text; anything the fields do not touch is kept byte for
// byte. No fields: `text` comes back unchanged, not even parsed.
[[nodiscard]] Result<std::string> UpdateFields(std::string_view text,
                                               std::span<const Field> fields);

}  // namespace quill::config
