// The settings window's .wslconfig and mirror-sources categories
// (file_categories_view.h).
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "app/pages/configuration/config_state.h"
#include "app/pages/configuration/config_view.h"
#include "app/pages/settings/file_categories_view.h"
#include "app/window/parts.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

using ui::Align;

// The bar's status line: the error, else the message, else the file's path.
void fileStatus(ui::Ui& ui, std::string_view err, std::string_view msg, std::string_view path) {
  const theme::designTokens& p = design(ui);
  std::string_view text = path;
  theme::Color color = p.Text3;
  if (!err.empty()) {
    text = err;
    color = p.Danger;
  } else if (!msg.empty()) {
    text = msg;
    color = p.Success;
  }
  // grow() and minWidth(0) let a long path or error shrink inside the bar instead of pushing the
  // buttons out, and the tooltip still holds the whole text.
  ui.text(text, oneLine(12, 400, color)).grow().minWidth(0).tooltip(text);
}

}  // namespace

void viewGlobalConfigSection(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  // A reference into app.ConfigPage.Global, so the Advanced toggle below flips the app's own flag
  // rather than a copy.
  GlobalConfigState& global = app.ConfigPage.Global;
  ui::panel(ui, "section-wsl").children([&] {
    ui::sectionHeading(ui, app.t("settings.wslTitle"), app.t("settings.wslHint"));
    viewWslRestartNotice(app, ui);
    ui::Element pathRow = ui.row("global-path").fillWidth().padding(8, 12).gap(8).radius(8);
    pathRow.background(p.FieldBg).border(1, p.Line1).alignItems(Align::Center);
    pathRow.children([&] {
      ui::TextStyle st = oneLine(12, 400, p.Text3);
      st.family = ui::FontFamily::Mono;
      ui.text(global.Path, st).grow().minWidth(0).tooltip(global.Path);
      // After a new path is picked, the parsed document is dropped before LoadWSLConfig runs, so
      // the raw editor turns read-only (its readOnly is !global.Document) until the load supplies
      // a new one.
      pathPicker(app, ui, "global-config", global.Path, "open-config", /*disabled=*/false,
                 [a = &app] {
                   a->ConfigPage.Global.Document.reset();
                   a->LoadWSLConfig();
                 });
    });
    ui::separator(ui);
    viewStructuredGlobal(app, ui);
    ui.row().fillWidth().children([&] {
      ui::actionButton(ui, app.t("conf.advanced"), "code", ui::ghost,
                       {.key = "global-advanced", .selected = global.Advanced})
          .onClick([&] { global.Advanced = !global.Advanced; });
    });
    // Read-only until a load has given it the file's text to edit.
    if (global.Advanced) {
      // resetCaret is false, so the caret is left where the user put it from frame to frame.
      ui::editor(ui, "wslconfig", app.t("settings.wslconfig"), global.Text, /*resetCaret=*/false,
                 200, /*readOnly=*/!global.Document);
    }
    configWarning(ui, global.Lines.Text, "global-lines");
    ui::notice(ui, global.Err, ui::NoticeKind::Failure, "global-error");
    ui::notice(ui, global.Msg, ui::NoticeKind::Info, "global-message");
  });
}

void viewGlobalConfigBar(App& app, ui::Ui& ui) {
  const GlobalConfigState& global = app.ConfigPage.Global;
  // Recomputed every frame; it is non-empty when any of GlobalConfigFields is refused, and it then
  // blocks saving below.
  const std::string refused = app.refusedConfigFields(GlobalConfigFields);
  // An existing error outranks the refused-fields text: the refused text is shown in red only when
  // Err is empty, and the message only when neither is set.
  fileStatus(ui, global.Err.empty() ? refused : global.Err, global.Msg, global.Path);
  ui::actionButton(ui, app.t("settings.loadWsl"), "refresh", ui::secondary,
                   {.key = "settings-load-wsl"})
      .noShrink()
      .onClick([&] { app.LoadWSLConfig(); });
  // Nothing is saved while a field is refused: its value would be lost.
  const bool blocked = !global.Document || !global.Err.empty() || !refused.empty();
  ui::actionButton(ui, app.t("settings.saveWsl"), "check", ui::primary,
                   {.key = "settings-save-wsl", .disabled = blocked})
      .noShrink()
      .onClick([&] { app.SaveWSLConfig(); });
}

