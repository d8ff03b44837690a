/*
 * Formats local times through localTime and strftime. rfc3339Nano splits the instant into seconds
 * and nanoseconds and formats the seconds. It then appends the trimmed fraction and the zone
 * offset.
 */
#include "core/timestamps.h"

#include <cstdio>

#include "core/local_time.h"

namespace quill::core {
namespace {

std::string formatTm(const std::tm& local, const char* pattern) {
  char buf[64];
  // strftime returns 0 when the output and its NUL do not fit in 64 bytes, which gives an empty
  // string.
  const std::size_t n = std::strftime(buf, sizeof buf, pattern, &local);
  return std::string(buf, n);
}

}  // namespace

std::string formatLocalTime(std::time_t t, const char* pattern) {
  return formatTm(localTime(t).fields, pattern);
}

std::string rfc3339Nano(std::chrono::system_clock::time_point t) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ns / 1'000'000'000);
  long frac = static_cast<long>(ns % 1'000'000'000);
  // Floors negative instants: -1 ns gives secs -1 and frac 999999999, which is 23:59:59.999999999
  // of the day before the epoch.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  const LocalTime local = localTime(secs);
  std::string out = formatTm(local.fields, "%Y-%m-%dT%H:%M:%S");
  if (frac != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%09ld", frac);
    std::string f = digits;
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  const long offset = local.utcOffsetSeconds;
  if (offset == 0) {
    out += "Z";
  } else {
    const long a = offset < 0 ? -offset : offset;
    char zone[48];
    // An offset of -18000 gives "-05:00"; leftover seconds are dropped.
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', a / 3600,
                  (a / 60) % 60);
    out += zone;
  }
  return out;
}

}  // namespace quill::core
