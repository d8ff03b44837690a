/*
 * Fills the result with localtime_r; the offset is tm_gmtoff, which counts seconds east of UTC.
 */
#include "core/local_time.h"

namespace quill::core {

LocalTime localTime(std::time_t t) {
  LocalTime out;
  ::localtime_r(&t, &out.fields);
  out.utcOffsetSeconds = out.fields.tm_gmtoff;
  return out;
}

}  // namespace quill::core
