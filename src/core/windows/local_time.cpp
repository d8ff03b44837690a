// The C runtime's zone rules (TZ, else the system's zone) give the offset;
// the fields are worked out from the shifted moment with the calendar in
// <chrono>, since the runtime refuses moments before 1970.
#include <chrono>

#include "core/local_time.h"

namespace quill::core {

LocalTime localTime(std::time_t t) {
  using namespace std::chrono;
  // Before 1970 the zone's rules at the epoch stand in.
  const std::time_t probe = t < 0 ? 0 : t;
  std::tm local{};
  LocalTime out;
  if (::localtime_s(&local, &probe) == 0) {
    out.utcOffsetSeconds = static_cast<long>(::_mkgmtime(&local) - probe);
    out.fields.tm_isdst = local.tm_isdst;
  }
  const sys_seconds shifted{seconds(static_cast<long long>(t) + out.utcOffsetSeconds)};
  const sys_days day = floor<days>(shifted);
  const year_month_day date{day};
  const hh_mm_ss clock{shifted - day};
  out.fields.tm_year = static_cast<int>(date.year()) - 1900;
  out.fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  out.fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  out.fields.tm_hour = static_cast<int>(clock.hours().count());
  out.fields.tm_min = static_cast<int>(clock.minutes().count());
  out.fields.tm_sec = static_cast<int>(clock.seconds().count());
  out.fields.tm_wday = static_cast<int>(weekday(day).c_encoding());
  out.fields.tm_yday = (day - sys_days(date.year() / January / 1)).count();
  return out;
}

}  // namespace quill::core
