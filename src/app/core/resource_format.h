// Display values of the raw resource samples (wsl/resources.h): the three
// labels of a distribution (memory, disk, load) and the meter values of the
// workspace overview. The App operations that use them
// (RebuildResourceLabels, formatResourceValues, resourceMetrics) are declared
// in app.h and live in resource_format.cpp; this header holds the records and
// the pure parsing of the sample texts.
//
// Memory comes as /proc/meminfo lines (KiB), disk as `df -h` output (the
// last line: file system, size, used, available, use%, mount point), load as
// /proc/loadavg. Sizes are shown used / total in binary units (core/units.h);
// anything that does not have that shape is shown as sampled.
//
// THREAD-SAFETY: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::app {

// The three label texts of one distribution.
struct ResourceTexts {
  std::string Memory;
  std::string Disk;
  std::string Load;

  friend bool operator==(const ResourceTexts&, const ResourceTexts&) = default;
};

// One meter: the text shown, and a bar when the sample gives a ratio.
struct resourceMetric {
  std::string Value;
  float Ratio = 0;  // 0..1
  bool HasBar = false;
  std::string Percent;  // beside the bar

  friend bool operator==(const resourceMetric&, const resourceMetric&) = default;
};

struct ResourceMetrics {
  resourceMetric Memory;
  resourceMetric Disk;
  resourceMetric Load;
};

// Total and available KiB from meminfo lines; 0 for a missing or unreadable
// value.
struct MemoryFigures {
  uint64_t Total = 0;
  uint64_t Available = 0;
};
MemoryFigures parseMemory(std::string_view text);

// The white-space separated fields of the last line of `df` output; empty
// when the trimmed text has a single line.
std::vector<std::string_view> diskLastLineFields(std::string_view text);

// The disk sample read from the last `df` line: "used / size" in the one
// unit style, and the bar as used over size. When the sizes are not
// readable the fields are kept as printed and the bar comes from the use
// column; no ratio when that is not a number either.
struct DiskFigures {
  std::string Value;
  std::optional<uint64_t> Used;  // bytes, when the sizes are readable
  std::optional<float> Ratio;
  std::string Percent;
};
std::optional<DiskFigures> parseDisk(std::string_view text);

// The label texts without the catalogue fallbacks: empty where the sample
// gives nothing.
std::string memoryLabel(std::string_view text);
std::string diskLabel(std::string_view text);
std::string loadLabel(std::string_view text);

// The use field of `df` ("87%") as a ratio clamped to 0..1; none when it is
// not a number.
std::optional<float> diskUseRatio(std::string_view field);

// A load average field ("0.52") as a number; none when it is not one.
std::optional<double> parseLoad(std::string_view field);

}  // namespace quill::app
