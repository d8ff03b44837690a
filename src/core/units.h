// Sizes as the user reads them, one style everywhere: binary units with a
// space before them ("512 B", "3.4 KiB", "0.7 GiB", "1.0 TiB"). One decimal
// below 100 of the unit, none from 100 on; a value that would read 1024 of
// a unit moves up to the next one.
//
// Also reads the human sizes `df -h` prints ("32.7G", "1007G", "4.0K"),
// which count in powers of 1024 like the units above.
//
// THREAD-SAFETY: pure functions on values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::core {

enum class SizeUnit { B, KiB, MiB, GiB, TiB, PiB };

// The unit `formatSize` picks for `bytes`.
SizeUnit sizeUnitFor(uint64_t bytes);

// `bytes` in the unit that suits it: "717 MiB", "7.8 GiB".
std::string formatSize(uint64_t bytes);

// `bytes` in the given unit: "0.7 GiB".
std::string formatSizeIn(uint64_t bytes, SizeUnit unit);

// "used / total", both in the total's unit so that they compare at a glance
// ("0.7 GiB / 7.8 GiB"); a used amount that would read 0.0 there keeps its
// own unit ("12.0 MiB / 1.0 TiB") rather than hiding that something is used.
std::string formatSizePair(uint64_t used, uint64_t total);

// A size printed by `df -h`: a decimal number (point or comma) with an
// optional K, M, G, T, P or E suffix, in bytes. None for anything else.
std::optional<uint64_t> parseHumanSize(std::string_view text);

}  // namespace quill::core
