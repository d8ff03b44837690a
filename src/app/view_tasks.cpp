// The status bar along the bottom of the window and the activity page: both
// read a fresh snapshot of the task manager every time they are drawn.
// Cancelling a task always goes through a "taskcancel" confirmation.
#include <string>

#include "app/view_parts.h"
#include "core/format.h"
#include "core/strings.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

// The resting background of the hoverable status-bar buttons when the pointer is not over them.
constexpr ui::Color kTransparent{0, 0, 0, 0};
// 2^20 bytes; the download counters are divided by this to give the MiB figures.
constexpr double kMiB = 1048576.0;

struct PillColors {
  ui::Color fg, bg;
};

// Maps a task state to the pill's foreground and soft background. Any state other than the four
// listed gets the neutral Text3 on SubtleFill.
PillColors taskPill(const theme::designTokens& p, tasks::State s) {
  switch (s) {
    case tasks::State::Pending: return {p.Warning, p.WarningSoft};
    case tasks::State::Running: return {p.Accent, p.AccentSoft};
    case tasks::State::Succeeded: return {p.Success, p.SuccessSoft};
    case tasks::State::Failed: return {p.Danger, p.DangerSoft};
    default: return {p.Text3, p.SubtleFill};
  }
}

// A 1 x 11 vertical rule between status-bar segments. noShrink keeps it from collapsing when the
// bar is crowded.
void divider(ui::Ui& ui, ui::Color c) { ui.box().size(1, 11).noShrink().background(c); }

// Does not cancel anything itself. It replaces any pending confirmation with a TaskCancel one that
// carries the task's ID in Input, then asks for a redraw so the dialog appears.
void askCancel(App& app, ui::Ui& ui, const tasks::Task& t) {
  Confirm c;
  c.Kind = confirmkind::TaskCancel;
  c.Input = t.ID;
  app.Confirm = std::move(c);
  ui.invalidate();
}

// Title and state, then stage and error only when they are non-empty. For example, a task with
// stage "compressing" and no error reads "Title · state · compressing".
std::string describe(const App& app, const tasks::Task& t) {
  std::string s = t.Title + " · " + stateText(app, t.State);
  if (!t.Stage.empty()) s += " · " + t.Stage;
  if (!t.Err.empty()) s += " · " + t.Err;
  return s;
}

// active and failed are the counts viewTasks computed from its snapshot. The accessible label and
// the visible text show the same numbers with different spacing.
void tasksButton(App& app, ui::Ui& ui, int active, int failed) {
  const theme::designTokens& p = design(ui);
  const std::string word = app.t("status.tasks");
  ui::Element el = ui.row("status-tasks").height(22).padding(0, 8).gap(5).radius(4).noShrink();
  el.alignItems(ui::Align::Center).interactive().label(word + format("  %d / %d", active, failed));
  const bool hovered = el.hovered();
  el.background(ui::hoverColor(ui, el, "btn-bg", hovered, hovered ? p.HoverSidebar : kTransparent));
  const ui::Color fg = hovered ? p.Text : p.Text3;
  el.children([&] {
    ui.icon("load", 12, fg);
    ui::TextStyle st = textStyle(12, 400, fg);
    st.tabular = true;
    ui.text(word + format(" %d / %d", active, failed), st);
  });
  // Closing the settings window first keeps it from covering the activity page the click switches
  // to.
  if (el.clicked()) {
    app.SettingsOpen = false;
    app.Page = "activity";
    ui.invalidate();
  }
}

