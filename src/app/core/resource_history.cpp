/*
 * Raw samples are turned into numeric figures and kept as time series. sampleOf extracts memory in
 * use (converted from KiB to bytes), disk use (only when `df` printed readable sizes) and the
 * first load field. ResourceHistory keeps one ResourceRing per identity. The ring has
 * kHistoryCapacity slots (30 min / 2 s = 900) used circularly through `first_` and `count_`.
 * chartOf takes the samples of one series from a ring and scales their times and values into 0..1
 * for drawing.
 */
#include "app/core/resource_history.h"

#include <algorithm>

#include "app/core/resource_format.h"
#include "core/strings.h"

namespace quill::app {

ResourceSample sampleOf(const wsl::Resources& r, SampleClock::time_point at) {
  ResourceSample s{.At = at};
  const MemoryFigures mem = parseMemory(r.Memory);
  if (mem.Total != 0) {
    s.Memory = static_cast<double>(mem.Total - std::min(mem.Total, mem.Available)) * 1024.0;
  }
  if (auto disk = parseDisk(r.Disk); disk && disk->Used) {
    s.Disk = static_cast<double>(*disk->Used);
  }
  const auto load = core::fields(core::trimSpace(r.Load));
  // Only the first loadavg field, the one-minute average, is read. A non-numeric field leaves Load
  // empty.
  if (!load.empty()) s.Load = parseLoad(load.front());
  return s;
}

ResourceRing::ResourceRing() : slots_(kHistoryCapacity) {}

const ResourceSample& ResourceRing::at(std::size_t i) const {
  // The index is relative to the oldest sample. With 900 slots, `first_` 899 and i 2, this reads
  // slot 1.
  return slots_[(first_ + i) % slots_.size()];
}

const ResourceSample* ResourceRing::newest() const {
  return count_ == 0 ? nullptr : &at(count_ - 1);
}

void ResourceRing::add(const ResourceSample& s) {
  // A sample older than the newest is dropped, which keeps the ring in time order.
  if (const ResourceSample* last = newest(); last && s.At < last->At) return;
  // When the ring is full, the oldest slot is freed before writing.
  if (count_ == slots_.size()) {
    first_ = (first_ + 1) % slots_.size();
    --count_;
  }
  slots_[(first_ + count_) % slots_.size()] = s;
  ++count_;
  // The window is measured from the new sample. With the newest at 1800 s and the oldest at 0 s,
  // the difference equals 30 minutes, so the oldest is evicted.
  while (count_ > 0 && s.At - at(0).At >= kHistoryWindow) {
    first_ = (first_ + 1) % slots_.size();
    --count_;
  }
}

namespace {

std::optional<double> figure(const ResourceSample& s, HistorySeries series) {
  switch (series) {
    case HistorySeries::Memory: return s.Memory;
    case HistorySeries::Disk: return s.Disk;
    case HistorySeries::Load: return s.Load;
  }
  return std::nullopt;
}

}  // namespace

std::optional<HistoryChart> chartOf(const ResourceRing& ring, HistorySeries series) {
  std::vector<std::pair<SampleClock::time_point, double>> points;
  points.reserve(ring.size());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    // Samples that lack this figure are skipped, so different series of one ring can have
    // different point counts.
    if (auto v = figure(ring.at(i), series)) points.emplace_back(ring.at(i).At, *v);
  }
  // A single point cannot define a span or range.
  if (points.size() < 2) return std::nullopt;
  HistoryChart c;
  c.Current = points.back().second;
  auto [lo, hi] =
      std::minmax_element(points.begin(), points.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; });
  c.Min = lo->second;
  c.Max = hi->second;
  const double span =
      std::chrono::duration<double>(points.back().first - points.front().first).count();
  const double range = c.Max - c.Min;
  c.X.reserve(points.size());
  c.Y.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double dt = std::chrono::duration<double>(points[i].first - points.front().first).count();
    // Samples taken at one instant spread evenly; a flat series sits mid-height.
    const double x =
        span > 0 ? dt / span : static_cast<double>(i) / static_cast<double>(points.size() - 1);
    const double y = range > 0 ? (points[i].second - c.Min) / range : 0.5;
    c.X.push_back(static_cast<float>(x));
    c.Y.push_back(static_cast<float>(y));
  }
  return c;
}

bool ResourceHistory::record(const std::string& identity, const ResourceSample& s) {
  // operator[] creates an empty ring for an identity seen for the first time.
  ResourceRing& ring = rings_[identity];
  const ResourceSample* last = ring.newest();
  // The comparison uses the newest sample before adding, and ignores the timestamp.
  const bool changed =
      !last || last->Memory != s.Memory || last->Disk != s.Disk || last->Load != s.Load;
  ring.add(s);
  return changed;
}

void ResourceHistory::keepOnly(const std::set<std::string, std::less<>>& listed) {
  std::erase_if(rings_, [&](const auto& entry) { return !listed.contains(entry.first); });
}

const ResourceRing* ResourceHistory::find(std::string_view identity) const {
  // The transparent comparator lets a string_view key look up the ring without building a string.
  auto it = rings_.find(identity);
  return it == rings_.end() ? nullptr : &it->second;
}

}  // namespace quill::app
