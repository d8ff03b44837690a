// The management tab of the workspace: move, resize, convert, default user,
// sparse disk, and the danger zone. It reads the capabilities LoadDetails brought in
// (details_controller.cpp); management runs only after the Manage
// confirmation.
#include <array>
#include <string>
#include <vector>

#include "app/pages/details/details_view.h"
#include "app/window/parts.h"
#include "ui/kit.h"
namespace quill::app {

namespace {

// One management operation on the tab, offered when the installed WSL has it.
struct option {
  wsl::ManageOp op;
  std::string_view labelKey;
  // False keeps the option out of the grid and its form off the tab; manageOptions sets it from
  // the capabilities of the last details load.
  bool enabled = false;
};

// Sparse disks are WSL 2's: a WSL 1 distribution has no virtual disk.
std::array<option, 5> manageOptions(const wsl::Capabilities& caps, const wsl::Distro& d) {
  // This order is the grid's order, filled two to a row. Version is offered by caps.Convert, and
  // Sparse needs both the capability and a distribution whose Version is 2.
  return {{{wsl::ManageOp::Move, "manage.move", caps.Move},
           {wsl::ManageOp::Resize, "manage.resize", caps.Resize},
           {wsl::ManageOp::Version, "manage.version", caps.Convert},
           {wsl::ManageOp::User, "manage.user", caps.DefaultUser},
           {wsl::ManageOp::Sparse, "manage.sparse", caps.Sparse && d.Version == 2}}};
}

// Each row's key carries the operation's name, so every option gets its own element and its own
// hover and press state.
void optionButton(App& app, ui::Ui& ui, const option& o) {
  const theme::designTokens& p = design(ui);
  const bool selected = o.op == app.DetailsPage.ManageOp;
  const std::string label = app.t(o.labelKey);
  ui::Element b =
      ui.row("manage-op-" + std::string(toName(o.op))).fillWidth().height(34).padding(0, 10).gap(6);
  b.radius(8).alignItems(ui::Align::Center).interactive().label(label).selected(selected);
  // Pressing counts as hovering, so a held button keeps its hover colours.
  const bool hovered = b.hovered() || b.pressed();
  ui::Color bg = p.SubtleFill, border = p.BorderSubtle;
  // Selection wins over hover: a selected option keeps its selected colours under the pointer.
  if (selected) {
    bg = p.RowSelected;
    border = p.RowSelectedBorder;
  } else if (hovered) {
    bg = p.HoverSurface;
    border = p.Line2;
  }
  b.background(ui::hoverColor(ui, b, "mo-bg", hovered, bg));
  b.border(1, ui::hoverColor(ui, b, "mo-bd", hovered, border));
  b.children([&] {
    ui.text(label, oneLine(12, selected ? 600 : 400, p.Text)).grow().minWidth(0);
    if (selected) ui.icon("check", 14, p.Accent);
  });
  ui::applyPressScale(ui, b);
  // Choosing an option clears the value and its refusal, because a value typed for one operation
  // means nothing to another. Clicking the option that is already selected clears them as well.
  b.onClick([&] {
    app.DetailsPage.ManageOp = o.op;
    app.DetailsPage.ManageValue.clear();
    app.DetailsPage.ManageValueErr.clear();
    ui.invalidate();
  });
}

// The enabled options in a grid of one column (a single option) or two.
void optionGrid(App& app, ui::Ui& ui, const std::array<option, 5>& options) {
  // Options that are not offered are dropped first, so the grid packs only the enabled ones.
  std::vector<option> enabled;
  for (const option& o : options) {
    if (o.enabled) enabled.push_back(o);
  }
  // One option takes the full width; any other count uses two columns, and zero draws no rows at
  // all.
  const size_t columns = enabled.size() == 1 ? 1 : 2;
  ui.column("manage-options").fillWidth().gap(8).children([&] {
    // Each pass lays out one row starting at `first`. For example, three options in two columns
    // give rows at 0 and 2, and the second row has one button and one empty cell.
    for (size_t first = 0; first < enabled.size(); first += columns) {
      ui.row().fillWidth().gap(8).children([&] {
        for (size_t c = 0; c < columns; ++c) {
          // A short last row keeps its cell empty so the columns stay even.
          ui::Element cell = ui.box().grow().width(0).minWidth(0);
          if (first + c >= enabled.size()) continue;
          cell.children([&] { optionButton(app, ui, enabled[first + c]); });
        }
      });
    }
  });
}

// The value's field; a refused value's reason sits under it in the danger
// colour, with the field's border in that colour, until the value is edited.
ui::Element valueField(App& app, ui::Ui& ui, const std::string& label) {
  const theme::designTokens& p = design(ui);
  // A reference into the page state, so the clear on edit below undoes the refusal that the
  // confirm button set.
  std::string& err = app.DetailsPage.ManageValueErr;
  ui::Element in;
  ui.column("manage-value-field").fillWidth().gap(5).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    in = ui::applyFieldChrome(
        ui, ui.input("manage-value", app.DetailsPage.ManageValue, ui::fieldInputOptions(ui)), 6,
        err.empty() ? p.ControlBorder : p.Danger);
    in.height(28).fillWidth().label(label);
    // Any edit drops the refusal, so the reason below is skipped in this same pass and the border
    // colour returns on the next draw.
    if (in.changed()) err.clear();
    if (!err.empty()) {
      ui.row("manage-value-error").fillWidth().gap(6).children([&] {
        ui.icon("alert", 14, p.Danger).noShrink();
        ui.text(err, paragraph(12, p.Danger, 1.35f)).grow().minWidth(0);
      });
    }
    ui.text(app.t("manage.valueHint"), paragraph(12, p.Text3, 1.35f)).fillWidth();
  });
  // Returned so that manageForm can take its id and focus the field after a refusal.
  return in;
}

