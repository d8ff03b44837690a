// The workspace of the selected distribution: its header with the lifecycle
// and launch buttons and the popover menu of further operations, the tabs,
// and the overview (resource meters, environment facts, matching custom
// actions, the system-information toggle).
#include <algorithm>
#include <array>
#include <string>

#include "actions/action.h"
#include "app/pages/configuration/config_view.h"
#include "app/pages/details/details_view.h"
#include "app/pages/distros/distros_view.h"
#include "app/window/parts.h"
#include "core/format.h"
#include "core/strings.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

// Tints a meter by its used fraction: above 0.85 danger, above 0.7 warning, otherwise accent. For
// example, 0.9 gives Danger and 0.75 gives Warning, while exactly 0.7 stays Accent because both
// tests are strict.
ui::Color meterColor(const theme::designTokens& p, double ratio) {
  if (ratio > 0.85) return p.Danger;
  if (ratio > 0.7) return p.Warning;
  return p.Accent;
}

// The lifecycle button of `op` on `d`: while an operation runs on `d` every
// lifecycle button is disabled, and the one that runs shows the activity
// icon with the running text as its tooltip, until the result arrives.
ui::Element lifecycleButton(App& app, ui::Ui& ui, const wsl::Distro& d, LifecycleOp op,
                            bool enabled) {
  struct Look {
    std::string_view label, busy, icon, key;
    ui::ButtonKind kind;
  };
  // Maps `op` to its translation keys, icon, widget key and button kind. Any op other than Stop or
  // Restart takes the Start look.
  const Look look = [&] {
    switch (op) {
      case LifecycleOp::Stop:
        return Look{"distro.stop", "distro.stopping", "stop", "workspace-stop", ui::secondary};
      case LifecycleOp::Restart:
        return Look{"distro.restart", "distro.restarting", "refresh", "workspace-restart",
                    ui::ghost};
      default:
        return Look{"distro.start", "distro.starting", "play", "workspace-start", ui::secondary};
    }
  }();
  // `running` is whatever operation is in progress on `d`. `busy` is true only when that operation
  // is this button's own, so while Stop runs, Restart keeps its own icon but is disabled.
  const std::optional<LifecycleOp> running = app.lifecycleInProgress(d);
  const bool busy = running == op;
  const std::string label = app.t(look.label);
  const std::string busyText = app.t(look.busy);
  // The accessible name is the visible label, or the running text while busy, followed by the
  // distribution's name. This keeps the same button on different distributions distinguishable.
  const std::string accessible = (busy ? busyText : label) + " " + d.Name;
  // The tooltip is a view into `busyText`, which outlives this call. It stays empty unless this
  // button's operation is the one running.
  return ui::actionButton(ui, label, busy ? "load" : look.icon, look.kind,
                          {.key = look.key,
                           .disabled = !enabled || running.has_value(),
                           .accessible = accessible,
                           .tooltip = busy ? std::string_view(busyText) : std::string_view()});
}

