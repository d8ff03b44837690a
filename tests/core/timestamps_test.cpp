#include "core/timestamps.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace quill::core {
namespace {

void readZone() {
#ifdef _WIN32
  ::_tzset();
#else
  ::tzset();
#endif
}

// Sets TZ for one scope. The zones are POSIX TZ texts that the Windows C
// runtime reads the same way.
class FixedZone {
 public:
  explicit FixedZone(const char* tz) : env_(std::in_place, "TZ", tz) { readZone(); }
  ~FixedZone() {
    env_.reset();
    readZone();
  }
  FixedZone(const FixedZone&) = delete;
  FixedZone& operator=(const FixedZone&) = delete;

 private:
  std::optional<test::ScopedEnv> env_;
};

TEST(Timestamps, Rfc3339InTheLocalZone) {
  using std::chrono::nanoseconds;
  const std::chrono::system_clock::time_point start{nanoseconds(1'765'000'000'500'000'000)};
  struct Case {
    const char* zone;
    std::chrono::system_clock::time_point t;
    const char* want;
  };
  const Case cases[] = {
      {"UTC", start, "2025-12-06T05:46:40.5Z"},
      {"UTC", start + nanoseconds(1), "2025-12-06T05:46:40.500000001Z"},
      {"UTC", start - nanoseconds(500'000'000), "2025-12-06T05:46:40Z"},
      {"IST-5:30", start, "2025-12-06T11:16:40.5+05:30"},
      {"XST8", start, "2025-12-05T21:46:40.5-08:00"},
      // Before 1970 the fraction still counts forward from the whole second.
      {"UTC", std::chrono::system_clock::time_point{nanoseconds(-250'000'000)},
       "1969-12-31T23:59:59.75Z"},
  };
  for (const Case& c : cases) {
    FixedZone zone(c.zone);
    EXPECT_EQ(rfc3339Nano(c.t), c.want) << c.zone;
  }
}

TEST(Timestamps, LogPrefixPattern) {
  FixedZone zone("XST8");
  EXPECT_EQ(formatLocalTime(1'765'000'000, "%Y/%m/%d %H:%M:%S "), "2025/12/05 21:46:40 ");
}

}  // namespace
}  // namespace quill::core