void activityEntry(App& app, ui::Ui& ui, const tasks::Task& t) {
  const theme::designTokens& p = design(ui);
  // Keyed by the task ID, so each entry stays distinct from the others.
  ui.column(t.ID).fillWidth().padding(12, 16).gap(6).children([&] {
    ui.row().fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
      ui.text(t.Title, oneLine(13, 500, p.Text)).grow().minWidth(0).tooltip(t.Title);
      const PillColors c = taskPill(p, t.State);
      ui.row().gap(5).padding(2, 8).radius(999).noShrink().alignItems(ui::Align::Center).background(c.bg)
          .children([&] {
            ui.box().size(6, 6).radius(3).background(c.fg);
            ui.text(stateText(app, t.State), textStyle(12, 500, c.fg));
          });
      // Only tasks that carry a Cancel hook get the button, and it only raises the confirmation.
      if (t.Cancel) {
        const std::string cancel = app.t("task.cancel");
        ui::actionButton(ui, cancel, "close", ui::ghost, {.key = "cancel", .accessible = cancel + " " + t.Title})
            .height(26)
            .onClick([&] { askCancel(app, ui, t); });
      }
    });
    if (!t.Stage.empty()) ui.text(t.Stage, paragraph(12, p.Text3, 1.35f));
    // Download figures appear only for mirror installs that have received bytes. The meter needs a
    // known total, but the text works without one. For example, 52428800 of 104857600 bytes gives
    // a half-full meter and "… · 50.0 MiB / 100.0 MiB".
    if (t.Kind == "mirror-install" && t.BytesDone > 0) {
      if (t.BytesTotal > 0) {
        ui::kiteMeter(ui, "task-download-" + t.ID,
                      static_cast<double>(t.BytesDone) / static_cast<double>(t.BytesTotal), p.Accent);
      }
      std::string text = app.t("mirror.downloadBytes") + format(" · %.1f MiB", static_cast<double>(t.BytesDone) / kMiB);
      if (t.BytesTotal > 0) text += format(" / %.1f MiB", static_cast<double>(t.BytesTotal) / kMiB);
      ui::TextStyle st = textStyle(12, 400, p.Text3);
      st.tabular = true;
      ui.text(text, st);
    }
    ui::notice(ui, t.Err, true, "error");
  });
}

}  // namespace

// Each trimmed line is split at its first ASCII or full-width colon. The lower-cased key must
// contain "wsl" but not "wslg". So "WSL version: 1.2.3" yields "1.2.3", while "WSLg version: 1.0"
// is skipped.
std::string wslVersionOf(std::string_view versionText) {
  for (std::string_view line : core::split(versionText, "\n")) {
    line = core::trimSpace(line);
    size_t colon = line.find(':');
    size_t wide = line.find("：");
    // npos is the largest size_t, so min picks whichever separator is present, or the earlier one
    // when both are, and stays npos only when neither is.
    size_t at = std::min(colon, wide);
    if (at == std::string_view::npos) continue;
    // The full-width colon takes several bytes in UTF-8, so the value starts past its whole
    // encoded size, not one byte on.
    const size_t sepLen = at == colon ? 1 : std::string_view("：").size();
    const std::string key = core::toLowerAscii(core::trimSpace(line.substr(0, at)));
    const std::string_view value = core::trimSpace(line.substr(at + sepLen));
    // A key with an empty value is passed over, so a heading-like line does not end the search.
    if (value.empty()) continue;
    if (key.find("wsl") != std::string::npos && key.find("wslg") == std::string::npos) {
      return std::string(value);
    }
  }
  return {};
}