// Terminal, start or stop, restart, explorer, IDE, and the menu of the
// further operations. Start and Stop share one slot and Restart stays
// (disabled while stopped), so no button moves under the pointer when the
// state changes.
void actionRow(App& app, ui::Ui& ui, const wsl::Distro& d) {
  ui.row("workspace-actions").fillWidth().gap(6).wrap().alignItems(ui::Align::Center).children([&] {
    const std::string terminal = app.t("distro.terminal");
    ui::actionButton(ui, terminal, "terminal", ui::primary,
                     {.key = "workspace-terminal", .accessible = terminal + " " + d.Name})
        .onClick([&] { app.Launch(LaunchKind::Terminal, d, ""); });
    // Decides which of Stop or Start fills the shared power slot.
    const bool running = d.State == wsl::State::Running;
    // One width for both words, so the buttons after it keep their place.
    ui.box("workspace-power").minWidth(78).children([&] {
      if (running) {
        // Stop goes through AskLifecycle, while Start below calls runLifecycle directly.
        lifecycleButton(app, ui, d, LifecycleOp::Stop, true).fillWidth().onClick([&] {
          app.AskLifecycle(LifecycleOp::Stop, d);
        });
      } else {
        // Start is enabled only in the Stopped state, so a distribution in transition or in an
        // unknown state shows a disabled Start.
        lifecycleButton(app, ui, d, LifecycleOp::Start, d.State == wsl::State::Stopped)
            .fillWidth()
            .onClick([&] { app.runLifecycle(LifecycleOp::Start, d); });
      }
    });
    // Restart is enabled only while running and is asked for through AskLifecycle, like Stop.
    lifecycleButton(app, ui, d, LifecycleOp::Restart, running).onClick([&] {
      app.AskLifecycle(LifecycleOp::Restart, d);
    });
    ui::actionButton(ui, app.t("distro.explorer"), "folder", ui::ghost,
                     {.key = "workspace-explorer"})
        .onClick([&] { app.Launch(LaunchKind::Explorer, d, ""); });
    ui::actionButton(ui, app.t("distro.ide"), "code", ui::ghost, {.key = "workspace-ide"})
        .onClick([&] { app.Launch(LaunchKind::IDE, d, ""); });
    const std::string more = app.t("distro.more");
    ui::Element moreButton = ui::iconButton(
        ui, more, "more",
        {.key = "workspace-more", .accessible = more + " " + d.Name, .tooltip = more});
    // A click opens the popover anchored to this button. The popover element tests true while the
    // menu is open, and its items are rebuilt into it each frame.
    if (moreButton.clicked()) ui.openPopover(moreButton);
    if (ui::Element menu = ui.popover(moreButton, ui::Placement::BelowEnd)) {
      menu.children([&] { populateDistroMenu(app, ui, d); });
    }
  });
}

void header(App& app, ui::Ui& ui, bool narrow, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  ui.column("workspace-header")
      .fillWidth()
      .noShrink()
      .padding(ui::Edges{16, 20, 12, 20})
      .gap(12)
      .children([&] {
        // Only the narrow layout has a back button. Clearing DetailsPage.Open makes viewDistros
        // show the directory full page again.
        if (narrow) {
          ui::actionButton(ui, app.t("detail.back"), "arrow-left", ui::ghost,
                           {.key = "workspace-back"})
              .alignSelf(ui::Align::Start)
              .onClick([&] { app.DetailsPage.Open = false; });
        }
        ui.row("workspace-title").fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
          // The name grows and may shrink to zero width; the tooltip carries the full name when it
          // is cut.
          ui.text(d.Name, oneLine(15, 600, p.Text)).grow().minWidth(0).tooltip(d.Name);
          ui::statusPill(ui, wsl::stateName(d.State), stateLabel(app, d.State));
          // The header sits on the canvas, where the panel-derived Line1
          // would leave the badge without a visible fill in light themes.
          if (d.Version > 0) ui::badge(ui, format("WSL %d", d.Version), p.Text2, p.Line2);
          if (d.Default) ui::badge(ui, app.t("distro.default"), p.Accent, p.AccentSoft);
        });
        actionRow(app, ui, d);
      });
}

void tabBar(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui.row("workspace-tabbar")
      .fillWidth()
      .noShrink()
      .padding(ui::Edges{0, 20, 10, 20})
      .border(1, p.Line1, ui::SideBottom)
      .children([&] {
        // The labels' order must match DetailTab's values, because the tab index is cast to int
        // and back.
        const std::array<std::string, 3> labels = {
            app.t("detail.overview"), app.t("detail.configuration"), app.t("detail.management")};
        int tab = static_cast<int>(app.DetailsPage.Tab);
        // The tab is written back only when the control reports a change.
        if (ui::tabsChanged(ui, "workspace-tabs", tab, {}, labels))
          app.DetailsPage.Tab = static_cast<DetailTab>(tab);
      });
}

