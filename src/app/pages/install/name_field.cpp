// newNameField: the kit's field plus the new-name check, in the error style.
#include "app/pages/install/name_field.h"

#include "app/pages/install/new_name.h"
#include "core/strings.h"
#include "ui/kit.h"

namespace quill::app {

ui::Element newNameField(App& app, ui::Ui& ui, std::string_view key, std::string_view hint,
                         std::string& value, bool disabled) {
  const theme::designTokens& p = design(ui);
  ui::Element in;
  const std::string_view name = core::trimUnicodeSpace(value);
  const std::string problem = name.empty() ? "" : newNameError(app.Lang, name, app.Distros);
  ui.column().fillWidth().gap(6).children([&] {
    in = ui::field(ui, key, app.t("backup.name"), hint, value);
    in.disabled(disabled);
    if (problem.empty()) return;
    in.border(1, p.Danger);  // the field itself shows it is refused
    ui.row(std::string(key) + "-error")
        .fillWidth()
        .gap(6)
        .alignItems(ui::Align::Start)
        .children([&] {
          ui.icon("alert", 13, p.Danger);
          ui.text(problem, paragraph(12, p.Danger, 1.35f)).grow().minWidth(0);
        });
  });
  return in;
}

}  // namespace quill::app
