// Local date and time as text, for the error log's line prefix and the
// start-up log's RFC 3339 stamps. Both read the time zone the process has
// (TZ, else the system's).
//
// THREAD-SAFETY: call from any thread (localtime_r / localtime_s underneath).
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace quill::core {

// `t` in local time, formatted by strftime's `pattern` (at most 63 bytes of
// output).
std::string formatLocalTime(std::time_t t, const char* pattern);

// `t` in local time as RFC 3339 with up to nine fractional digits (trailing
// zeros dropped) and the zone as "Z" or "+hh:mm".
std::string rfc3339Nano(std::chrono::system_clock::time_point t);

}  // namespace quill::core
