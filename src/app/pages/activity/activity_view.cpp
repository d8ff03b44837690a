// The activity page: every task of the session, newest first, from the
// frame's snapshot of the task manager. Cancelling a task always goes through a
// "taskcancel" confirmation.
#include <algorithm>
#include <chrono>
#include <string>

#include "app/pages/activity/activity_view.h"
#include "app/pages/distros/distros_view.h"
#include "core/format.h"
#include "core/timestamps.h"
#include "core/units.h"
#include "tasks/task.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

// Colour pair for a state pill: fg tints the dot and the label, bg fills the pill behind them.
struct PillColors {
  ui::Color fg, bg;
};

// Any state not listed here falls back to the muted Text3 on SubtleFill pair.
PillColors taskPill(const theme::designTokens& p, tasks::State s) {
  switch (s) {
    case tasks::State::Pending: return {p.Warning, p.WarningSoft};
    case tasks::State::Running: return {p.Accent, p.AccentSoft};
    case tasks::State::Succeeded: return {p.Success, p.SuccessSoft};
    case tasks::State::Failed: return {p.Danger, p.DangerSoft};
    default: return {p.Text3, p.SubtleFill};
  }
}

// "14:02:11" in local time; empty for a zero stamp.
std::string clockText(tasks::TimePoint at) {
  // A default-constructed TimePoint means the stamp was never set, so it yields no text and
  // timesText leaves that part out.
  if (at == tasks::TimePoint{}) return {};
  return core::formatLocalTime(std::chrono::system_clock::to_time_t(at), "%H:%M:%S");
}

// When the task was submitted and, once over, when it ended.
std::string timesText(const App& app, const tasks::Task& t) {
  // Both parts are joined with " · " only when both exist; a task with neither stamp gives an
  // empty string, and activityEntry then draws no times line.
  std::string text;
  if (std::string started = clockText(t.Started); !started.empty())
    text = app.t("task.startedAt", started);
  if (std::string finished = clockText(t.Finished); !finished.empty()) {
    if (!text.empty()) text += " · ";
    text += app.t("task.finishedAt", finished);
  }
  return text;
}

void activityEntry(App& app, ui::Ui& ui, const tasks::Task& t) {
  const theme::designTokens& p = design(ui);
  ui.column(t.ID).fillWidth().padding(12, 16).gap(6).children([&] {
    ui.row().fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
      // grow and minWidth(0) let the one-line title shrink beside the pill; the tooltip still
      // carries the full title.
      ui.text(t.Title, oneLine(13, 500, p.Text)).grow().minWidth(0).tooltip(t.Title);
      const PillColors c = taskPill(p, t.State);
      // Radius 999 rounds both ends at any height, and noShrink keeps the pill whole while the
      // title gives way.
      ui.row()
          .gap(5)
          .padding(2, 8)
          .radius(999)
          .noShrink()
          .alignItems(ui::Align::Center)
          .background(c.bg)
          .children([&] {
            ui.box().size(6, 6).radius(3).background(c.fg);
            ui.text(stateText(app, t.State), textStyle(12, 500, c.fg));
          });
      // The button appears only for tasks that carry a Cancel; a click raises the confirmation
      // instead of cancelling at once.
      if (t.Cancel) {
        const std::string cancel = app.t("task.cancel");
        ui::actionButton(ui, cancel, "close", ui::ghost,
                         {.key = "cancel", .accessible = cancel + " " + t.Title})
            .height(26)
            .onClick([&] { askTaskCancel(app, ui, t.ID); });
      }
    });
    if (!t.Stage.empty()) ui.text(t.Stage, paragraph(12, p.Text3, 1.35f));
    if (const std::string times = timesText(app, t); !times.empty()) {
      ui::TextStyle st = textStyle(12, 400, p.Text3);
      st.tabular = true;
      ui.text(times, st);
    }
    // Byte progress shows only for mirror installs that have received bytes; the meter also needs
    // a known total, e.g. 25 MB of 100 MB gives a fraction of 0.25.
    if (t.Kind == "mirror-install" && t.BytesDone > 0) {
      if (t.BytesTotal > 0) {
        ui::kiteMeter(ui, "task-download-" + t.ID,
                      static_cast<double>(t.BytesDone) / static_cast<double>(t.BytesTotal),
                      p.Accent);
      }
      const auto done = static_cast<uint64_t>(std::max<int64_t>(t.BytesDone, 0));
      // With a known total the text pairs done and total sizes; otherwise it shows the bytes done
      // alone.
      std::string text =
          app.t("mirror.downloadBytes") + " · " +
          (t.BytesTotal > 0 ? core::formatSizePair(done, static_cast<uint64_t>(t.BytesTotal))
                            : core::formatSize(done));
      ui::TextStyle st = textStyle(12, 400, p.Text3);
      st.tabular = true;
      ui.text(text, st);
    }
    ui::notice(ui, t.Err, ui::NoticeKind::Failure, "error");
  });
}

}  // namespace

void askTaskCancel(App& app, ui::Ui& ui, std::string_view taskId) {
  // Built in place: GCC 12 at -O2 takes the strings of a moved temporary
  // Confirm for uninitialised.
  Confirm& c = app.Confirm.emplace();
  c.Kind = ConfirmKind::TaskCancel;
  c.Input = taskId;
  ui.invalidate();
}

void viewActivity(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui::pageHeader(ui, app.t("nav.activity"), app.t("task.cancelHint"), [&] {
    ui::actionButton(ui, app.t("task.clear"), "check", ui::secondary, {.key = "activity-clear"})
        .onClick([&] {
          // Tasks may be absent, so the clear is skipped then; the redraw is requested either way.
          if (app.Tasks) app.Tasks->ClearFinished();
          ui.invalidate();
        });
  });
  // The list is kept in submission order, so walking it backwards below puts the newest task
  // first.
  const std::vector<tasks::Task>& snapshot = app.TaskList;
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
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      // The separator goes between entries only, never above the first one drawn.
      if (it != snapshot.rbegin()) ui::insetSeparator(ui);
      activityEntry(app, ui, *it);
    }
  });
}

}  // namespace quill::app