void saveFooter(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  // Saving is allowed only when the configuration is loaded, no write is busy, there is no error,
  // and the loaded configuration's identity is this distribution's. A configuration loaded for
  // another distribution can't be saved from here.
  const bool enabled = app.ConfigPage.Loaded && !app.ConfigPage.Busy &&
                       app.ConfigPage.Err.empty() && app.ConfigPage.Identity == identity(d);
  ui.row("workspace-footer")
      .fillWidth()
      .noShrink()
      .padding(10, 20)
      .justify(ui::Justify::End)
      .background(p.Sidebar)
      .border(1, p.Line1, ui::SideTop)
      .children([&] {
        ui::actionButton(ui, app.t("settings.saveConf"), "check", ui::primary,
                         {.key = "workspace-save-conf", .disabled = !enabled})
            .onClick([&] { app.WriteConf(); });
      });
}

// A meter's "used / total" value split for the strip: the used amount large,
// "/ total" small beside it. Other values are compacted and have no total.
std::string usedPart(std::string_view value) {
  // Splits at the first " / ". For example, "2.1 GiB / 7.8 GiB" gives "2.1 GiB", which
  // compactCardMetric returns unchanged since it has no separator left.
  const size_t sep = value.find(" / ");
  if (sep == std::string_view::npos) return compactCardMetric(value);
  return compactCardMetric(value.substr(0, sep));
}

// "2.1 GiB / 7.8 GiB" becomes "/ 7.8 GiB"; `sep + 3` skips the separator itself. Without a
// separator the total is empty and the column shows none.
std::string totalPart(std::string_view value) {
  const size_t sep = value.find(" / ");
  if (sep == std::string_view::npos) return {};
  return "/ " + std::string(core::trimSpace(value.substr(sep + 3)));
}

void metricStrip(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  const ResourceMetrics metrics = app.resourceMetrics(d);
  struct Column {
    std::string label, value, hint;
    bool bar = false;
    double ratio = 0;
    std::string total;  // "/ 7.8 GiB", beside the value
    std::optional<HistorySeries> history;
  };
  // The load value is split into words and the first is shown large. For example, "0.52 0.40 0.31"
  // shows "0.52", an empty value shows an em dash, and the hint keeps the whole text.
  const std::vector<std::string_view> loadWords = core::fields(metrics.Load.Value);
  const std::string loadFirst =
      loadWords.empty() ? std::string("—") : std::string(loadWords.front());
  // Four columns: memory, disk, load and WSL version. Only memory and disk can carry a bar and a
  // total. The WSL column leaves `history` unset, so it draws no chart.
  const std::array<Column, 4> columns = {{
      {app.t("resource.memory"), usedPart(metrics.Memory.Value), app.t("resource.vmMemory"),
       metrics.Memory.HasBar, metrics.Memory.Ratio, totalPart(metrics.Memory.Value),
       HistorySeries::Memory},
      {app.t("resource.disk"), usedPart(metrics.Disk.Value), app.t("resource.filesystem"),
       metrics.Disk.HasBar, metrics.Disk.Ratio, totalPart(metrics.Disk.Value), HistorySeries::Disk},
      {app.t("resource.load"),
       loadFirst,
       app.t("resource.loadOnly") + " · " + metrics.Load.Value,
       false,
       0,
       {},
       HistorySeries::Load},
      {"WSL", std::to_string(d.Version), "WSL", false, 0},
  }};
  ui.row("workspace-metrics")
      .fillWidth()
      .padding(14, 0)
      .radius(12)
      .background(p.Surface)
      .border(1, p.Line1)
      .children([&] {
        for (size_t i = 0; i < columns.size(); ++i) {
          const Column& c = columns[i];
          // Columns are keyed by index and given zero base width with grow, so they share the
          // strip equally.
          ui::Element col =
              ui.column(std::to_string(i)).grow().width(0).minWidth(0).padding(0, 18).gap(6);
          col.tooltip(c.hint);
          // Every column after the first gets a left rule as a divider.
          if (i > 0) col.border(1, p.Line1, ui::SideLeft);
          col.children([&] {
            ui.text(c.label, oneLine(12, 400, p.Text3));
            ui::TextStyle value = oneLine(20, 600, p.Text);
            value.family = ui::FontFamily::Mono;
            value.tabular = true;
            // The total sits beside the used amount and drops below it when
            // the column is too narrow for both.
            ui.row("value").fillWidth().gap(6).wrap().alignItems(ui::Align::End).children([&] {
              ui.text(c.value, value).minWidth(0);
              if (!c.total.empty()) {
                ui::TextStyle total = oneLine(12, 500, p.Text3);
                total.family = ui::FontFamily::Mono;
                total.tabular = true;
                ui.text(c.total, total).padding(ui::Edges{0, 0, 3, 0});
              }
            });
            // A column without a bar gets a small spacer in its place.
            if (c.bar) {
              ui::kiteMeter(ui, "workspace-meter-" + std::to_string(i), c.ratio,
                            meterColor(p, c.ratio));
            } else {
              ui.spacer(1, 4);
            }
            if (c.history) {
              // The chart uses the meter's tint when there is a bar, and the accent otherwise.
              historyChart(app, ui, d, *c.history, "workspace-history-" + std::to_string(i),
                           c.bar ? meterColor(p, c.ratio) : p.Accent);
            }
          });
        }
      });
}

