// The install page: the WSL online catalogue on its first tab, the mirror
// installer (mirror_view.cpp) on its second. The catalogue is fetched only
// when the user asks; each row installs its entry as a task.
#include <array>
#include <string>

#include "app/pages/details/system_info.h"
#include "app/pages/install/install_view.h"
#include "app/pages/install/new_name.h"
#include "app/pages/mirror/mirror_view.h"
#include "app/window/parts.h"
#include "theme/color.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

// The coloured letter badge of a catalogue entry.
void catalogueEmblem(ui::Ui& ui, std::string_view name) {
  const theme::designTokens& p = design(ui);
  const distroBadge badge = distroEmblem(name, p);
  theme::Color color = badge.art.color;
  // On a light theme the emblem colour is passed through ensureContrast against the surface so the
  // letter stays readable there. A dark theme keeps the emblem colour as it is.
  if (!p.Dark) color = theme::ensureContrast(false, color, p.Surface);
  ui::TextStyle letter = textStyle(13.5f, 700, color);
  letter.family = ui::FontFamily::Mono;
  // A fixed 32 by 32 tile that never shrinks in the row. Its fill and border mix the surface with
  // the letter colour, with 0.13 and 0.25 as the mix weights.
  ui.box()
      .size(32, 32)
      .noShrink()
      .radius(8)
      .centerContent()
      .background(theme::mix(0.13f, p.Surface, color))
      .border(1, theme::mix(0.25f, p.Surface, color))
      .children([&] { ui.text(badge.letter, letter); });
}

// Each catalogue entry gets one row keyed by its name. The row holds the emblem, the name with an
// installed badge when it applies, the description when present, and the install button.
void catalogueRow(App& app, ui::Ui& ui, const wsl::Online& entry) {
  const theme::designTokens& p = design(ui);
  // Compared in any letter case with App's installed list, so an entry already present under
  // another capitalisation still disables its button.
  const bool installed = isInstalled(entry.Name, app.Distros);
  ui.row(entry.Name)
      .fillWidth()
      .padding(10, 16)
      .gap(12)
      .wrap()
      .alignItems(ui::Align::Center)
      .children([&] {
        catalogueEmblem(ui, entry.Name);
        // grow, shrink(1) and minWidth(0) let the text column take the spare width and narrow
        // below its content, so a long name is cut instead of pushing the button out. The row's
        // wrap moves the button down when even that is too narrow.
        ui.column().grow().shrink(1).minWidth(0).gap(2).children([&] {
          ui.row().fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
            ui.text(entry.Name, oneLine(13, 600, p.Text)).shrink(1).minWidth(0).tooltip(entry.Name);
            if (installed) ui::badge(ui, app.t("install.installed"), p.Success, p.SuccessSoft);
          });
          if (!entry.Description.empty()) ui.text(entry.Description, paragraph(12, p.Text3, 1.35f));
        });
        const std::string label = app.t("install.install") + " " + entry.Name;
        // The tooltip explains why the button is disabled. An installable entry gets an empty
        // string.
        const std::string why = installed ? app.t("install.alreadyInstalled", entry.Name) : "";
        ui::actionButton(ui, label, "plus", ui::primary,
                         {.key = "install", .disabled = installed, .tooltip = why})
            .noShrink()
            .onClick([&] {
              // Hands the entry's name to App::Install, then asks for a redraw so the page
              // reflects whatever that call changed.
              app.Install(entry.Name);
              ui.invalidate();
            });
      });
}

// Shown in place of the list while Online is empty. That happens when it has never been fetched,
// and also after a failed fetch, whose message sits in the notice above.
void emptyCatalogue(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui::panel(ui, "online-empty").children([&] {
    ui.column().fillWidth().padding(28, 16).gap(8).alignItems(ui::Align::Center).children([&] {
      ui.box().size(44, 44).radius(12).centerContent().background(p.SubtleFill).children([&] {
        ui.icon("install", 20, p.Text3);
      });
      ui::TextStyle title = textStyle(14, 600, p.Text);
      title.align = ui::TextAlign::Center;
      ui.text(app.t("install.catalog"), title);
      ui::TextStyle hint = paragraph(12, p.Text3, 1.35f);
      hint.align = ui::TextAlign::Center;
      ui.text(app.t("install.fetchHint"), hint);
    });
  });
}

}  // namespace

void viewInstall(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  InstallPageState& page = app.InstallPage;
  const bool mirrorTab = page.Tab == InstallTab::Mirror;
  ui::pageHeader(ui, app.t("page.install"),
                 mirrorTab ? app.t("mirror.description") : app.t("desc.install"), [&] {
                   ui::actionButton(ui, app.t("install.online"), "refresh", ui::secondary,
                                    {.key = "install-fetch"})
                       .onClick([&] {
                         // The fetch button is in the header on both tabs. It switches to the
                         // catalogue tab before fetching so the result is visible.
                         page.Tab = InstallTab::Catalogue;
                         app.RefreshOnline();
                         ui.invalidate();
                       });
                 });
  // Labels in InstallTab order. Index 0 is Catalogue and index 1 is Mirror, which the int casts
  // below depend on.
  const std::array<std::string, 2> tabs{app.t("mirror.official"), app.t("mirror.tab")};
  ui.row().fillWidth().children([&] {
    // The tab control works on an int index, so the enum is cast both ways. Reordering InstallTab
    // without reordering `tabs` would open the wrong tab.
    int tab = static_cast<int>(page.Tab);
    ui::tabsChanged(ui, "install-method", tab, {}, tabs);
    page.Tab = static_cast<InstallTab>(tab);
  });
  // Tested after the tab control has run, so a tab clicked in this frame is drawn at once.
  if (page.Tab == InstallTab::Mirror) {
    viewMirrorInstall(app, ui);
    return;
  }

  ui::notice(ui, page.OnlineErr, ui::NoticeKind::Failure, "online-error");
  ui.column().fillWidth().gap(14).children([&] {
    ui::settingGroupLabel(ui, app.t("install.catalog"));
    // This return leaves only the column's children lambda, so neither the list nor the hint below
    // it is drawn.
    if (page.Online.empty()) {
      emptyCatalogue(app, ui);
      return;
    }
    ui::settingGroup(ui, "online-list").children([&] {
      for (size_t i = 0; i < page.Online.size(); ++i) {
        // Separators go between rows, never before the first.
        if (i > 0) ui::insetSeparator(ui);
        catalogueRow(app, ui, page.Online[i]);
      }
    });
    ui.box().padding(0, 4).children(
        [&] { ui.text(app.t("install.catalogHint"), paragraph(12, p.Text3, 1.35f)); });
  });
}

}  // namespace quill::app
