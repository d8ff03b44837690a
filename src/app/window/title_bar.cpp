// The custom title bar: navigation and global commands, the drag area by
// which the window moves, and the window's own buttons where the system draws
// none. The tray and the close/quit rules live with the window shell.
#include <algorithm>

#include "app/window/parts.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

// The sidebar toggle, the brand (back to the distributions) and the current
// page's name.
void whereabouts(App& app, ui::Ui& ui, bool narrow) {
  const theme::designTokens& p = design(ui);
  ui::iconButton(ui, app.t("sidebar.toggle"), "sidebar", {.key = "titlebar-sidebar"}).onClick([&] {
    if (narrow) {
      app.Nav.Page = Page::Distros;
      app.DetailsPage.Open = false;
    } else {
      app.Nav.SidebarCollapsed = !app.Nav.SidebarCollapsed;
    }
    ui.invalidate();
  });

  ui::Element brand = ui.row("titlebar-brand").gap(7).padding(0, 4).height(26).radius(6).noShrink();
  brand.alignItems(ui::Align::Center).interactive().label(app.t("nav.distros"));
  const ui::StateLook brandLook = ui::stateLook(
      brand, {.rest = {ui::Color{0, 0, 0, 0}, p.Text},  // the texts keep their colours
              .hover = {p.HoverSidebar, p.Text}});
  brand.background(ui::hoverColor(ui, brand, "brand-bg", brandLook.active, brandLook.tones.bg));
  brand.children([&] {
    ui.icon("terminal", 14, p.Accent);
    ui.text("Quill WSL", oneLine(12, 600, p.Text)).noShrink();
  });
  if (brand.clicked()) {
    app.Nav.Page = Page::Distros;
    app.DetailsPage.Open = false;
    ui.invalidate();
  }

  ui.text("/", textStyle(12, 400, p.Text4)).noShrink();
  ui.text(app.t("page." + std::string(toName(app.Nav.Page))), oneLine(12, 400, p.Text2))
      .shrink(1)
      .minWidth(0);
}

// Refresh, the pages a narrow window has no directory for, shutdown and
// settings.
void commands(App& app, ui::Ui& ui, bool narrow) {
  ui::iconButton(ui, app.t("common.refresh"), "refresh", {.key = "titlebar-refresh"}).onClick([&] {
    app.Refresh();
  });
  ui::iconButton(ui, app.t("header.install"), "plus", {.key = "titlebar-install"}).onClick([&] {
    app.Nav.Page = Page::Install;
    ui.invalidate();
  });
  ui::iconButton(ui, app.t("header.import"), "backup", {.key = "titlebar-backup"}).onClick([&] {
    app.Nav.Page = Page::Backup;
    app.BackupPage.Tab = BackupTab::Import;
    ui.invalidate();
  });
  if (narrow) {
    ui::iconButton(ui, app.t("nav.actions"), "actions", {.key = "titlebar-actions"}).onClick([&] {
      app.Nav.Page = Page::Actions;
      ui.invalidate();
    });
    // Like the status bar's tasks button, it leaves the settings window.
    ui::iconButton(ui, app.t("nav.activity"), "load", {.key = "titlebar-activity"})
        .passesModals()
        .onClick([&] {
          app.CloseSettings();
          app.Nav.Page = Page::Activity;
          ui.invalidate();
        });
  }
  ui::iconButton(ui, app.t("distro.shutdown"), "power", {.key = "titlebar-shutdown"}).onClick([&] {
    app.AskLifecycle(LifecycleOp::Shutdown, wsl::Distro{});
    ui.invalidate();
  });
  ui::iconButton(ui, app.t("nav.settings"), "settings", {.key = "titlebar-settings"}).onClick([&] {
    app.OpenSettings();
    ui.invalidate();
  });
}

// Minimise, maximise or restore, and close, behind a separator.
void windowButtons(App& app, ui::Ui& ui, const WindowChrome& chrome) {
  ui.box().size(1, 16).noShrink().background(design(ui).Line2);
  ui::iconButton(ui, app.t("titlebar.minimize"), "window-minimize", {.key = "titlebar-minimize"})
      .onClick([&] {
        if (chrome.Minimize) chrome.Minimize();
      });
  ui::iconButton(ui, app.t(chrome.Maximized ? "titlebar.restore" : "titlebar.maximize"),
                 chrome.Maximized ? "window-restore" : "window-maximize",
                 {.key = "titlebar-maximize"})
      .onClick([&] {
        if (chrome.ToggleMaximize) chrome.ToggleMaximize();
      });
  ui::dangerIconButton(ui, app.t("common.close"), "close", {.key = "titlebar-close"}).onClick([&] {
    if (chrome.Close) chrome.Close();
  });
}

}  // namespace

void viewApplicationTitleBar(App& app, ui::Ui& ui, const WindowChrome& chrome) {
  const theme::designTokens& p = design(ui);
  const bool narrow = isNarrow(ui);
  const float width = ui.viewport().x;
  const float reserved = std::clamp(chrome.CaptionButtonsWidth, 0.f, std::max(0.f, width));
  const float height = std::max(36.f, chrome.TitleBarHeight);

  ui::Element bar = ui.row("application-titlebar").fillWidth().noShrink().height(height);
  bar.padding(ui::Edges{0, 8 + reserved, 0, 8}).gap(6).alignItems(ui::Align::Center);
  bar.background(p.Sidebar).border(1, p.Line1, ui::SideBottom);
  bar.children([&] {
    whereabouts(app, ui, narrow);
    ui.box("titlebar-drag")
        .grow()
        .minWidth(0)
        .fillHeight()
        .dragArea()
        .label(app.t("titlebar.drag"));
    commands(app, ui, narrow);
    if (chrome.DrawWindowButtons) windowButtons(app, ui, chrome);
  });
}

}  // namespace quill::app
