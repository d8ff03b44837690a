// The configuration editors' views: the structured fields (text fields,
// switches, the networking-mode menu) drawn over a file's raw text, the
// workspace's configuration tab for /etc/wsl.conf, and the structured part of
// the global .wslconfig editor that the settings window places.
//
// Every field reads its value from the raw text each frame and writes back
// through App::commitConfigField, so the text stays the single source of
// truth. A text field's typing is held as a draft (ConfigPage.Drafts) and
// applied when the field loses the focus.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/pages/configuration/config_state.h"
#include "app/pages/configuration/config_view.h"
#include "app/window/parts.h"
#include "config/ini.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

constexpr std::array<std::string_view, 6> kNetworkModes = {"nat",         "mirrored", "bridged",
                                                           "virtioproxy", "consomme", "none"};

// The parsed text, or nothing after putting the parse error into errText.
std::optional<config::Document> parseBound(const std::string& text, std::string& errText) {
  Result<config::Document> doc = config::Document::Parse(text);
  if (!doc) {
    errText = doc.error().message();
    return std::nullopt;
  }
  return std::move(*doc);
}

// A structured text field bound to section.name of `text`.
void configField(App& app, ui::Ui& ui, std::string_view key, std::string_view label,
                 std::string_view hint, std::string& text, std::string& errText,
                 std::string_view section, std::string_view name) {
  std::optional<config::Document> doc = parseBound(text, errText);
  if (!doc) return;
  const theme::designTokens& p = design(ui);
  const std::string draftKey = configDraftKey(key);
  auto draft = app.ConfigPage.Drafts.find(draftKey);
  // The input edits a copy that lives until the frame is drawn; edits become
  // the draft. Binding the draft itself would leave a dangling binding when
  // the draft is applied and dropped in this frame.
  auto shown = std::make_shared<std::string>(
      draft != app.ConfigPage.Drafts.end() ? draft->second : doc->Get(section, name).value_or(""));
  // Copied: leaving the field below may clear it within this frame.
  const auto refused = app.ConfigPage.FieldErrs.find(draftKey);
  const std::string error = refused != app.ConfigPage.FieldErrs.end() ? refused->second : "";
  ui.column("config-field-" + std::string(key)).fillWidth().gap(5).minWidth(0).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    ui::InputOptions o = ui::fieldInputOptions(ui);
    o.onChange = [&app, draftKey, shown](const std::string& value) {
      app.ConfigPage.Drafts[draftKey] = value;
    };
    ui::Element in = ui::applyFieldChrome(ui, ui.input(key, *shown, o), 6,
                                          error.empty() ? p.ControlBorder : p.Danger);
    in.fillWidth().height(28).label(label);
    if (in.focused()) {
      app.ConfigPage.Focus.insert(draftKey);
    } else if (app.ConfigPage.Focus.erase(draftKey) > 0) {
      app.leaveConfigField(key, text, errText, section, name);
      ui.invalidate();
    }
    // A refused value says why in place of the hint, under its own field.
    if (!error.empty()) {
      ui.text(error, paragraph(12, p.Danger, 1.35f), "config-field-error");
    } else if (!hint.empty()) {
      ui.text(hint, paragraph(12, p.Text3, 1.35f));
    }
  });
}

// A wsl.conf switch: on when section.key is "true", or, with the key absent,
// when WSL's own default (`absent`) is on.
void configBool(App& app, ui::Ui& ui, std::string_view label, std::string_view hint,
                std::string_view section, std::string_view key, bool absent) {
  ConfigPageState& conf = app.ConfigPage;
  std::optional<config::Document> doc = parseBound(conf.Text, conf.Err);
  if (!doc) return;
  const std::optional<std::string> stored = doc->Get(section, key);
  bool on = stored ? *stored == "true" : absent;
  const std::string switchKey = "conf-" + std::string(section) + "-" + std::string(key);
  const std::array<std::function<void(bool)>, 1> changed = {[&](bool value) {
    app.commitConfigField(conf.Text, conf.Err, section, key, value ? "true" : "false");
  }};
  ui::settingRow(ui, label, hint, [&] {
    ui::kiteSwitch(ui, switchKey, label, on, changed);
  }).padding(0);
}

// The networking mode of .wslconfig: a button showing the value and a menu of
// the known modes.
void configNetworkMode(App& app, ui::Ui& ui) {
  GlobalConfigState& global = app.ConfigPage.Global;
  std::optional<config::Document> doc = parseBound(global.Text, global.Err);
  if (!doc) return;
  const theme::designTokens& p = design(ui);
  std::string current = doc->Get("wsl2", "networkingMode").value_or("");
  if (current.empty()) current = "nat";
  const std::string label = app.t("conf.network");
  ui.column("config-network").fillWidth().gap(5).minWidth(0).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    ui::Element button =
        ui.row("network-mode").fillWidth().height(28).padding(0, 10).gap(8).radius(6);
    button.alignItems(ui::Align::Center).interactive().label(label);
    // The text keeps one colour, so the tones' foreground is the border.
    const ui::StateLook look = ui::stateLook(
        button, {.rest = {p.FieldBg, p.ControlBorder}, .hover = {p.HoverSurface, p.Text3}});
    button.background(ui::hoverColor(ui, button, "nm-bg", look.active, look.tones.bg));
    button.border(1, ui::hoverColor(ui, button, "nm-bd", look.active, look.tones.fg));
    button.children([&] {
      ui.text(current, oneLine(13, 400, p.Text)).grow().minWidth(0);
      ui.icon("chevron-down", 12, p.Muted);
    });
    ui::applyPressScale(ui, button);
    if (button.clicked()) ui.openPopover(button);
    if (ui::Element menu = ui.popover(button, ui::Placement::BelowStart)) {
      menu.children([&] {
        for (std::string_view mode : kNetworkModes) {
          const std::string key = "network-" + std::string(mode);
          if (ui::menuItem(ui, mode, {.checked = mode == current, .key = key})) {
            app.commitConfigField(global.Text, global.Err, "wsl2", "networkingMode", mode);
            ui.invalidate();
          }
        }
      });
    }
  });
}

