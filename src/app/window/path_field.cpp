// The path field and its picker button. The picker hands the dialog to the
// ChoosePath hook and stores the answer in the bound App field when the hook
// calls back on the UI thread; for a new installation folder the chosen
// parent is joined with the name the picker key points at.
#include <functional>
#include <string>

#include "app/pages/install/install_backup.h"
#include "app/window/parts.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

std::string_view pickerLabelKey(std::string_view kind) {
  if (kind == "open-config") return "file.selectConfig";
  if (kind == "open-json") return "file.selectJson";
  if (kind == "new-directory" || kind == "directory") return "file.selectParent";
  if (kind.starts_with("save")) return "file.selectOutput";
  return "file.selectFile";
}

// The name a picked parent folder is joined with, read when the dialog
// answers (the user may have typed meanwhile).
const std::string& newFolderName(const App& app, std::string_view pickerKey) {
  if (pickerKey.starts_with("clone")) return app.BackupPage.CloneName;
  if (pickerKey.starts_with("mirror")) return app.MirrorPage.Name;
  if (pickerKey.starts_with("manage")) return app.Selected;
  return app.BackupPage.ImportName;
}

}  // namespace

ui::Element pathPicker(App& app, ui::Ui& ui, std::string_view pickerKey, std::string& value,
                       std::string_view kind, bool disabled, std::function<void()> chosen) {
  const std::string label = app.t(pickerLabelKey(kind));
  // A second dialog would answer into a form the first one may still change.
  const std::string waiting = app.PathDialogOpen ? app.t("file.dialogOpen") : "";
  ui::Element button =
      ui::actionButton(ui, label, "folder", ui::secondary,
                       {.key = pickerKey,
                        .disabled = disabled || !app.ChoosePath || app.PathDialogOpen,
                        .tooltip = waiting});
  button.noShrink();
  if (button.clicked() && !button.isDisabled() && app.ChoosePath && !app.PathDialogOpen) {
    App* a = &app;
    std::string* bound = &value;
    app.PathDialogOpen = true;
    app.ChoosePath(
        std::string(kind), [a, bound, kind = std::string(kind), key = std::string(pickerKey),
                            chosen = std::move(chosen)](std::string path, Status err) {
          a->PathDialogOpen = false;
          if (!err) {
            a->notify(a->here(), NoticeTone::Error, err.error().message());
          } else if (!path.empty()) {
            *bound = kind == "new-directory" ? joinInstallDir(path, newFolderName(*a, key)) : path;
            if (chosen) chosen();
          }
          a->invalidate();
        });
  }
  return button;
}

ui::Element pathField(App& app, ui::Ui& ui, std::string_view fieldKey, std::string_view pickerKey,
                      std::string_view label, std::string& value, std::string_view hint,
                      std::string_view kind, bool disabled, std::function<void()> chosen) {
  const theme::designTokens& p = design(ui);
  ui::Element in;
  ui.column().fillWidth().gap(5).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    ui.row().fillWidth().gap(8).alignItems(ui::Align::Center).children([&] {
      in = ui.input(fieldKey, value, ui::fieldInputOptions(ui));
      ui::applyFieldChrome(ui, in, 6, p.ControlBorder);
      in.grow().minWidth(0).height(28).label(label).disabled(disabled);
      if (!value.empty()) in.tooltip(value);
      pathPicker(app, ui, pickerKey, value, kind, disabled, std::move(chosen));
    });
    if (!hint.empty()) ui.text(hint, paragraph(12, p.Text3, 1.35f));
  });
  return in;
}

}  // namespace quill::app
