// The custom-actions page: the command library filtered to the selected
// distribution, with run, edit and delete per action, import and export of
// the library as a JSON file, and the modal editor of one action.
//
// Everything it does goes through App's action operations
// (actions_controller.cpp); what it shows between frames is App::ActionsPage
// (actions_state.h).
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/actions/actions_view.h"
#include "app/window/parts.h"
#include "theme/color.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

// A check box bound to `value`: a box with a check mark and its label, the
// whole row clickable.
void checkBox(ui::Ui& ui, std::string_view key, std::string_view label, bool& value) {
  // The row itself is the interactive element, carrying the label and the checked state; a click
  // flips the bound value in place, which for the editor is a field of the draft.
  const theme::designTokens& p = design(ui);
  // Half a line each, so four boxes make two tidy columns.
  ui::Element row =
      ui.row(key).widthPercent(50).minWidth(0).gap(8).padding(4, 0).alignItems(ui::Align::Center);
  row.interactive().label(label).selected(value);
  if (row.clicked()) {
    value = !value;
    ui.invalidate();
  }
  // The box follows the row's state; the tones' foreground is its border.
  const ui::StateLook look = ui::stateLook(row,
                                           {.rest = {p.FieldBg, p.Line2},
                                            .hover = {p.FieldBg, p.Line3},
                                            .selected = ui::Tones{p.Accent, p.Accent}},
                                           value);
  // The drawn box and text only show the state; the row above takes the clicks.
  row.children([&] {
    ui::Element box = ui.box().size(16, 16).radius(4).noShrink().centerContent();
    box.background(look.tones.bg).border(1, look.tones.fg);
    box.children([&] {
      if (value) ui.icon("check", 12, p.OnAccent);
    });
    ui.text(label, oneLine(13, 400, p.Text)).minWidth(0);
  });
}

// Shows the selected distribution as a badge when there is one, otherwise the text saying that no
// target is chosen.
void libraryHeading(App& app, ui::Ui& ui, const std::optional<wsl::Distro>& target) {
  const theme::designTokens& p = design(ui);
  ui.row("actions-library-head")
      .fillWidth()
      .gap(8)
      .padding(0, 4)
      .alignItems(ui::Align::Center)
      .children([&] {
        ui.text(app.t("actions.library"), oneLine(12, 600, p.Text3)).noShrink();
        ui.flexSpacer();
        if (target) {
          ui.row().gap(6).minWidth(0).alignItems(ui::Align::Center).children([&] {
            ui.text(app.t("backup.target"), oneLine(12, 400, p.Text3)).noShrink();
            ui::badge(ui, target->Name, p.Accent, p.AccentSoft).maxWidth(220).tooltip(target->Name);
          });
        } else {
          ui.text(app.t("actions.noTarget"), oneLine(12, 400, p.Text3))
              .minWidth(0)
              .tooltip(app.t("actions.noTarget"));
        }
      });
}

// Drawn only when the library has no actions at all. A library whose actions all fail to match the
// target leaves the group with no rows.
void emptyLibrary(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui.column("actions-empty")
      .fillWidth()
      .padding(28, 16)
      .gap(8)
      .alignItems(ui::Align::Center)
      .children([&] {
        ui.box().size(44, 44).radius(12).background(p.SubtleFill).centerContent().children([&] {
          ui.icon("code", 20, p.Text3);
        });
        ui.text(app.t("actions.empty"), textStyle(13, 400, p.Text3));
      });
}

// One library entry: name, scope badge and command on the left, buttons on the right; wrap() moves
// the buttons onto their own line when the row is narrower than the text column's 160 minimum.
void actionRow(App& app, ui::Ui& ui, const actions::Action& a,
               const std::optional<wsl::Distro>& target) {
  const theme::designTokens& p = design(ui);
  ui::Element row =
      ui.row(a.ID).fillWidth().padding(10, 14).gap(10).wrap().alignItems(ui::Align::Center);
  row.children([&] {
    ui.column().grow().minWidth(160).gap(2).children([&] {
      ui.row().fillWidth().gap(6).alignItems(ui::Align::Center).children([&] {
        // The badge follows the name; a long name gives way to it first.
        ui.text(a.Name, oneLine(13, 600, p.Text)).minWidth(0).tooltip(a.Name);
        ui::badge(ui, a.Scope, p.Text3, p.SubtleFill).maxWidth(120);
      });
      ui::TextStyle command = oneLine(12, 400, p.Text3);
      command.family = ui::FontFamily::Mono;
      ui.text(a.Command, command).fillWidth().minWidth(0).tooltip(a.Command);
    });
    ui.row().noShrink().gap(4).alignItems(ui::Align::Center).children([&] {
      // The accessible label adds the action's name, so the run buttons of different rows can be
      // told apart.
      const std::string run = app.t("actions.run");
      const std::string runLabel = run + " " + a.Name;
      ui::actionButton(ui, run, "play", ui::secondary,
                       {.key = "run", .disabled = !target, .accessible = runLabel})
          .height(26)
          .onClick([&] {
            // The target is checked again because the button is only disabled, not absent, when no
            // distribution is selected.
            if (target) app.RunAction(a, *target);
            ui.invalidate();
          });
      ui::iconButton(ui, app.t("actions.edit") + " " + a.Name, "edit", {.key = "edit"})
          .onClick([&] {
            app.OpenEditAction(a);
            ui.invalidate();
          });
      ui::dangerIconButton(ui, app.t("actions.delete") + " " + a.Name, "trash", {.key = "delete"})
          .size(26, 26)
          .onClick([&] {
            // Deleting only asks for confirmation here; the ActionDelete handler calls
            // DeleteAction with the ID from Input, and Text carries the name for the prompt.
            app.Confirm = Confirm{.Kind = ConfirmKind::ActionDelete, .Input = a.ID, .Text = a.Name};
            ui.invalidate();
          });
    });
  });
}

