// The root view: frame composition and the window-wide shortcuts.
#include "app/window/root_view.h"
#include "app/pages/actions/actions_view.h"
#include "app/pages/activity/activity_view.h"
#include "app/pages/distros/distros_view.h"
#include "app/pages/install/install_view.h"
#include "app/pages/settings/settings_view.h"
#include "app/window/page_notice.h"
#include "app/window/parts.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

using ui::Key;

// Handles the window-wide keys before anything is drawn. Refresh and settings come first; Escape
// closes one layer per press; the navigation shortcuts below are skipped while an overlay is open.
void handleShortcuts(App& app, ui::Ui& ui, bool narrow) {
  // F5 and Ctrl+R are both asked so that a frame with both counts once.
  const bool f5 = ui.shortcut({Key::F5});
  const bool ctrlR = ui.shortcut({Key::R, ui::ModCommand});
  if (f5 || ctrlR) app.Refresh();

  // The toolkit keeps these from reaching the window while a dialog owns the
  // keyboard; the settings window closes itself on Ctrl+,.
  if (!app.SettingsPage.Open && ui.shortcut({Key::Comma, ui::ModCommand})) {
    app.OpenSettings();
    ui.invalidate();
  }

  // Closes only the first open layer in this order: confirmation, action editor, settings, then
  // details in the narrow layout; with none open it clears the distribution search.
  if (ui.keyPressed(Key::Escape, false)) {
    if (app.Confirm) {
      app.Confirm.reset();
    } else if (app.ActionsPage.EditorOpen) {
      app.ActionsPage.EditorOpen = false;
    } else if (app.SettingsPage.Open) {
      app.CloseSettings();
    } else if (narrow && app.DetailsPage.Open) {
      app.DetailsPage.Open = false;
    } else {
      app.DistrosPage.Query.clear();
    }
    ui.invalidate();
  }

  if (overlayOpen(app)) return;
  if (ui.shortcut({Key::B, ui::ModCommand})) {
    app.Nav.SidebarCollapsed = !app.Nav.SidebarCollapsed;
    ui.invalidate();
  }
  const bool ctrlK = ui.shortcut({Key::K, ui::ModCommand});
  // The slash only counts when no text input is active, so typing a slash into a field does not
  // jump to the search.
  const bool slash = ui.shortcut({Key::Slash}) && !ui.textInputActive();
  if (ctrlK || slash) {
    // Shows the distributions page with the sidebar expanded and the details closed;
    // FocusDistroSearch asks the search field to take the focus.
    app.Nav.Page = Page::Distros;
    app.Nav.SidebarCollapsed = false;
    app.DetailsPage.Open = false;
    app.Nav.FocusDistroSearch = true;
    ui.invalidate();
  }
}

// Every page but the distributions page scrolls as one column.
void viewScrollingPage(App& app, ui::Ui& ui, bool narrow) {
  const float margin = pageMargin(narrow);
  const Page page = app.Nav.Page;
  // The page name is part of the key, so each page's scroll area is a separate element with its
  // own state.
  ui.scrollArea("page-scroll-" + std::string(toName(page)))
      .grow()
      .fillWidth()
      .minHeight(0)
      .children([&] {
        ui.column()
            .fillWidth()
            .padding(ui::Edges{18, margin, margin, margin})
            .gap(16)
            .children([&] {
              switch (page) {
                case Page::Actions: viewActions(app, ui); break;
                case Page::Install: viewInstall(app, ui); break;
                case Page::Activity: viewActivity(app, ui); break;
                case Page::Backup: viewBackup(app, ui); break;
                // Never reached in practice: View draws the distributions page through viewDistros
                // instead.
                case Page::Distros: break;
              }
            });
      });
}

}  // namespace

// E.g. a viewport 999 wide is narrow, one 1000 wide is not.
bool isNarrow(const ui::Ui& ui) { return ui.viewport().x < kNarrowBreakpoint; }

float pageMargin(bool narrow) { return narrow ? 16.f : 22.f; }

bool overlayOpen(const App& app) {
  return app.SettingsPage.Open || app.Confirm.has_value() || app.ActionsPage.EditorOpen;
}

ui::TextStyle textStyle(float size, int weight, ui::Color color) {
  ui::TextStyle st;
  st.size = size;
  st.weight = weight;
  st.color = color;
  return st;
}

ui::TextStyle oneLine(float size, int weight, ui::Color color) {
  ui::TextStyle st = textStyle(size, weight, color);
  st.truncate = true;
  return st;
}

ui::TextStyle paragraph(float size, ui::Color color, float lineHeight) {
  ui::TextStyle st = textStyle(size, 400, color);
  st.wrap = true;
  st.lineHeight = lineHeight;
  return st;
}

// Builds one frame. configureDesign runs first so design(ui) returns this frame's palette. The
// previous frame's confirmation choice is applied before the dialog is drawn again, so
// Confirm.Input outlives the frame that bound it. The settings window and the confirmation come
// after the main column so they draw over it.
void View(App& app, ui::Ui& ui, const WindowChrome& chrome) {
  configureDesign(app, ui);
  const theme::designTokens& p = design(ui);
  const bool narrow = isNarrow(ui);

  applyConfirmChoice(app, ui);
  handleShortcuts(app, ui, narrow);
  app.settleTaskNotices();
  // The selection is synced only while the distributions page is the current page.
  if (app.Nav.Page == Page::Distros) syncDistroSelection(app);

  ui.column("window").fillWidth().fillHeight().background(p.Canvas).children([&] {
    viewApplicationTitleBar(app, ui, chrome);
    ui.row("main").grow().fillWidth().minHeight(0).alignItems(ui::Align::Stretch).children([&] {
      if (!narrow && !app.Nav.SidebarCollapsed)
        viewDistroDirectory(app, ui, DirectoryLayout::Sidebar);
      ui.column("page").grow().minWidth(0).minHeight(0).background(p.Canvas).children([&] {
        if (app.Nav.Page == Page::Distros) {
          viewDistros(app, ui, narrow);
        } else {
          viewScrollingPage(app, ui, narrow);
        }
        // Drawn as the page column's last child, as viewPageNotice requires.
        viewPageNotice(app, ui, narrow);
      });
    });
    viewTasks(app, ui);
  });

  if (app.SettingsPage.Open) viewSettingsWindow(app, ui);
  viewConfirm(app, ui);
}

std::vector<ui::FontSpec> viewFontPresets() { return ui::kitFontPresets(); }

}  // namespace quill::app
