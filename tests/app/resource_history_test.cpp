// The resource history: the ring's window, the charts made from it, App
// recording each poll's samples by installation identity, and the demo's
// made-up past.
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "app/core/demo.h"
#include "app/core/resource_history.h"
#include "app_fakes.h"

namespace quill::app {
namespace {

using namespace std::chrono_literals;
using test::distro;

const SampleClock::time_point T0{};

ResourceSample load(SampleClock::duration at, double v) { return {.At = T0 + at, .Load = v}; }

wsl::Resources sample(uint64_t availableKiB, std::string_view load) {
  return {"MemTotal: 2097152 kB\nMemAvailable: " + std::to_string(availableKiB) + " kB",
          "Filesystem Size Used Avail Use% Mounted on\n/dev/sdc 64G 12G 49G 20% /",
          std::string(load)};
}

TEST(ResourceRing, KeepsExactlyTheLastThirtyMinutes) {
  // Polled every 5 s, then every 2 s (the ring's capacity), then after a gap.
  struct Case {
    SampleClock::duration every;
    int count;
    std::size_t kept;
    SampleClock::duration oldestAge;
  };
  for (const Case& c : {Case{5s, 1000, 360, 30min - 5s}, Case{2s, 2000, 900, 30min - 2s},
                        Case{1min, 10, 10, 9min}}) {
    ResourceRing ring;
    for (int i = 0; i < c.count; ++i) ring.add(load(c.every * i, i));
    ASSERT_EQ(ring.size(), c.kept);
    EXPECT_EQ(ring.newest()->At - ring.at(0).At, c.oldestAge);
    // In time order, with nothing lost inside the window.
    for (std::size_t i = 1; i < ring.size(); ++i) {
      EXPECT_EQ(ring.at(i).At - ring.at(i - 1).At, c.every);
    }
    EXPECT_EQ(*ring.newest()->Load, c.count - 1);
  }
  // A long gap leaves only the new sample; an older sample is ignored.
  ResourceRing ring;
  ring.add(load(0s, 1));
  ring.add(load(10s, 2));
  ring.add(load(5s, 3));
  EXPECT_EQ(ring.size(), 2u);
  ring.add(load(40min, 4));
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(*ring.at(0).Load, 4);
}

TEST(ResourceRing, ChartsSpanTimeAndValues) {
  ResourceRing ring;
  EXPECT_FALSE(chartOf(ring, HistorySeries::Load));
  ring.add(load(0s, 1.0));
  EXPECT_FALSE(chartOf(ring, HistorySeries::Load));  // one point draws no line
  ring.add({.At = T0 + 5s});                         // a sample without a load is skipped
  ring.add(load(10s, 3.0));
  ring.add(load(20s, 2.0));
  auto c = chartOf(ring, HistorySeries::Load);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->X, (std::vector<float>{0, 0.5f, 1}));
  EXPECT_EQ(c->Y, (std::vector<float>{0, 1, 0.5f}));
  EXPECT_EQ(c->Min, 1.0);
  EXPECT_EQ(c->Max, 3.0);
  EXPECT_EQ(c->Current, 2.0);
  EXPECT_FALSE(chartOf(ring, HistorySeries::Memory));
  // A flat series sits mid-height.
  ResourceRing flat;
  flat.add(load(0s, 1));
  flat.add(load(5s, 1));
  EXPECT_EQ(chartOf(flat, HistorySeries::Load)->Y, (std::vector<float>{0.5f, 0.5f}));
}

TEST(ResourceRing, SampleFiguresFromRawText) {
  const ResourceSample s = sampleOf(sample(1048576, "0.52 0.58 0.59 1/234 5678"), T0);
  EXPECT_EQ(s.Memory, 1024.0 * 1024 * 1024);
  EXPECT_EQ(s.Disk, 12.0 * 1024 * 1024 * 1024);
  EXPECT_EQ(s.Load, 0.52);
  const ResourceSample none = sampleOf(wsl::Resources{"garbage", "oops", "n/a"}, T0);
  EXPECT_FALSE(none.Memory || none.Disk || none.Load);
}

class AppHistoryTest : public ::testing::Test {
 protected:
  std::unique_ptr<App> app = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  Snapshot snap(std::vector<wsl::Distro> ds, std::map<std::string, wsl::Resources> r,
                SampleClock::duration at) {
    return {std::move(ds), std::move(r), "", T0 + at};
  }
};

TEST_F(AppHistoryTest, RecordsRunningOnesAndForgetsUnregisteredOnes) {
  const wsl::Distro ubuntu = distro("Ubuntu", wsl::State::Running, "{u}");
  const wsl::Distro arch = distro("Arch", wsl::State::Running, "{a}");
  ASSERT_TRUE(app->ApplySnapshot(
      snap({ubuntu, arch}, {{"Ubuntu", sample(1000, "0.1")}, {"Arch", sample(1000, "0.1")}}, 0s)));
  // A new sample of the same figures is kept but draws with the next change;
  // a different one is a change even when nothing else is.
  EXPECT_FALSE(app->ApplySnapshot(
      snap({ubuntu, arch}, {{"Ubuntu", sample(1000, "0.1")}, {"Arch", sample(1000, "0.1")}}, 5s)));
  EXPECT_EQ(app->History.find(identity(ubuntu))->size(), 2u);
  EXPECT_TRUE(app->ApplySnapshot(
      snap({ubuntu, arch}, {{"Ubuntu", sample(1000, "0.2")}, {"Arch", sample(1000, "0.1")}}, 10s)));
  ASSERT_EQ(app->History.size(), 2u);

  // Stopped: kept, not sampled.
  wsl::Distro stopped = arch;
  stopped.State = wsl::State::Stopped;
  app->ApplySnapshot(snap({ubuntu, stopped}, {{"Ubuntu", sample(900, "0.2")}}, 15s));
  EXPECT_EQ(app->History.find(identity(arch))->size(), 3u);

  // Unregistered: forgotten, and that is a change.
  EXPECT_TRUE(app->ApplySnapshot(snap({ubuntu}, {{"Ubuntu", sample(900, "0.2")}}, 20s)));
  EXPECT_FALSE(app->History.contains(identity(arch)));

  // Reinstalled under the same name: a history of its own.
  const wsl::Distro reinstalled = distro("Ubuntu", wsl::State::Running, "{u2}");
  app->ApplySnapshot(snap({reinstalled}, {{"Ubuntu", sample(800, "0.3")}}, 25s));
  EXPECT_FALSE(app->History.contains(identity(ubuntu)));
  EXPECT_EQ(app->History.find(identity(reinstalled))->size(), 1u);
}

TEST(DemoHistory, ThePastLeadsUpToTheFirstSample) {
  auto demo = NewDemo();
  auto app = New(demo, nullptr, nullptr, nullptr);
  auto [s, err] = FetchSnapshot(Context::background(), *demo);
  ASSERT_TRUE(err);
  ASSERT_TRUE(app->ApplySnapshot(s));
  for (const wsl::Distro& d : s.Distros) {
    const ResourceRing* ring = app->History.find(identity(d));
    if (d.State != wsl::State::Running) {
      EXPECT_EQ(ring, nullptr) << d.Name;
      continue;
    }
    ASSERT_NE(ring, nullptr) << d.Name;
    // Half an hour every five seconds, ending with the real sample.
    EXPECT_EQ(ring->size(), 360u) << d.Name;
    EXPECT_EQ(ring->newest()->At, s.TakenAt);
    EXPECT_EQ(ring->newest()->At - ring->at(0).At, 30min - 5s);
    for (auto series : {HistorySeries::Memory, HistorySeries::Disk, HistorySeries::Load}) {
      auto c = chartOf(*ring, series);
      ASSERT_TRUE(c);
      EXPECT_LT(c->Min, c->Max) << d.Name;  // it moves
      EXPECT_GE(c->Min, 0);
    }
    // Memory stays within the demo's 7.8 GiB.
    EXPECT_LT(chartOf(*ring, HistorySeries::Memory)->Max, 8151212.0 * 1024);
  }
}

}  // namespace
}  // namespace quill::app