// How long a copy button shows that it copied, on the frame clock.
constexpr ui::Tween kCopiedFeedback{.duration = 1.6, .easing = ui::easeLinear};

// The copy button of one environment value: the value goes to the
// clipboard, and the button turns into a check labelled as copied for a
// moment. The moment is kept on `row` (the fact's row), which exists before
// the button is built.
void copyButton(App& app, ui::Ui& ui, const ui::Element& row, std::string_view label,
                std::string_view value) {
  // The feedback lives in a tween on the fact row's id. It is read each frame with target 0 and
  // shows as copied while its value is above 0. A click pushes it to 1.
  const bool copied = ui.tween(row.id(), "copied", 0, kCopiedFeedback) > 0;
  const std::string text = app.t(copied ? "common.copied" : "common.copy");
  const std::string accessible = text + " " + std::string(label);
  ui::Element b = ui::iconButton(ui, text, copied ? "check" : "copy",
                                 {.key = "copy", .accessible = accessible, .tooltip = text});
  // Keeps the button from being squeezed by a long value beside it.
  b.noShrink();
  if (b.clicked()) {
    // Copies the value, starts the feedback, and asks for a new frame so the check shows at once.
    ui.setClipboardText(value);
    ui.tween(row.id(), "copied", 1, kCopiedFeedback, true);
    ui.invalidate();
  }
}

void environment(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  ui.column("workspace-environment").fillWidth().gap(8).children([&] {
    ui.text(app.t("detail.environment"), textStyle(13, 600, p.Text2));
    auto fact = [&](std::string_view key, std::string_view label, std::string_view value) {
      // Facts with an empty value get no row, so an unknown IP leaves no line.
      if (value.empty()) return;
      ui::Element row = ui.row(key).fillWidth().padding(4, 0).gap(12);
      row.alignItems(ui::Align::Center).border(1, p.Line1, ui::SideBottom);
      row.children([&] {
        ui.text(label, oneLine(12, 400, p.Text3)).width(100).noShrink();
        ui::TextStyle st = paragraph(12, p.Text2, 1.35f);
        st.family = ui::FontFamily::Mono;
        ui.text(value, st).grow().minWidth(0);
        // The row is passed in so that each fact keeps its own copied state.
        copyButton(app, ui, row, label, value);
      });
    };
    fact("env-path", app.t("detail.path"), d.Path);
    fact("env-guid", "GUID", d.ID);
    fact("env-ip", "IP", app.DetailsPage.Info.Fetch.LocalIP);
  });
}

