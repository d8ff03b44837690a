/*
 * Formats byte counts and parses df-style sizes. Each unit's position in SizeUnit is its power of
 * 1024. Both the choice of unit and the choice between one decimal and none go through shown, the
 * value as it will be printed after rounding. That way the text never reads "1024 KiB" or "100.0".
 */
#include "core/units.h"

#include <array>
#include <charconv>
#include <cmath>

#include "core/format.h"

namespace quill::core {

namespace {

constexpr std::array<const char*, 6> kUnitNames = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};

double scaled(uint64_t bytes, SizeUnit unit) {
  // MiB is position 2, so its divisor is 1024².
  return static_cast<double>(bytes) / std::pow(1024.0, static_cast<int>(unit));
}

// The number as it will be written: tenths below 100, whole numbers above.
double shown(double v) {
  const double tenths = std::round(v * 10) / 10;
  // 99.96 rounds to tenths as 100.0, which is not below 100, so it is shown as 100.
  return tenths < 100 ? tenths : std::round(v);
}

}  // namespace

SizeUnit sizeUnitFor(uint64_t bytes) {
  auto unit = SizeUnit::B;
  // 1048575 bytes is 1023.999 KiB, which shows as 1024, so the unit moves up to MiB and reads 1.0
  // MiB. PiB is the last unit.
  while (unit != SizeUnit::PiB && shown(scaled(bytes, unit)) >= 1024) {
    unit = static_cast<SizeUnit>(static_cast<int>(unit) + 1);
  }
  return unit;
}

std::string formatSize(uint64_t bytes) { return formatSizeIn(bytes, sizeUnitFor(bytes)); }

std::string formatSizeIn(uint64_t bytes, SizeUnit unit) {
  const char* name = kUnitNames[static_cast<size_t>(unit)];
  if (unit == SizeUnit::B) return format("%d %s", bytes, name);
  const double v = scaled(bytes, unit);
  return format(shown(v) < 100 ? "%.1f %s" : "%.0f %s", v, name);
}

std::string formatSizePair(uint64_t used, uint64_t total) {
  const SizeUnit unit = sizeUnitFor(total);
  // 12 MiB used of 1 TiB is about 0.00001 TiB, which shows as 0, so the used amount keeps its own
  // unit. Byte counts are exact and never hide.
  const bool hidden = used > 0 && unit != SizeUnit::B && shown(scaled(used, unit)) == 0;
  return (hidden ? formatSize(used) : formatSizeIn(used, unit)) + " / " + formatSizeIn(total, unit);
}

std::optional<uint64_t> parseHumanSize(std::string_view text) {
  static constexpr std::string_view kSuffixes = "KMGTPE";
  double factor = 1;
  if (!text.empty()) {
    // "4.0K" gives factor 1024 and leaves "4.0"; a lowercase "k" is not a suffix, so from_chars
    // stops there and the parse fails.
    if (size_t at = kSuffixes.find(text.back()); at != std::string_view::npos) {
      factor = std::pow(1024.0, static_cast<int>(at) + 1);
      text.remove_suffix(1);
    }
  }
  // Locales with a decimal comma print "1,2G".
  std::string number(text);
  if (size_t comma = number.find(','); comma != std::string::npos) number[comma] = '.';
  // A leading digit is required, which rejects "", "-1", "+1" and ".5".
  if (number.empty() || number.front() < '0' || number.front() > '9') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  const double bytes = std::round(v * factor);
  // The limit is 2^64, so "16E" (exactly 2^64) fails. The negated test also turns down NaN.
  if (!(bytes < 18446744073709551616.0)) return std::nullopt;
  return static_cast<uint64_t>(bytes);
}

}  // namespace quill::core
