// The status bar along the bottom of the window: WSL's state or version, the
// distribution count and default, saved configuration waiting for a restart,
// the newest task with a cancel button for
// the oldest running one, and the way to the activity page. It reads a fresh
// snapshot of the task manager every time it is drawn.
#include <string>

#include "app/pages/activity/activity_view.h"
#include "app/pages/distros/distros_view.h"
#include "app/window/parts.h"
#include "core/format.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

constexpr ui::Color kTransparent{0, 0, 0, 0};

void divider(ui::Ui& ui, ui::Color c) { ui.box().size(1, 11).noShrink().background(c); }

std::string describe(const App& app, const tasks::Task& t) {
  std::string s = t.Title + " · " + stateText(app, t.State);
  if (!t.Stage.empty()) s += " · " + t.Stage;
  if (!t.Err.empty()) s += " · " + t.Err;
  return s;
}

// Active and kept tasks: the first never exceeds the second.
void tasksButton(App& app, ui::Ui& ui, int active, int total) {
  const theme::designTokens& p = design(ui);
  const std::string word = app.t("status.tasks");
  ui::Element el = ui.row("status-tasks").height(22).padding(0, 8).gap(5).radius(4).noShrink();
  // It works while the settings window is open: that window is no question
  // to answer, and the click leaves it for the activity page.
  el.alignItems(ui::Align::Center).interactive().passesModals();
  el.label(word + format("  %d / %d", active, total));
  const ui::StateLook look =
      ui::stateLook(el, {.rest = {kTransparent, p.Text3}, .hover = {p.HoverSidebar, p.Text}});
  el.background(ui::hoverColor(ui, el, "btn-bg", look.active, look.tones.bg));
  const ui::Color fg = look.tones.fg;
  el.children([&] {
    ui.icon("load", 12, fg);
    ui::TextStyle st = textStyle(12, 400, fg);
    st.tabular = true;
    ui.text(word + format(" %d / %d", active, total), st);
  });
  if (el.clicked()) {
    app.CloseSettings();
    app.Nav.Page = Page::Activity;
    ui.invalidate();
  }
}

// The state dot, then the WSL version when known (outside the demo) or the
// readiness text; the later rules win.
void readiness(const App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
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
  const std::string version = app.Demo ? std::string() : app.System.Versions.WSL;
  ui.box().size(7, 7).radius(4).noShrink().background(dot);
  if (!version.empty()) {
    ui::TextStyle st = oneLine(12, 400, p.Text2);
    st.family = ui::FontFamily::Mono;
    ui.text("WSL " + version, st).noShrink();
  } else {
    ui.text(status, oneLine(12, 400, p.Text2)).noShrink().tooltip(status);
  }
}

// The distribution count, then the default distribution while no filter
// hides part of the list and the window is wide.
void distroSummary(const App& app, ui::Ui& ui, bool narrow) {
  const theme::designTokens& p = design(ui);
  int running = 0;
  const wsl::Distro* defaultDistro = nullptr;
  for (const wsl::Distro& d : app.Distros) {
    if (d.State == wsl::State::Running) ++running;
    if (d.Default) defaultDistro = &d;
  }
  ui::TextStyle count = oneLine(12, 400, p.Text3);
  count.tabular = true;
  ui.text(app.t("status.count", static_cast<int>(app.Distros.size()), running), count).noShrink();
  if (defaultDistro && !filtering(app.DistrosPage) && !narrow) {
    divider(ui, p.Line1);
    ui.row().gap(6).noShrink().alignItems(ui::Align::Center).children([&] {
      ui.text(app.t("distro.default"), oneLine(12, 400, p.Text4));
      ui.text(defaultDistro->Name, oneLine(12, 500, p.Accent))
          .maxWidth(160)
          .tooltip(defaultDistro->Name);
    });
  }
}

// The newest task's description and a cancel button for the oldest active
// one (none when nothing is active).
void newestTask(App& app, ui::Ui& ui, const tasks::Task& newest, const tasks::Task* oldestActive) {
  const theme::designTokens& p = design(ui);
  const std::string text = describe(app, newest);
  ui.text(text, oneLine(12, 400, p.Text3)).grow().minWidth(0).tooltip(text);
  if (!oldestActive) return;
  const std::string label = app.t("task.cancel") + " " + oldestActive->Title;
  ui::Element cancel = ui.box("status-cancel").size(20, 20).radius(4).noShrink().centerContent();
  cancel.interactive().label(label).tooltip(label);
  const ui::StateLook look =
      ui::stateLook(cancel, {.rest = {kTransparent, p.Text3}, .hover = {p.DangerSoft, p.Danger}});
  cancel.background(ui::hoverColor(ui, cancel, "ib-bg", look.active, look.tones.bg));
  cancel.children([&] { ui.icon("close", 12, look.tones.fg); });
  if (cancel.clicked()) askTaskCancel(app, ui, oldestActive->ID);
}

}  // namespace

void viewTasks(App& app, ui::Ui& ui) {
  if (!app.Tasks) return;
  const theme::designTokens& p = design(ui);
  const std::vector<tasks::Task>& snapshot = app.TaskList;
  int active = 0;
  const tasks::Task* oldestActive = nullptr;
  for (const tasks::Task& t : snapshot) {
    if (tasks::active(t.State)) {
      ++active;
      if (!oldestActive) oldestActive = &t;
    }
  }
  const bool narrow = isNarrow(ui);

  ui::Element bar = ui.row("status-bar").fillWidth().height(28).noShrink().padding(0, 16).gap(12);
  bar.alignItems(ui::Align::Center).background(p.Sidebar).border(1, p.Line1, ui::SideTop);
  bar.children([&] {
    readiness(app, ui);
    divider(ui, p.Line1);
    distroSummary(app, ui, narrow);
    viewStatusRestartNotice(app, ui, narrow);
    if (!snapshot.empty()) {
      divider(ui, p.Line2);
      newestTask(app, ui, snapshot.back(), oldestActive);
    } else {
      ui.flexSpacer();
    }
    tasksButton(app, ui, active, static_cast<int>(snapshot.size()));
    ui.text(narrow ? std::string("F5 · Ctrl+,") : app.t("status.shortcuts"),
            oneLine(12, 400, p.Text3))
        .noShrink();
  });
}

}  // namespace quill::app