void library(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  // Copies: a click below may change the library while the rows are built.
  const std::vector<actions::Action> all = app.actionLibrary();
  // A copy as well, taken this frame, so the badge and the filter agree.
  const std::optional<wsl::Distro> target = app.SelectedDistro();
  // Both vectors come from the same cache, so matches[i] is the flag of all[i].
  const std::vector<bool> matches = target ? app.actionMatchesFor(*target) : std::vector<bool>{};

  ui.column("actions-library").fillWidth().gap(6).children([&] {
    libraryHeading(app, ui, target);
    ui::settingGroup(ui, "actions-list").children([&] {
      if (all.empty()) {
        emptyLibrary(app, ui);
        return;
      }
      bool first = true;
      for (size_t i = 0; i < all.size(); ++i) {
        // With a target only its matching actions are listed; without one every action is listed,
        // with its run button disabled.
        if (target && !matches[i]) continue;
        // Separators go only between rows, never before the first one shown.
        if (!first) ui::insetSeparator(ui);
        first = false;
        actionRow(app, ui, all[i], target);
      }
    });
    ui.text(app.t("actions.libraryHint"), paragraph(12, p.Text3, 1.35f)).padding(0, 4);
  });
}

// Import and export share one path field, and both pickers write into that same field.
void transfer(App& app, ui::Ui& ui) {
  ui::panel(ui, "actions-transfer").children([&] {
    ui::sectionHeading(ui, app.t("actions.transfer"), app.t("actions.transferHint"));
    ui::field(ui, "actions-path", app.t("actions.path"), app.t("actions.pathHint"),
              app.ActionsPage.Path);
    ui.row("actions-pickers").fillWidth().gap(8).wrap().children([&] {
      pathPicker(app, ui, "actions-json-input", app.ActionsPage.Path, "open-json");
      pathPicker(app, ui, "actions-json-output", app.ActionsPage.Path, "save-json");
    });
    ui::separator(ui);
    ui.row("actions-transfer-buttons")
        .fillWidth()
        .gap(8)
        .wrap()
        .justify(ui::Justify::End)
        .children([&] {
          ui::actionButton(ui, app.t("actions.import"), "install", ui::secondary,
                           {.key = "actions-import"})
              .onClick([&] {
                // An empty path skips the import without a message; export is always called and
                // reports its own bad-path error.
                if (!app.ActionsPage.Path.empty()) app.ImportActions(app.ActionsPage.Path);
                ui.invalidate();
              });
          ui::actionButton(ui, app.t("actions.export"), "backup", ui::secondary,
                           {.key = "actions-export"})
              .onClick([&] {
                app.SaveActionsExport(app.ActionsPage.Path);
                ui.invalidate();
              });
        });
  });
}

// Only hides the editor; the draft and EditingID stay until OpenNewAction or OpenEditAction
// replaces them.
void closeEditor(App& app, ui::Ui& ui) {
  app.ActionsPage.EditorOpen = false;
  ui.invalidate();
}

