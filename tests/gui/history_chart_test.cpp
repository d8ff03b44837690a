// The overview's history charts built headless from the App's samples.
#include <gtest/gtest.h>

#include "app/pages/details/details_view.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

using namespace std::chrono_literals;

wsl::Resources sample(uint64_t availableKiB, std::string_view load) {
  return {"MemTotal: 2097152 kB\nMemAvailable: " + std::to_string(availableKiB) + " kB",
          "Filesystem Size Used Avail Use% Mounted on\n/dev/sdc 64G 12G 49G 20% /",
          std::string(load)};
}

TEST(HistoryChart, EachMeterShowsItsSeriesWithRangeAndCurrentValue) {
  ViewHarness v;
  const std::vector<wsl::Distro> ds = v.app->Distros;
  const SampleClock::time_point t0{};
  // Memory in use 1.0, 1.5 and 1.25 GiB; load 0.50, 2.00, 1.25.
  const std::vector<std::pair<uint64_t, std::string>> polls = {
      {1048576, "0.50 0.4 0.3"}, {524288, "2.00 0.4 0.3"}, {786432, "1.25 0.4 0.3"}};
  for (std::size_t i = 0; i < polls.size(); ++i) {
    v.app->ApplySnapshot(
        {ds, {{"archlinux", sample(polls[i].first, polls[i].second)}}, "", t0 + 5s * i});
  }
  v.app->Select("archlinux");
  v.frame(3);

  const auto memory = v.find("Min 1.0 GiB · max 1.5 GiB · now 1.2 GiB");
  const auto disk = v.find("Min 12.0 GiB · max 12.0 GiB · now 12.0 GiB");
  const auto load = v.find("Min 0.50 · max 2.00 · now 1.25");
  for (const auto& chart : {memory, disk, load}) {
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->tooltip, chart->label);
    EXPECT_EQ(chart->rect.h, kHistoryChartHeight);
    EXPECT_GT(chart->rect.w, 40);
  }
  // Under its meter: the memory chart below the memory figure.
  const auto figure = v.find("1.2 GiB");
  ASSERT_TRUE(figure);
  EXPECT_GT(memory->rect.y, figure->rect.y);
  EXPECT_LT(memory->rect.x, load->rect.x);

  // Settled (the meters' springs at rest), the charts ask for no further
  // frames: they change with samples only.
  v.frame(240);
  ui::FrameResult settled = v.h.frame(v.build);
  EXPECT_FALSE(settled.NeedsFrame);

  // A stopped distribution draws none, its space kept.
  v.app->Select("Debian");
  v.frame(3);
  for (const auto& e : v.elements()) {
    EXPECT_FALSE(e.label.starts_with("Min ")) << e.label;
  }
}

}  // namespace
}  // namespace quill::app::test
