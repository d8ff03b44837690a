// The demo's made-up past: half an hour of samples every five seconds that
// wander around today's demo sample and arrive at it, so the overview's
// charts look as they would after a while of use.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "app/core/demo.h"

namespace quill::app {

namespace {

constexpr auto kStep = std::chrono::seconds(5);

// A small deterministic generator: each name gets its own wander.
struct Wander {
  uint64_t state;
  explicit Wander(std::string_view seed) : state(1469598103934665603ull) {
    for (unsigned char c : seed) state = (state ^ c) * 1099511628211ull;
  }
  // -1..1
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53) * 2.0 - 1.0;
  }
};

}  // namespace

std::vector<ResourceSample> Demo::PastResources(const wsl::Distro& d,
                                                SampleClock::time_point until) {
  const ResourceSample now = sampleOf(
      wsl::Resources{std::string(DemoMemory), std::string(DemoDisk), "0.10 0.20 0.15"}, until);
  Wander w(d.Name);
  const double phase = (w.next() + 1) * std::numbers::pi;
  const int steps = static_cast<int>(kHistoryWindow / kStep) - 1;
  std::vector<ResourceSample> past;
  past.reserve(static_cast<std::size_t>(steps));
  double noise = 0;
  for (int i = steps; i >= 1; --i) {
    const double age = static_cast<double>(i) / steps;  // 1 (oldest) .. 0 (now)
    // The wander fades out towards now, so the past meets today's sample.
    const double fade = std::min(1.0, age * 6);
    noise = 0.8 * noise + 0.2 * w.next();
    const double wave = std::sin(age * 9.0 + phase);
    ResourceSample s{.At = until - kStep * i};
    s.Memory = *now.Memory * (1 + fade * (0.16 * wave + 0.06 * noise));
    // The disk fills slowly: a little less used the further back.
    s.Disk = *now.Disk - age * 0.35 * 1024.0 * 1024.0 * 1024.0;
    s.Load = std::max(
        0.0, *now.Load + fade * (0.22 * std::pow(std::max(0.0, wave), 3) + 0.08 * std::abs(noise)));
    past.push_back(s);
  }
  return past;
}

}  // namespace quill::app
