/*
 * Checks the byte-size helpers. formatSize picks the largest binary unit up to PiB and shows bytes
 * as a whole number. Other units get one decimal below 100 and none from 100 up, and the next unit
 * is used once rounding reaches 1024. formatSizePair shows both values in the total's unit unless
 * a nonzero use would then read 0.0. parseHumanSize reads df-style sizes with suffixes K to E and
 * a comma or point as the decimal mark.
 */
#include "core/units.h"

#include <gtest/gtest.h>

namespace quill::core {
namespace {

// Binary units, used to build exact byte counts for the cases.
constexpr uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;

TEST(Units, FormatSizePicksTheUnitAndPrecision) {
  struct Case {
    uint64_t bytes;
    const char* want;
  };
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {MiB - 1, "1.0 MiB"},  // would read 1024 KiB
      {716 * MiB + 800 * KiB, "717 MiB"},
      {71 * MiB + 600 * KiB, "71.6 MiB"},
      {99 * GiB + GiB / 2, "99.5 GiB"},
      {GiB * 9996 / 100, "100 GiB"},  // 99.96 rounds past the tenths
      {1007 * GiB, "1007 GiB"},
      {GiB * 10239 / 10, "1.0 TiB"},  // 1023.9 GiB reads 1024
      {TiB, "1.0 TiB"},
      {2048 * TiB, "2.0 PiB"},
      {UINT64_MAX, "16384 PiB"},  // no unit above PiB
  };
  for (const auto& c : cases) EXPECT_EQ(formatSize(c.bytes), c.want) << c.bytes;
}

// 12 MiB of 1 TiB is about 0.00001 TiB and would read 0.0, so the used amount keeps its own unit.
// 200 GiB is 0.195 TiB and reads 0.2 TiB.
TEST(Units, PairsUseTheTotalsUnit) {
  struct Case {
    uint64_t used, total;
    const char* want;
  };
  const Case cases[] = {
      {GiB * 7 / 10, GiB * 78 / 10, "0.7 GiB / 7.8 GiB"},
      {0, 8 * GiB, "0.0 GiB / 8.0 GiB"},
      {12 * MiB, TiB, "12.0 MiB / 1.0 TiB"},  // 0.0 TiB would hide the use
      {15 * GiB, TiB, "15.0 GiB / 1.0 TiB"},
      {200 * GiB, TiB, "0.2 TiB / 1.0 TiB"},
      {12 * GiB, 1007 * GiB, "12.0 GiB / 1007 GiB"},
      {300, 1000, "300 B / 1000 B"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatSizePair(c.used, c.total), c.want) << c.want;
}

// Only a plain number with one optional suffix is accepted. A sign, a trailing B, a second decimal
// point, a bare suffix or a value past 64 bits gives no result. 32.7G is expected to round to the
// nearest byte.
TEST(Units, ParseHumanSizeReadsDfOutput) {
  struct Case {
    const char* text;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {"0", 0},
      {"512", 512},
      {"4.0K", 4 * KiB},
      {"1.5M", MiB + MiB / 2},
      {"32.7G", static_cast<uint64_t>(32.7 * static_cast<double>(GiB) + 0.5)},
      {"1,5G", GiB + GiB / 2},
      {"1007G", 1007 * GiB},
      {"2T", 2 * TiB},
      {"1E", uint64_t{1} << 60},
      {"", std::nullopt},
      {"G", std::nullopt},
      {"-1G", std::nullopt},
      {"12GB", std::nullopt},
      {"1.2.3G", std::nullopt},
      {"Size", std::nullopt},
      {"99999E", std::nullopt},  // beyond 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(parseHumanSize(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quill::core
