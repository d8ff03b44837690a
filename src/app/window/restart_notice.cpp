// Notices of saved configuration that waits for a restart, each with the
// button that raises the restart's confirmation: on the .wslconfig page and
// a distribution's configuration tab, and one line in the status bar.
#include <string>

#include "app/window/parts.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

// Fully transparent, so the status-bar button shows no fill at rest and only gains one on hover.
constexpr ui::Color kTransparent{0, 0, 0, 0};

// A warning-toned row with icon, wrapping text and a restart button; `text` and `action` arrive
// already translated, and `restart` runs when the button is clicked.
void banner(ui::Ui& ui, std::string_view key, const std::string& text, const std::string& action,
            const std::function<void()>& restart) {
  const theme::designTokens& p = design(ui);
  // The border is WarningSoft shifted 22% toward Warning, a slightly stronger edge than the fill.
  const ui::Color border = theme::mix(0.22f, p.WarningSoft, p.Warning);
  ui::Element box = ui.row(key).fillWidth().gap(10).padding(8, 12).radius(8);
  box.alignItems(ui::Align::Center).border(1, border).background(p.WarningSoft);
  box.enter(ui::noticeEnter).exit(ui::noticeExit);
  box.children([&] {
    ui.icon("refresh", 14, p.Warning);
    ui.text(text, paragraph(12, p.Warning, 1.4f)).grow().minWidth(0);
    ui::actionButton(ui, action, "refresh", ui::secondary, {.key = "restart"})
        .noShrink()
        .onClick(restart);
  });
}

// The first listed distribution whose wsl.conf waits, if any.
const wsl::Distro* firstWaiting(const App& app) {
  // Follows the order of app.Distros, so when several distributions wait, the status line names
  // the first one listed.
  for (const wsl::Distro& d : app.Distros) {
    if (app.Pending.waits(d)) return &d;
  }
  return nullptr;
}

}  // namespace

void viewWslRestartNotice(App& app, ui::Ui& ui) {
  if (!app.Pending.Wsl) return;
  // A shutdown concerns no single distribution, hence the empty second argument.
  banner(ui, "wsl-restart-notice", app.t("restart.pendingWsl"), app.t("restart.wsl"),
         [&] { app.AskLifecycle(LifecycleOp::Shutdown, {}); });
}

void viewDistroRestartNotice(App& app, ui::Ui& ui, const wsl::Distro& d) {
  if (!app.Pending.waits(d)) return;
  banner(ui, "distro-restart-notice", app.t("restart.pendingDistro", d.Name),
         app.t("distro.restart"), [&] { app.AskLifecycle(LifecycleOp::Restart, d); });
}

void viewStatusRestartNotice(App& app, ui::Ui& ui, bool narrow) {
  // A pending .wslconfig takes precedence: the distributions are not searched at all and the line
  // offers the shutdown instead of a restart.
  const wsl::Distro* waiting = app.Pending.Wsl ? nullptr : firstWaiting(app);
  if (!app.Pending.Wsl && !waiting) return;
  const theme::designTokens& p = design(ui);
  // The 1-by-11 box is the divider that sets this line apart from what precedes it in the status
  // bar.
  ui.box().size(1, 11).noShrink().background(p.Line1);
  const std::string text =
      waiting ? app.t("restart.pendingDistro", waiting->Name) : app.t("restart.pendingWsl");
  const std::string action = waiting ? app.t("distro.restart") : app.t("restart.wsl");
  ui.row("status-restart").gap(6).noShrink().alignItems(ui::Align::Center).children([&] {
    ui.icon("refresh", 12, p.Warning);
    // In the narrow layout only the icon and the button show; the full text stays reachable as the
    // button's tooltip.
    if (!narrow) ui.text(text, oneLine(12, 400, p.Warning)).maxWidth(360).tooltip(text);
    ui::Element button = ui.row("status-restart-button").height(22).padding(0, 8).radius(4);
    button.alignItems(ui::Align::Center).interactive().label(action).tooltip(text);
    // At rest the button is transparent with accent text, on hover the sidebar's hover colour with
    // normal text; look carries the tones of the current state.
    const ui::StateLook look = ui::stateLook(
        button, {.rest = {kTransparent, p.Accent}, .hover = {p.HoverSidebar, p.Text}});
    button.background(ui::hoverColor(ui, button, "btn-bg", look.active, look.tones.bg));
    button.children([&] { ui.text(action, oneLine(12, 500, look.tones.fg)); });
    // The click asks for the confirmation through AskLifecycle rather than acting directly, and
    // invalidates so the next frame draws it.
    if (button.clicked()) {
      if (waiting) {
        app.AskLifecycle(LifecycleOp::Restart, *waiting);
      } else {
        app.AskLifecycle(LifecycleOp::Shutdown, {});
      }
      ui.invalidate();
    }
  });
}

}  // namespace quill::app