void matchingActions(App& app, ui::Ui& ui, const wsl::Distro& d) {
  // Without an actions library there is nothing to match.
  if (!app.Actions) return;
  // Copies: a click below may change the library; the answers are cached
  // until the library or the list changes.
  const std::vector<actions::Action> library = app.actionLibrary();
  const std::vector<bool> matches = app.actionMatchesFor(d);
  // Running an action belongs to the action pages; until they register
  // their handler the buttons show but cannot be pressed.
  const bool runnable = app.pages.Confirmations.contains(ConfirmKind::Action);
  // Nothing is drawn when no action matches this distribution.
  if (std::find(matches.begin(), matches.end(), true) == matches.end()) return;
  ui.row("workspace-matching-actions").fillWidth().gap(6).wrap().children([&] {
    for (size_t i = 0; i < library.size(); ++i) {
      const actions::Action& a = library[i];
      // `matches[i]` is the answer for `library[i]`.
      if (!matches[i]) continue;
      // Each button is keyed by the action's ID and disabled while no Action handler is
      // registered.
      ui::actionButton(ui, a.Name, "play", ui::secondary, {.key = a.ID, .disabled = !runnable})
          .onClick([&] {
            Confirm c{.Kind = ConfirmKind::Action, .Distro = d, .Input = a.ID};
            // An action marked Confirm is handed to app.Confirm to be asked about. Otherwise the
            // registered handler runs at once with the same record.
            if (a.Confirm) {
              app.Confirm = std::move(c);
            } else if (auto it = app.pages.Confirmations.find(ConfirmKind::Action);
                       it != app.pages.Confirmations.end()) {
              it->second(app, c);
            }
            ui.invalidate();
          });
    }
  });
}

}  // namespace

// Shortens a "used / total" text for a card. An empty or em-dash text gives an em dash. With a
// unitless used part it borrows the total's last word: "2.1 / 7.8 GiB" gives "2.1 GiB". With units
// on both sides, a text over 11 characters keeps only the used part: "2.1 GiB / 7.8 GiB" gives
// "2.1 GiB". A short text such as "1 / 2" is returned as is.
std::string compactCardMetric(std::string_view text) {
  const std::string_view t = core::trimSpace(text);
  if (t.empty() || t == "—") return "—";
  const size_t sep = t.find(" / ");
  if (sep == std::string_view::npos) return std::string(t);
  const std::string_view used = core::trimSpace(t.substr(0, sep));
  const std::vector<std::string_view> total = core::fields(t.substr(sep + 3));
  // A used part containing a unit letter, a percent sign or a space is not given the total's unit.
  if (total.size() > 1 && used.find_first_of("GMKTiB% ") == std::string_view::npos) {
    return std::string(used) + " " + std::string(total.back());
  }
  if (t.size() > 11 && !used.empty()) return std::string(used);
  return std::string(t);
}