// The draft's fields and flags, and the editor's error.
void editorFields(App& app, ui::Ui& ui) {
  // The fields bind straight to the draft, so edits exist only there until Save goes through
  // AddAction.
  actions::Action& d = app.ActionsPage.Draft;
  ui.column().fillWidth().gap(12).children([&] {
    // Two equal columns: both ask for half and give up the gap alike.
    ui.row("act-ids").fillWidth().gap(12).children([&] {
      ui.column().widthPercent(50).minWidth(0).children(
          [&] { ui::field(ui, "act-id", app.t("actions.id"), "", d.ID); });
      ui.column().widthPercent(50).minWidth(0).children(
          [&] { ui::field(ui, "act-name", app.t("actions.name"), "", d.Name); });
    });
    ui::field(ui, "act-command", app.t("actions.command"), "", d.Command);
    ui::field(ui, "act-scope", app.t("actions.scope"), app.t("actions.scopeHint"), d.Scope);
    // Distributions are edited as comma-separated text, outside the draft, and split by AddAction
    // on save.
    ui::field(ui, "act-distros", app.t("actions.distros"), "", app.ActionsPage.DistrosText);
    ui::field(ui, "act-pattern", app.t("actions.pattern"), "", d.Pattern);
    ui::separator(ui);
    ui.row("act-flags").fillWidth().crossGap(2).wrap().children([&] {
      checkBox(ui, "act-terminal", app.t("actions.runInTerminal"), d.RunInTerminal);
      checkBox(ui, "act-confirm", app.t("actions.confirm"), d.Confirm);
      checkBox(ui, "act-stopped", app.t("actions.requiresStopped"), d.RequiresStopped);
      checkBox(ui, "act-sudo", app.t("actions.requiresSudo"), d.RequiresSudo);
    });
    // The editor's own error line; the page hides its copy of the same Err while the editor is
    // open.
    ui::notice(ui, app.ActionsPage.Err, ui::NoticeKind::Failure, "action-editor-error");
  });
}

void viewActionEditor(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  const ui::Vec2 vp = ui.viewport();
  // The card may use all but 56 pixels of the viewport, never less than 160. With an 800-pixel
  // viewport that is 744, a fraction of 0.93; with 100 pixels it is 160, and the fraction is
  // capped at 1. The max with 1 keeps the division away from zero.
  const float maxHeight = std::max(160.f, vp.y - 56);
  ui::Ui::Modal m = ui.modal("action-editor",
                             {.width = 580,
                              .maxWidthFraction = 0.92f,
                              .maxHeightFraction = std::min(1.f, maxHeight / std::max(1.f, vp.y))});
  // A click on the backdrop closes the editor without saving, like Cancel.
  if (m.backdrop.clicked()) closeEditor(app, ui);
  m.card.padding(18, 20)
      .gap(14)
      .radius(16)
      .background(theme::frostedOverCanvas(p, theme::modalGlassBg(p)))
      .border(1, p.Line2);
  m.card.shadow({{0, 16}, 44, theme::withAlpha(theme::Black, 115), -6});
  m.card.children([&] {
    ui.row("action-editor-head")
        .fillWidth()
        .gap(8)
        .alignItems(ui::Align::Center)
        .noShrink()
        .children([&] {
          // An empty EditingID means the draft is a new action.
          const char* title =
              app.ActionsPage.EditingID.empty() ? "actions.new" : "actions.editTitle";
          ui.text(app.t(title), oneLine(15, 600, p.Text)).grow().minWidth(0);
          ui::iconButton(ui, app.t("common.close"), "close", {.key = "action-editor-close"})
              .onClick([&] { closeEditor(app, ui); });
        });

    // The header and button rows do not shrink, so only this body gives up height and scrolls. Its
    // cap is the viewport less 200, never below 120: an 800-pixel viewport allows 600.
    ui.scrollArea("action-editor-body")
        .fillWidth()
        .maxHeight(std::max(120.f, vp.y - 200))
        .shrink(1)
        .children([&] { editorFields(app, ui); });

    ui::separator(ui);
    ui.row("action-editor-buttons")
        .fillWidth()
        .gap(8)
        .justify(ui::Justify::End)
        .noShrink()
        .children([&] {
          ui::actionButton(ui, app.t("common.cancel"), "", ui::secondary,
                           {.key = "action-editor-cancel"})
              .cancelAction()
              .onClick([&] { closeEditor(app, ui); });
          ui::actionButton(ui, app.t("actions.save"), "check", ui::primary,
                           {.key = "action-editor-save"})
              .defaultAction()
              .onClick([&] {
                // AddAction clears Err only when it has saved, so an empty Err means success; on
                // failure the editor stays open and shows the error.
                app.AddAction();
                if (app.ActionsPage.Err.empty()) app.ActionsPage.EditorOpen = false;
                ui.invalidate();
              });
        });
  });
}

}  // namespace

// The editor is drawn after the page so its modal lies on top of it.
void viewActions(App& app, ui::Ui& ui) {
  ui.column("actions-page").fillWidth().gap(14).children([&] {
    ui::pageHeader(ui, app.t("page.actions"), app.t("desc.actions"), [&] {
      ui::actionButton(ui, app.t("actions.add"), "plus", ui::primary, {.key = "actions-add"})
          .onClick([&] {
            app.OpenNewAction();
            ui.invalidate();
          });
    });
    ui::notice(ui, app.ActionsPage.Msg, ui::NoticeKind::Info, "actions-msg");
    // While the editor is open, Err belongs to the editor, which shows it itself.
    if (!app.ActionsPage.EditorOpen)
      ui::notice(ui, app.ActionsPage.Err, ui::NoticeKind::Failure, "actions-err");
    library(app, ui);
    transfer(app, ui);
  });
  if (app.ActionsPage.EditorOpen) viewActionEditor(app, ui);
}

}  // namespace quill::app