// On or off for sparse disks, in ManageValue as "true" or "false", with the
// note that the distribution must be stopped. Returns the choice's id.
ui::Id sparseChoice(App& app, ui::Ui& ui, const std::string& label) {
  const theme::designTokens& p = design(ui);
  std::string& value = app.DetailsPage.ManageValue;
  ui::Id id = 0;
  ui.column("manage-sparse").fillWidth().gap(6).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    const std::array<std::string, 2> labels = {app.t("manage.sparseOn"), app.t("manage.sparseOff")};
    // The stored text maps to a tab index: "true" is 0, "false" is 1, and anything else is -1,
    // matching neither tab. The cleared value after choosing the option is such a case, and
    // Confirm stays disabled until one is picked.
    int index = value == "true" ? 0 : value == "false" ? 1 : -1;
    if (ui::tabsChanged(ui, "manage-sparse-choice", index, {}, labels)) {
      // Only a change writes the value, and picking also clears a refusal left from an earlier
      // check.
      value = index == 0 ? "true" : "false";
      app.DetailsPage.ManageValueErr.clear();
    }
    ui.text(app.t("manage.sparseHint"), paragraph(12, p.Text3, 1.35f)).fillWidth();
    if (!app.DetailsPage.ManageValueErr.empty()) {
      ui.text(app.DetailsPage.ManageValueErr, paragraph(12, p.Danger, 1.35f)).fillWidth();
    }
  });
  return id;
}

