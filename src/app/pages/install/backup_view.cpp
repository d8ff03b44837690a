// The backup page: import a tar archive as a new distribution, export the
// selected distribution, or clone it. The page has no selector of its own:
// export and clone work on the distribution selected on the distributions
// page, shown in the target strip.
#include <array>
#include <optional>
#include <string>

#include "app/pages/distros/distros_view.h"
#include "app/pages/install/install_view.h"
#include "app/pages/install/name_field.h"
#include "app/window/parts.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

// The strip naming the selected distribution, which export and clone work on.
void backupTarget(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  // Empty when nothing is selected on the distributions page; the strip then shows the choose
  // prompt in place of a name and state pill.
  const std::optional<wsl::Distro> d = app.SelectedDistro();
  ui.row("backup-target")
      .fillWidth()
      .padding(9, 12)
      .gap(10)
      .radius(8)
      .background(p.WellBg)
      .border(1, p.Line1)
      .alignItems(ui::Align::Center)
      .children([&] {
        ui.text(app.t("backup.target"), textStyle(12, 400, p.Text3)).noShrink();
        if (d) {
          // grow plus minWidth(0) lets a long name shrink to one truncated line, so the tooltip
          // carries the full name.
          ui.text(d->Name, oneLine(13, 600, p.Text)).grow().minWidth(0).tooltip(d->Name);
          // The pill's variant comes from the untranslated state name and its text from the
          // translated label.
          ui::statusPill(ui, wsl::stateName(d->State), stateLabel(app, d->State));
        } else {
          ui.text(app.t("backup.choose"), paragraph(13, p.Text3, 0)).grow().minWidth(0);
        }
      });
}

// The fields write straight into BackupPageState, so what was typed survives frames, tab switches
// and submissions.
void importForm(App& app, ui::Ui& ui) {
  BackupPageState& page = app.BackupPage;
  ui::sectionHeading(ui, app.t("backup.importTitle"), app.t("backup.importHint"));
  ui::separator(ui);
  newNameField(app, ui, "import-name", app.t("backup.nameHint"), page.ImportName);
  pathField(app, ui, "import-dir", "import-directory", app.t("backup.dir"), page.ImportDir,
            app.t("backup.dirHint"), "new-directory");
  pathField(app, ui, "import-archive", "import-file", app.t("backup.archive"), page.ImportArchive,
            app.t("backup.archiveHint"), "open-tar");
}

void exportForm(App& app, ui::Ui& ui) {
  ui::sectionHeading(ui, app.t("backup.exportTitle"), app.t("backup.exportHint"));
  backupTarget(app, ui);
  // The save dialog asks before it answers with an existing file.
  BackupPageState& page = app.BackupPage;
  // The callback copies the path the save dialog just answered into ExportPathFromDialog; DoExport
  // replaces an existing file only while the trimmed field still equals that copy, so any hand
  // edit falls back to keeping the file.
  pathField(app, ui, "export-path", "export-file", app.t("backup.archive"), page.ExportPath,
            app.t("backup.archiveHint"), "save-tar", false,
            [&page] { page.ExportPathFromDialog = page.ExportPath; });
}

void cloneForm(App& app, ui::Ui& ui) {
  BackupPageState& page = app.BackupPage;
  ui::sectionHeading(ui, app.t("backup.cloneTitle"), app.t("backup.cloneHint"));
  backupTarget(app, ui);
  newNameField(app, ui, "clone-name", app.t("backup.nameHint"), page.CloneName);
  pathField(app, ui, "clone-dir", "clone-directory", app.t("backup.dir"), page.CloneDir,
            app.t("backup.dirHint"), "new-directory");
}

// The button's label, icon and App operation all follow the open tab, so one button serves all
// three forms.
void submitButton(App& app, ui::Ui& ui) {
  struct Submit {
    std::string_view label, icon;
    void (App::*run)();
  };
  // Indexed by BackupTab.
  static constexpr std::array<Submit, 3> kSubmits{{{"backup.import", "install", &App::DoImport},
                                                   {"backup.export", "backup", &App::DoExport},
                                                   {"backup.clone", "distros", &App::DoClone}}};
  const Submit& s = kSubmits[static_cast<size_t>(app.BackupPage.Tab)];
  ui.row().fillWidth().justify(ui::Justify::End).children([&] {
    ui::actionButton(ui, app.t(s.label), s.icon, ui::primary, {.key = "backup-submit"})
        .onClick([&] {
          (app.*s.run)();
          ui.invalidate();
        });
  });
}

}  // namespace

void viewBackup(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  const std::array<std::string, 3> tabs{app.t("backup.importTab"), app.t("backup.exportTab"),
                                        app.t("backup.cloneTab")};
  ui::pageHeader(ui, app.t("page.backup"), app.t("desc.backup"), [&] {
    // tabsChanged works on an int index, so the tab goes out and comes back through a cast; the
    // labels array uses BackupTab's order.
    int tab = static_cast<int>(app.BackupPage.Tab);
    ui::tabsChanged(ui, "backup-tabs", tab, {}, tabs);
    app.BackupPage.Tab = static_cast<BackupTab>(tab);
  });
  ui::panel(ui, "backup-panel").children([&] {
    switch (app.BackupPage.Tab) {
      case BackupTab::Import: importForm(app, ui); break;
      case BackupTab::Export: exportForm(app, ui); break;
      case BackupTab::Clone: cloneForm(app, ui); break;
    }
    // The separator and submit button sit after whichever form the tab shows.
    ui::separator(ui);
    submitButton(app, ui);
  });
  ui.box().padding(0, 4).children(
      [&] { ui.text(app.t("task.cancelHint"), paragraph(12, p.Text3, 1.35f)); });
}

}  // namespace quill::app
