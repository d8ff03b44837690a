// The recent past of each distribution's resources: the poller's samples of
// memory in use, root-filesystem use and the one-minute load, kept for the
// last 30 minutes in a ring of fixed size per installation identity (so a
// reinstalled name starts afresh), and dropped once the installation is no
// longer listed. The overview draws each series as a small line chart.
//
// THREAD-SAFETY: plain values; App's copy belongs to the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "wsl/resources.h"

namespace quill::app {

using SampleClock = std::chrono::steady_clock;

// How far back the history reaches.
inline constexpr SampleClock::duration kHistoryWindow = std::chrono::minutes(30);
// The shortest polling interval the settings allow, which sizes the ring.
inline constexpr SampleClock::duration kShortestPoll = std::chrono::seconds(2);
inline constexpr std::size_t kHistoryCapacity =
    static_cast<std::size_t>(kHistoryWindow / kShortestPoll);

// One sample's figures; a figure the sample did not give is absent.
struct ResourceSample {
  SampleClock::time_point At;
  std::optional<double> Memory;  // bytes in use
  std::optional<double> Disk;    // bytes in use on / (none when df printed no sizes)
  std::optional<double> Load;    // one-minute load average

  friend bool operator==(const ResourceSample&, const ResourceSample&) = default;
};

// The figures of a raw sample taken at `at`.
ResourceSample sampleOf(const wsl::Resources& r, SampleClock::time_point at);

enum class HistorySeries { Memory, Disk, Load };

// A fixed-size ring of samples in time order, holding those younger than
// kHistoryWindow as measured from the newest.
class ResourceRing {
 public:
  ResourceRing();
  // Appends `s`; a sample older than the newest is ignored. Samples that
  // fell out of the window are forgotten.
  void add(const ResourceSample& s);
  std::size_t size() const { return count_; }
  // The i-th sample, oldest first.
  const ResourceSample& at(std::size_t i) const;
  const ResourceSample* newest() const;

 private:
  std::vector<ResourceSample> slots_;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

// A series as the chart draws it: points with x and y in 0..1 (x from the
// oldest sample's time to the newest's, y from the least value to the
// greatest), and those values with the current one.
struct HistoryChart {
  std::vector<float> X;
  std::vector<float> Y;
  double Min = 0;
  double Max = 0;
  double Current = 0;
};

// None while the series has fewer than two values.
std::optional<HistoryChart> chartOf(const ResourceRing& ring, HistorySeries series);

class ResourceHistory {
 public:
  // Adds `s` to the ring of `identity`; true when its figures differ from
  // that ring's newest sample (a repeated sample draws with the next change).
  bool record(const std::string& identity, const ResourceSample& s);
  // Forgets every identity not in `listed`.
  void keepOnly(const std::set<std::string, std::less<>>& listed);
  const ResourceRing* find(std::string_view identity) const;
  bool contains(std::string_view identity) const { return find(identity) != nullptr; }
  std::size_t size() const { return rings_.size(); }

 private:
  std::map<std::string, ResourceRing, std::less<>> rings_;
};

}  // namespace quill::app
