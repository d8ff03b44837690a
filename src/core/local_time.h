// The broken-down local time of a moment and the zone's offset from UTC
// then, from the system's zone rules (TZ, else the system's zone).
// Internal to core: timestamps.cpp formats it.
//
// THREAD-SAFETY: call from any thread.
#pragma once

#include <ctime>

namespace quill::core {

struct LocalTime {
  std::tm fields{};
  long utcOffsetSeconds = 0;
};

LocalTime localTime(std::time_t t);

}  // namespace quill::core