void populateDistroMenu(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const bool running = d.State == wsl::State::Running;
  // The details are the overview's facts and the system information: the
  // item shows them whatever tab or page was showing.
  if (ui::menuItem(ui, app.t("distro.details"), {.icon = "info", .key = "menu-details"})) {
    // Selects the distribution and opens the details workspace on the Overview tab with the system
    // information expanded, from any page.
    app.Select(d.Name);
    app.Nav.Page = Page::Distros;
    app.DetailsPage.Open = true;
    app.DetailsPage.Tab = DetailTab::Overview;
    app.DetailsPage.SystemInfoOpen = true;
  }
  if (ui::menuItem(ui, app.t("distro.explorer"), {.icon = "folder", .key = "menu-explorer"})) {
    app.Launch(LaunchKind::Explorer, d, "");
  }
  if (ui::menuItem(ui, app.t("distro.ide"), {.icon = "code", .key = "menu-ide"}))
    app.Launch(LaunchKind::IDE, d, "");
  ui::menuSeparator(ui);
  // A running distribution offers Stop and Restart. Start is offered in every other state,
  // including transition.
  if (running) {
    if (ui::menuItem(ui, app.t("distro.stop"), {.icon = "stop", .key = "menu-stop"}))
      app.AskLifecycle(LifecycleOp::Stop, d);
    if (ui::menuItem(ui, app.t("distro.restart"), {.icon = "refresh", .key = "menu-restart"})) {
      app.AskLifecycle(LifecycleOp::Restart, d);
    }
  } else if (ui::menuItem(ui, app.t("distro.start"), {.icon = "play", .key = "menu-start"})) {
    app.runLifecycle(LifecycleOp::Start, d);
  }
  // The default distribution is the default already.
  if (!d.Default &&
      ui::menuItem(ui, app.t("distro.setDefault"), {.icon = "star", .key = "menu-default"})) {
    // Setting the default runs directly, without a confirmation.
    app.runLifecycle(LifecycleOp::Default, d);
  }
  if (ui::menuItem(ui, app.t("backup.export"), {.icon = "backup", .key = "menu-export"})) {
    // Export and Clone both select the distribution and switch to the backup page on the matching
    // tab.
    app.Select(d.Name);
    app.BackupPage.Tab = BackupTab::Export;
    app.Nav.Page = Page::Backup;
  }
  if (ui::menuItem(ui, app.t("backup.clone"), {.icon = "distros", .key = "menu-clone"})) {
    app.Select(d.Name);
    app.BackupPage.Tab = BackupTab::Clone;
    app.Nav.Page = Page::Backup;
  }
  ui::menuSeparator(ui);
  if (ui::menuItem(ui, app.t("distro.unregister"),
                   {.icon = "trash", .destructive = true, .key = "menu-unregister"})) {
    // Unregister is marked destructive and goes through AskLifecycle.
    app.AskLifecycle(LifecycleOp::Unregister, d);
  }
}

void viewWorkspaceOverview(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  metricStrip(app, ui, d);
  ui.text(app.t("resource.explanation"), paragraph(12, p.Text3, 1.4f));
  environment(app, ui, d);
  matchingActions(app, ui, d);
  // The chevron points down while the system information is open; each click toggles it.
  ui::actionButton(ui, app.t("detail.systemInfo"),
                   app.DetailsPage.SystemInfoOpen ? "chevron-down" : "chevron", ui::ghost,
                   {.key = "workspace-system-info"})
      .alignSelf(ui::Align::Start)
      .onClick([&] { app.DetailsPage.SystemInfoOpen = !app.DetailsPage.SystemInfoOpen; });
  if (app.DetailsPage.SystemInfoOpen)
    viewSystemInfoPanel(app, ui, d, ui.viewport().x >= kWideSystemInfo);
  ui::notice(ui, app.DetailsPage.Err, ui::NoticeKind::Failure, "detail-error");
}

void viewDistroWorkspace(App& app, ui::Ui& ui, bool narrow, const wsl::Distro& d) {
  // Keying the column by the distribution's identity gives each distribution its own element ids
  // under it.
  ui.column("workspace-" + identity(d)).fillWidth().grow().minHeight(0).children([&] {
    header(app, ui, narrow, d);
    tabBar(app, ui);
    ui.scrollArea("workspace-body").grow().fillWidth().minHeight(0).children([&] {
      ui.column("workspace-content").fillWidth().padding(18, 20).gap(16).children([&] {
        // The list and resource notices show at the top of the workspace body. The directory shows
        // them itself only in its full-page layout.
        ui::notice(ui, app.ListErr, ui::NoticeKind::Failure, "list-error");
        ui::notice(ui, app.ResourceNote, ui::NoticeKind::Failure, "resource-note");
        switch (app.DetailsPage.Tab) {
          case DetailTab::Overview: viewWorkspaceOverview(app, ui, d); break;
          case DetailTab::Configuration: viewConfigurationTab(app, ui, d); break;
          case DetailTab::Management: viewManagementTab(app, ui, d); break;
        }
      });
    });
    // The save footer sits outside the scroll area, so it stays visible, and only on the
    // Configuration tab.
    if (app.DetailsPage.Tab == DetailTab::Configuration) saveFooter(app, ui, d);
  });
}

}  // namespace quill::app
