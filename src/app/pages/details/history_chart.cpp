// The small line chart under each overview meter: the last 30 minutes of one
// series, with its least, greatest and current value in the tooltip. It has
// no motion of its own, so it changes only when a sample comes in.
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/pages/details/details_view.h"
#include "core/format.h"
#include "core/units.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

std::string figureText(HistorySeries series, double v) {
  if (series == HistorySeries::Load) return format("%.2f", v);
  return core::formatSize(static_cast<uint64_t>(std::max(0.0, v)));
}

}  // namespace

std::string historySummary(const App& app, HistorySeries series, const HistoryChart& c) {
  return app.t("resource.history", figureText(series, c.Min), figureText(series, c.Max),
               figureText(series, c.Current));
}

void historyChart(App& app, ui::Ui& ui, const wsl::Distro& d, HistorySeries series,
                  std::string_view key, ui::Color color) {
  std::optional<HistoryChart> chart;
  if (d.State == wsl::State::Running) {
    if (const ResourceRing* ring = app.History.find(identity(d))) chart = chartOf(*ring, series);
  }
  ui::Element box = ui.box(key).fillWidth().height(kHistoryChartHeight).noShrink();
  if (!chart) return;
  const std::string summary = historySummary(app, series, *chart);
  box.tooltip(summary).label(summary);
  std::vector<ui::Vec2> points;
  points.reserve(chart->X.size());
  for (std::size_t i = 0; i < chart->X.size(); ++i)
    points.push_back({chart->X[i], 1 - chart->Y[i]});
  box.children([&] { ui.line("line", points, 1.5f, color).fillWidth().fillHeight(); });
}

}  // namespace quill::app