void viewTasks(App& app, ui::Ui& ui) {
  // Without a task manager, the status bar is not drawn at all.
  if (!app.Tasks) return;
  const theme::designTokens& p = design(ui);
  // A local copy, so the counts and the pointers taken into it below stay consistent for the whole
  // draw.
  const std::vector<tasks::Task> snapshot = app.Tasks->Snapshot();
  int active = 0, failed = 0;
  const tasks::Task* oldestActive = nullptr;
  for (const tasks::Task& t : snapshot) {
    if (tasks::active(t.State)) {
      ++active;
      // The first active task in snapshot order is the one the status-bar cancel button targets.
      if (!oldestActive) oldestActive = &t;
    }
    if (t.State == tasks::State::Failed) ++failed;
  }
  int running = 0;
  const wsl::Distro* defaultDistro = nullptr;
  for (const wsl::Distro& d : app.Distros) {
    if (d.State == wsl::State::Running) ++running;
    // If several distributions are flagged Default, the last one in Distros is shown.
    if (d.Default) defaultDistro = &d;
  }

  // Later checks override earlier ones: a list error beats demo mode, which beats loading;
  // otherwise the bar reads ready with a success dot.
  ui::Color dot = p.Success;
  std::string status = app.t("status.ready");
  if (app.Loading) {
    dot = p.Accent;
    status = app.t("status.loading");
  }
  if (app.Demo) {
    dot = p.Accent;
    status = app.t("status.demo");
  }
  if (!app.ListErr.empty()) {
    dot = p.Danger;
    status = app.t("status.wslMissing");
  }
  // A parsed version replaces the status text entirely, even an error text, though the dot keeps
  // its colour. Demo mode never shows a version.
  const std::string version = app.Demo ? std::string() : wslVersionOf(app.DetailInfo.WSLVersion);
  const bool narrow = isNarrow(ui);
  // Any search, state filter or version filter hides the default-distribution segment, and so does
  // a narrow window.
  const bool filtered = !app.Query.empty() || app.FilterIdx != 0 || app.VersionFilter != 0;

  ui::Element bar = ui.row("status-bar").fillWidth().height(28).noShrink().padding(0, 16).gap(12);
  bar.alignItems(ui::Align::Center).background(p.Sidebar).border(1, p.Line1, ui::SideTop);
  bar.children([&] {
    ui.box().size(7, 7).radius(4).noShrink().background(dot);
    if (!version.empty()) {
      ui::TextStyle st = oneLine(12, 400, p.Text2);
      st.family = ui::FontFamily::Mono;
      ui.text("WSL " + version, st).noShrink();
    } else {
      ui.text(status, oneLine(12, 400, p.Text2)).noShrink().tooltip(status);
    }
    divider(ui, p.Line1);
    ui::TextStyle count = oneLine(12, 400, p.Text3);
    count.tabular = true;
    ui.text(app.t("status.count", static_cast<int>(app.Distros.size()), running), count).noShrink();
    if (defaultDistro && !filtered && !narrow) {
      divider(ui, p.Line1);
      ui.row().gap(6).noShrink().alignItems(ui::Align::Center).children([&] {
        ui.text(app.t("distro.default"), oneLine(12, 400, p.Text4));
        ui.text(defaultDistro->Name, oneLine(12, 500, p.Accent)).maxWidth(160).tooltip(defaultDistro->Name);
      });
    }
    // The bar describes the newest task (the snapshot's last). With no tasks, a spacer takes the
    // growing slot so the tasks button still sits at the right.
    if (!snapshot.empty()) {
      divider(ui, p.Line2);
      const std::string text = describe(app, snapshot.back());
      ui.text(text, oneLine(12, 400, p.Text3)).grow().minWidth(0).tooltip(text);
      // The button targets the first active task, which need not be the task described beside it.
      if (oldestActive) {
        const std::string label = app.t("task.cancel") + " " + oldestActive->Title;
        ui::Element cancel = ui.box("status-cancel").size(20, 20).radius(4).noShrink().centerContent();
        cancel.interactive().label(label).tooltip(label);
        const bool hovered = cancel.hovered();
        cancel.background(ui::hoverColor(ui, cancel, "ib-bg", hovered, hovered ? p.DangerSoft : kTransparent));
        cancel.children([&] { ui.icon("close", 12, hovered ? p.Danger : p.Text3); });
        if (cancel.clicked()) askCancel(app, ui, *oldestActive);
      }
    } else {
      ui.flexSpacer();
    }
    tasksButton(app, ui, active, failed);
    // Narrow windows get a short fixed hint instead of the translated shortcut text.
    ui.text(narrow ? std::string("F5 · Ctrl+,") : app.t("status.shortcuts"), oneLine(12, 400, p.Text3)).noShrink();
  });
}

void viewActivity(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui::pageHeader(ui, app.t("nav.activity"), app.t("task.cancelHint"), [&] {
    ui::actionButton(ui, app.t("task.clear"), "check", ui::secondary, {.key = "activity-clear"}).onClick([&] {
      if (app.Tasks) app.Tasks->ClearFinished();
      ui.invalidate();
    });
  });
  // A missing task manager is shown the same as an empty task list.
  const std::vector<tasks::Task> snapshot = app.Tasks ? app.Tasks->Snapshot() : std::vector<tasks::Task>{};
  if (snapshot.empty()) {
    ui::panel(ui, "activity-empty").children([&] {
      ui.column().fillWidth().padding(28, 16).gap(8).alignItems(ui::Align::Center).children([&] {
        ui.box().size(44, 44).radius(12).background(p.SubtleFill).centerContent().children([&] {
          ui.icon("load", 20, p.Text3);
        });
        ui.text(app.t("task.none"), textStyle(13, 500, p.Text2));
      });
    });
    return;
  }
  ui::settingGroup(ui, "activity-tasks").children([&] {
    // Newest first: the snapshot is walked in reverse, with separators only between entries.
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      if (it != snapshot.rbegin()) ui::insetSeparator(ui);
      activityEntry(app, ui, *it);
    }
  });
}

}  // namespace quill::app
