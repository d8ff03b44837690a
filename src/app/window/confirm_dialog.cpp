// The confirmation dialog: one modal card for whatever App::Confirm stands
// for, with the typed-name field of an unregistration. What the buttons do
// (App::ConfirmRun) lives in core/confirm.cpp.
#include <algorithm>
#include <string>

#include "app/window/parts.h"
#include "theme/color.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

enum Choice : int { None = 0, Dismiss = 1, Accept = 2 };

// Where a choice waits for the next frame: an entry of the toolkit's store
// under a fixed key, touched every frame by View.
ui::Id choiceId() { return ui::hashKey(ui::kRootId, "confirmation-choice"); }

void choose(ui::Ui& ui, Choice c) {
  ui.state(choiceId()).number("choice") = static_cast<float>(c);
  ui.invalidate();
}

// The typed-name field of an unregistration: focused when the dialog opens.
// Enter confirms through the confirm button, the dialog's default action;
// after a refused name the field keeps the focus.
void nameField(App& app, ui::Ui& ui, Confirm& c) {
  const theme::designTokens& p = design(ui);
  const std::string label = app.t("confirm.nameField");
  ui.column("unregister-field").fillWidth().gap(5).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    ui::Element in = ui.input("unregister-name", c.Input, ui::fieldInputOptions(ui));
    ui::applyFieldChrome(ui, in, 6, c.Err.empty() ? p.ControlBorder : p.Danger);
    in.fillWidth().height(28).label(label);
    if (ui.state(in.id()).createdFrame == ui.frameNumber()) ui.requestFocus(in.id());
  });
}

}  // namespace

void applyConfirmChoice(App& app, ui::Ui& ui) {
  float& slot = ui.state(choiceId()).number("choice");
  const auto choice = static_cast<Choice>(static_cast<int>(slot));
  slot = None;
  if (choice == None || !app.Confirm) return;
  if (choice == Dismiss) {
    app.Confirm.reset();
  } else {
    app.ConfirmRun();
  }
  app.invalidate();
  ui.invalidate();
}

void viewConfirm(App& app, ui::Ui& ui) {
  if (!app.Confirm) return;
  const theme::designTokens& p = design(ui);
  Confirm& c = *app.Confirm;
  const bool danger = confirmDanger(c.Kind);
  const bool typed = c.Kind == ConfirmKind::Unregister;

  const ui::ModalOptions size{.width = 440, .maxWidthFraction = 0.9f};
  const float cardWidth = std::min(size.width, ui.viewport().x * size.maxWidthFraction);
  ui::Ui::Modal m = ui.modal("confirmation", size);
  if (m.backdrop.clicked()) choose(ui, Dismiss);
  m.card.padding(20, 22)
      .gap(14)
      .radius(16)
      .background(theme::frostedOverCanvas(p, theme::modalGlassBg(p)))
      .border(1, p.Line2);
  // The toolkit draws shadows as three stacked translucent layers rather
  // than a true blur; a tighter, lighter one keeps them reading as a shadow
  // and not as bands around the card.
  m.card.shadow({{0, 16}, 44, theme::withAlpha(theme::Black, 115), -6});
  m.card.children([&] {
    if (p.Dark) {
      // The glass's top highlight, along the straight part of the top edge
      // (offsets are from the padded content box).
      ui.box()
          .absolute({-22 + 16, -20})
          .width(std::max(0.f, cardWidth - 32))
          .height(1)
          .background(theme::withAlpha(theme::White, 15));
    }
    ui.row("confirm-header").fillWidth().gap(12).alignItems(ui::Align::Center).children([&] {
      ui.box()
          .size(36, 36)
          .radius(8)
          .noShrink()
          .centerContent()
          .background(danger ? p.DangerSoft : p.AccentSoft)
          .children([&] { ui.icon(danger ? "alert" : "info", 16, danger ? p.Danger : p.Accent); });
      ui.column().grow().minWidth(0).gap(2).children([&] {
        ui::TextStyle title = paragraph(15, p.Text, 0);
        title.weight = 600;
        ui.text(app.t(confirmTitleKey(c.Kind)), title);
        ui.text(app.t("confirm.caution"), paragraph(12, p.Text3, 1.35f));
      });
    });
    const std::string body = app.confirmBody(c);
    if (!body.empty()) ui.text(body, paragraph(13, p.Text2, 1.5f));
    if (typed) nameField(app, ui, c);
    ui::notice(ui, c.Err, ui::NoticeKind::Failure, "confirm-error");
    ui::separator(ui);
    ui.row("confirm-buttons").fillWidth().gap(8).justify(ui::Justify::End).children([&] {
      ui::actionButton(ui, app.t("common.cancel"), "", ui::secondary, {.key = "confirm-cancel"})
          .cancelAction()
          .onClick([&] { choose(ui, Dismiss); });
      ui::actionButton(ui, app.t(confirmActionKey(c.Kind)), danger ? "alert" : "check",
                       danger ? ui::dangerSolid : ui::primary, {.key = "confirm-accept"})
          .defaultAction()
          .onClick([&] { choose(ui, Accept); });
    });
  });
}

}  // namespace quill::app
