// Scoring probe results and ranking the sources: no network involved.
#include <gtest/gtest.h>

#include "mirror/downloader.h"

namespace quill::mirror {
namespace {

using namespace std::chrono_literals;

// The expected values fit seconds = size / rate + latency, with a size of 0 or unknown (-1) taken
// as 32 MiB. For example, 33,554,432 / 1,048,576 = 32, plus 0.25 s of latency gives 32.25. A rate
// of zero or below scores 1e30.
TEST(Score, EstimatesSecondsToFetch) {
  auto result = [](int64_t size, double rate, std::chrono::nanoseconds latency) {
    ProbeResult r;
    r.Size = size;
    r.BytesPerSecond = rate;
    r.Latency = latency;
    return r;
  };
  EXPECT_DOUBLE_EQ(result(-1, 1'048'576, 250ms).score(), 32.25);
  EXPECT_DOUBLE_EQ(result(0, 1'048'576, 0ms).score(), 32);
  EXPECT_DOUBLE_EQ(result(10'485'760, 1'048'576, 1500ms).score(), 11.5);
  EXPECT_EQ(result(10, 0, 0ms).score(), 1e30);
  EXPECT_EQ(result(10, -5, 0ms).score(), 1e30);
}

// Results with an error or a zero rate are dropped, and the rest sort by score: best (1 s), then
// the tied pair at 1000 bytes per second in input order, then slow (10,000 s). The input vector
// stays untouched, and an empty input gives an empty ranking.
TEST(Rank, KeepsUsableResultsStableByScoreWithoutTouchingInput) {
  auto result = [](std::string name, double rate, std::string error = "") {
    ProbeResult r;
    r.Source.Name = std::move(name);
    r.Size = 1'000'000;
    r.BytesPerSecond = rate;
    r.Error = std::move(error);
    return r;
  };
  std::vector<ProbeResult> in = {result("slow", 100),        result("tie-1", 1000),
                                 result("broken", 1e9, "x"), result("none", 0),
                                 result("tie-2", 1000),      result("best", 1e6)};
  auto ranked = Rank(in);
  std::vector<std::string> names;
  for (const auto& r : ranked) names.push_back(r.Source.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"best", "tie-1", "tie-2", "slow"}));
  EXPECT_EQ(in[0].Source.Name, "slow");
  EXPECT_TRUE(Rank({}).empty());
}

}  // namespace
}  // namespace quill::mirror