void viewStructuredDistro(App& app, ui::Ui& ui, const wsl::Distro& d) {
  ConfigPageState& conf = app.ConfigPage;
  if (!conf.Loaded) {
    ui::notice(ui, app.t("conf.readFirst"), ui::NoticeKind::Info, "conf-read-first");
    return;
  }
  const theme::designTokens& p = design(ui);
  ui.column("conf-structured")
      .fillWidth()
      .padding(16)
      .gap(14)
      .radius(8)
      .background(p.SubtleFill)
      .children([&] {
        ui.text(app.t("conf.structuredHint"), paragraph(12, p.Muted, 1.35f));
        if (d.Version == 2)
          configBool(app, ui, "systemd", app.t("conf.systemdHint"), "boot", "systemd", false);
        configField(app, ui, "default-user", app.t("manage.user"), app.t("conf.userHint"),
                    conf.Text, conf.Err, "user", "default");
        // WSL runs Windows programs unless the file turns interop off.
        configBool(app, ui, app.t("conf.interop"), "", "interop", "enabled", true);
      });
}

}  // namespace

void configWarning(ui::Ui& ui, std::string_view text, std::string_view key) {
  if (text.empty()) return;
  const theme::designTokens& p = design(ui);
  ui::Element box = ui.row(key).fillWidth().gap(8).padding(8, 12).radius(8);
  box.background(p.WarningSoft).border(1, theme::mix(0.22f, p.WarningSoft, p.Warning));
  box.alignItems(ui::Align::Start).children([&] {
    // The icon sits on the first line of text (12 px text, 1.4 line height).
    ui.box().padding(ui::Edges{1.8f, 0, 0, 0}).noShrink().children([&] {
      ui.icon("alert", 14, p.Warning);
    });
    ui.text(text, paragraph(12, p.Text, 1.4f)).grow().minWidth(0);
  });
}

void viewConfigurationTab(App& app, ui::Ui& ui, const wsl::Distro& d) {
  ConfigPageState& conf = app.ConfigPage;
  const theme::designTokens& p = design(ui);
  ui.row("conf-toolbar").fillWidth().gap(12).alignItems(ui::Align::Center).children([&] {
    ui.text(app.t("detail.configHint"), paragraph(12, p.Text3, 1.4f)).grow().minWidth(0);
    ui::actionButton(ui, app.t("settings.readConf"), "refresh", ui::secondary,
                     {.key = "conf-read", .disabled = conf.Busy})
        .noShrink()
        .onClick([&] { app.ReadConf(); });
  });
  viewDistroRestartNotice(app, ui, d);
  viewStructuredDistro(app, ui, d);
  ui.row("conf-advanced-row").fillWidth().children([&] {
    ui::actionButton(ui, app.t("conf.advanced"), "code", ui::ghost,
                     {.key = "conf-advanced", .selected = conf.Advanced})
        .onClick([&] { conf.Advanced = !conf.Advanced; });
  });
  // Each installation gets its own editor state (caret, scroll). Until the
  // file is read there is nothing to edit, and typing would replace it.
  if (conf.Advanced) {
    ui::editor(ui, "wslconf-" + identity(d), app.t("settings.distroConfig"), conf.Text,
               /*resetCaret=*/false, 200, /*readOnly=*/!conf.Loaded || conf.Busy);
  }
  configWarning(ui, conf.Lines.Text, "conf-lines");
  ui::notice(ui, app.refusedConfigFields(DistroConfigFields), ui::NoticeKind::Failure,
             "conf-refused");
  ui::notice(ui, conf.Err, ui::NoticeKind::Failure, "conf-error");
  ui::notice(ui, conf.Msg, ui::NoticeKind::Info, "conf-message");
}

void viewStructuredGlobal(App& app, ui::Ui& ui) {
  GlobalConfigState& global = app.ConfigPage.Global;
  // One half of a row of fields.
  auto half = [&](const std::function<void()>& content) {
    ui.column().grow().width(0).minWidth(0).children(content);
  };
  auto field = [&](std::string_view key, std::string_view labelKey, std::string_view hint) {
    half([&] {
      configField(app, ui, key, app.t(labelKey), hint, global.Text, global.Err, "wsl2", key);
    });
  };
  ui.column("global-structured").fillWidth().gap(14).children([&] {
    ui.row("global-fields-1").fillWidth().gap(18).alignItems(ui::Align::Start).children([&] {
      field("memory", "conf.memory", "8GB");
      field("processors", "conf.cpu", "1–1024");
    });
    ui.row("global-fields-2").fillWidth().gap(18).alignItems(ui::Align::Start).children([&] {
      field("swap", "conf.swap", "0 / 4GB");
      half([&] { configNetworkMode(app, ui); });
    });
    ui::notice(ui, app.t("conf.networkHint"), ui::NoticeKind::Info, "conf-network-hint");
  });
}

}  // namespace quill::app