// Draws the selected option's form: its value input, then Confirm. The value is checked here
// before the confirmation is raised.
void manageForm(App& app, ui::Ui& ui, const wsl::Distro& d, const option& o) {
  const theme::designTokens& p = design(ui);
  const std::string label = app.t(o.labelKey);
  ui.column("manage-form")
      .fillWidth()
      .padding(16)
      .gap(12)
      .radius(8)
      .background(p.SubtleFill)
      .children([&] {
        // Sparse takes its value from the two-way choice; every other operation takes it from a
        // free text field.
        const ui::Id field = o.op == wsl::ManageOp::Sparse ? sparseChoice(app, ui, label)
                                                           : valueField(app, ui, label).id();
        ui.row("manage-submit")
            .fillWidth()
            .gap(8)
            .justify(ui::Justify::End)
            .alignItems(ui::Align::Center)
            .children([&] {
              // A chosen parent folder is joined with the distribution's name.
              if (o.op == wsl::ManageOp::Move) {
                // Move also offers a folder picker, which writes into the same ManageValue the
                // text field edits.
                pathPicker(app, ui, "manage-directory", app.DetailsPage.ManageValue,
                           "new-directory");
              }
              // Confirm is disabled while the value is empty, so this button never hands an empty
              // value to checkManageValue.
              ui::actionButton(
                  ui, app.t("common.confirm"), "check", ui::primary,
                  {.key = "manage-confirm", .disabled = app.DetailsPage.ManageValue.empty()})
                  .onClick([&] {
                    // The operation's own check, so a value it would refuse
                    // never reaches the confirmation.
                    Result<std::string> checked =
                        wsl::checkManageValue(o.op, app.DetailsPage.ManageValue);
                    // A refusal stays on the form with its reason and moves focus to the field; no
                    // confirmation opens.
                    if (!checked) {
                      app.DetailsPage.ManageValueErr = checked.error().message();
                      ui.requestFocus(field);
                    } else {
                      app.DetailsPage.ManageValueErr.clear();
                      // The confirmation carries the operation by name in Input and the string the
                      // check returned in Text. registerDetailPages maps them back to
                      // runManagement once the user confirms.
                      app.Confirm = app::Confirm{.Kind = ConfirmKind::Manage,
                                                 .Distro = d,
                                                 .Input = std::string(toName(o.op)),
                                                 .Text = std::move(*checked)};
                    }
                    ui.invalidate();
                  });
            });
      });
}

// Unregister goes through AskLifecycle rather than the Manage confirmation, and the danger zone is
// shown whatever the capabilities say.
void dangerZone(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  ui.column("danger-zone").fillWidth().gap(10).children([&] {
    ui.text(app.t("detail.dangerZone"), textStyle(12, 600, p.Danger));
    ui.column("danger-panel")
        .fillWidth()
        .padding(16)
        .gap(12)
        .radius(8)
        .background(p.DangerSoft)
        .children([&] {
          ui.text(app.t("detail.dangerHint"), paragraph(12, p.Text, 1.4f)).fillWidth();
          ui.row().fillWidth().justify(ui::Justify::End).children([&] {
            ui::actionButton(ui, app.t("distro.unregister"), "trash", ui::dangerSolid,
                             {.key = "manage-unregister"})
                .onClick([&] {
                  app.AskLifecycle(LifecycleOp::Unregister, d);
                  ui.invalidate();
                });
          });
        });
  });
}

}  // namespace

// While a load runs, only the loading line shows, so the options are never drawn from capabilities
// that are still being fetched.
void viewManagementTab(App& app, ui::Ui& ui, const wsl::Distro& d) {
  const theme::designTokens& p = design(ui);
  ui.column("management").fillWidth().gap(16).children([&] {
    if (app.DetailsPage.Busy) {
      ui.text(app.t("status.loading"), textStyle(12, 400, p.Muted));
      return;
    }
    ui.text(app.t("manage.description"), paragraph(12, p.Muted, 1.4f)).fillWidth();
    const std::array<option, 5> options = manageOptions(app.DetailsPage.Caps, d);
    bool any = false;
    // The tab decides between the grid and the unsupported notice on whether any option is enabled
    // at all.
    for (const option& o : options) any = any || o.enabled;
    if (any) {
      optionGrid(app, ui, options);
      for (const option& o : options) {
        // Only the selected option's form is drawn, and only while that option is enabled. If the
        // stored ManageOp (Move by default) is not offered, no form shows until an offered option
        // is clicked.
        if (o.enabled && o.op == app.DetailsPage.ManageOp) manageForm(app, ui, d, o);
      }
      ui::notice(ui, app.DetailsPage.Err, ui::NoticeKind::Failure, "manage-error");
    } else {
      ui::notice(ui, app.t("manage.unsupported"), ui::NoticeKind::Info, "manage-unsupported");
      ui::notice(ui, app.DetailsPage.Err, ui::NoticeKind::Failure, "manage-error");
    }
    // This comes after both branches, so unregistering stays reachable even when no management
    // operation is offered.
    dangerZone(app, ui, d);
  });
}

}  // namespace quill::app