void viewMirrorSourcesSection(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  // Read once per frame; while a mirror task runs it dims the list to 0.6 opacity, disables each
  // switch and both bar buttons, and makes the JSON editor read-only.
  const bool busy = app.MirrorPage.Status->running();
  ui::panel(ui, "section-mirror").children([&] {
    ui::sectionHeading(ui, app.MirrorPage.Config.Image, app.t("mirror.configHint"));
    ui.column("mirror-sources").fillWidth().opacity(busy ? 0.6f : 1.f).children([&] {
      // The flag puts a separator between rows only, never before the first one.
      bool first = true;
      for (const mirror::Source& s : app.MirrorPage.Config.Sources) {
        if (!first) ui::separator(ui);
        first = false;
        // A copy, so the switch never writes the source's Enabled field itself; a change reaches
        // the configuration only through the callback below.
        bool on = s.Enabled;
        const std::string id = s.ID;
        // The callback holds its own copies of the ID and of busy, not references into this loop.
        // A change is dropped while busy; an accepted one also clears the page's old error and
        // message.
        const std::array<std::function<void(bool)>, 1> changed = {[&app, id, busy](bool value) {
          if (busy) return;
          app.SetMirrorSourceEnabled(id, value);
          app.MirrorPage.Err.clear();
          app.MirrorPage.Msg.clear();
        }};
        ui::settingRow(
            ui, s.Name, s.URL,
            [&] {
              ui::kiteSwitch(ui, "settings-mirror-" + s.ID, s.Name, on, changed).disabled(busy);
            })
            .padding(9, 0)
            .wrap(false);  // long URLs wrap in their own column, the switch stays at the end
      }
    });
    ui::separator(ui);
    // The widget kit's editor, read-only while a mirror task runs.
    ui::InputOptions o = ui::fieldInputOptions(ui);
    o.multiline = true;
    o.readOnly = busy;
    // CaretTop is set by categoryButton when the category changes; it is consumed here once, reset
    // right after the input is built, so only that first frame moves the caret to the top.
    o.resetCaret = app.MirrorPage.CaretTop;
    o.font = {12, 400, ui::FontFamily::Mono};
    o.padding = ui::Edges::all(10);
    ui::Element ed = ui.input("settings-mirror-json", app.MirrorPage.ConfigText, o);
    ui::applyFieldChrome(ui, ed, 8, p.ControlBorder);
    ed.fillWidth().height(240).label(app.t("mirror.configure")).disabled(busy);
    app.MirrorPage.CaretTop = false;
  });
}

void viewMirrorSourcesBar(App& app, ui::Ui& ui) {
  const bool busy = app.MirrorPage.Status->running();
  // The same precedence as the .wslconfig bar: error, then message, then the mirrors file's path.
  fileStatus(ui, app.MirrorPage.Err, app.MirrorPage.Msg, app.MirrorPage.ConfigPath);
  // Reset and save are both disabled while busy, matching the read-only editor, so neither can
  // touch the file during a mirror task.
  ui::actionButton(ui, app.t("mirror.resetConfig"), "refresh", ui::secondary,
                   {.key = "settings-mirror-reset", .disabled = busy})
      .noShrink()
      .onClick([&] { app.ResetMirrorConfig(); });
  ui::actionButton(ui, app.t("mirror.saveConfig"), "check", ui::primary,
                   {.key = "settings-mirror-save", .disabled = busy})
      .noShrink()
      .onClick([&] { app.SaveMirrorConfig(); });
}

}  // namespace quill::app
