// The workspace of the selected distribution (header, tabs, overview), its
// management tab and the system-information panel.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/core/resource_history.h"
#include "app/window/parts.h"
#include "wsl/distro.h"

namespace quill::app {

void viewDistroWorkspace(App& app, ui::Ui& ui, bool narrow, const wsl::Distro& d);
void viewWorkspaceOverview(App& app, ui::Ui& ui, const wsl::Distro& d);
// Fills an open popover menu with the operations on `d`.
void populateDistroMenu(App& app, ui::Ui& ui, const wsl::Distro& d);
// "1.2 / 7.6 GiB" -> "1.2 GiB"; "" and "—" -> "—".
std::string compactCardMetric(std::string_view text);

// The height of the chart under each overview meter, dp.
inline constexpr float kHistoryChartHeight = 26;
// The last 30 minutes of `series` of `d` as a line chart keyed `key`, its
// tooltip (and accessible name) the least, greatest and current value; an
// empty box of the same height while there is no chart to draw.
void historyChart(App& app, ui::Ui& ui, const wsl::Distro& d, HistorySeries series,
                  std::string_view key, ui::Color color);
// "Min … · max … · now …" for `c`.
std::string historySummary(const App& app, HistorySeries series, const HistoryChart& c);

// The management tab: the operations the installed WSL offers, the form of
// the chosen one (confirmed before it runs) and the danger zone.
void viewManagementTab(App& app, ui::Ui& ui, const wsl::Distro& d);
// The fastfetch-style system-information card; `wide` puts logo and facts
// side by side without wrapping.
void viewSystemInfoPanel(App& app, ui::Ui& ui, const wsl::Distro& d, bool wide);

}  // namespace quill::app
