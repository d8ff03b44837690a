// The settings window: a modal dialog with the categories and the search
// field on the left and the chosen category (or the search results) on the
// right, above a sticky bar with the save state and the buttons of the
// category. Preference edits are held against a baseline (App::settingsDirty)
// and saved together; the theme and the language apply at once. The global
// .wslconfig and the mirror sources are edited here too
// (file_categories_view.cpp).
//
// What it does not do: save anything itself (the App operations do), or keep
// state of its own beyond the toolkit's keyed hover and focus state.
#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/settings/file_categories_view.h"
#include "app/pages/settings/settings_state.h"
#include "app/pages/settings/settings_view.h"
#include "app/window/page_notice.h"
#include "app/window/parts.h"
#include "core/strings.h"
#include "i18n/i18n.h"
#include "theme/color.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/kit.h"

namespace quill::app {

namespace {

using ui::Align;

// The window's content width and the compact form below 700 px of it.
constexpr float kCardWidth = 780;
// available is min(780, 0.92 × viewport width): a 720 px viewport gives 662.4, which is compact;
// an 800 px one gives 736, which is not. Compact narrows the left pane from 184 to 152 px and the
// theme grid from three columns to two.
constexpr float kCompactBelow = 700;

// The icon name also builds the button's key, "settings-cat-" plus the icon, so icons must differ
// between entries of kCategories.
struct Category {
  SettingsTab tab;
  std::string_view icon;
};

// Display order of the left pane; the labels follow from the tab.
constexpr std::array<Category, 5> kCategories = {{{SettingsTab::General, "sliders"},
                                                  {SettingsTab::Appearance, "palette"},
                                                  {SettingsTab::Tools, "wrench"},
                                                  {SettingsTab::MirrorSources, "install"},
                                                  {SettingsTab::WSLConfig, "globe"}}};

// General breaks out to the return after the switch, so any value outside the listed tabs gets the
// General label too.
std::string categoryLabel(const App& app, SettingsTab tab) {
  switch (tab) {
    case SettingsTab::General: break;
    case SettingsTab::WSLConfig: return app.t("settings.global");
    case SettingsTab::Appearance: return app.t("settings.appearance");
    case SettingsTab::Tools: return app.t("settings.launchers");
    case SettingsTab::MirrorSources: return app.t("mirror.configure");
  }
  return app.t("settings.catGeneral");
}

// Trimmed, so a query made only of blanks counts as empty and the category is shown.
std::string_view trimmedQuery(const App& app) { return core::trimSpace(app.SettingsPage.Query); }

// Whether a section with these search terms (already in the current
// language) matches the query; an empty query matches all.
bool settingsMatchesQuery(const App& app, std::span<const std::string> terms) {
  // The query and each term are lowercased and a term matches when it contains the query as a
  // substring: "DAR" finds "dark", "nor" finds "nord".
  const std::string q = core::toLowerAscii(trimmedQuery(app));
  if (q.empty()) return true;
  return std::any_of(terms.begin(), terms.end(), [&](const std::string& term) {
    return core::toLowerAscii(term).find(q) != std::string::npos;
  });
}

// --- search terms of each section, in the current language ---

std::vector<std::string> appearanceTerms(const App& app) {
  // Translated labels are mixed with fixed English words, so theme names and "dark" or "light"
  // find the section in either interface language.
  return {app.t("settings.appearance"),
          app.t("settings.mode"),
          app.t("theme.classic"),
          "theme",
          "light",
          "dark",
          "kite",
          "one dark",
          "nord",
          "dracula",
          "tokyo",
          "gruvbox",
          "catppuccin"};
}
std::vector<std::string> languageTerms(const App& app) {
  // Both language names are listed as written, so either one finds the switch whatever language is
  // in use.
  return {app.t("common.language"), app.t("settings.languageHint"), "language", "english", "中文"};
}
std::vector<std::string> behaviourTerms(const App& app) {
  return {app.t("settings.behavior"),
          app.t("settings.closeToTray"),
          app.t("settings.trayHint"),
          app.t("settings.poll"),
          app.t("settings.pollHint"),
          "tray",
          "poll"};
}
std::vector<std::string> toolTerms(const App& app) {
  return {app.t("settings.launchers"),
          app.t("settings.terminalLabel"),
          app.t("settings.terminalHint"),
          app.t("settings.ideLabel"),
          app.t("settings.ideHint"),
          "terminal",
          "ide",
          "code",
          "wt",
          "cmd"};
}
// Besides the file name, the structured fields' labels are included, so searching for memory or
// swap shows the .wslconfig section.
std::vector<std::string> wslTerms(const App& app) {
  return {app.t("settings.global"),
          ".wslconfig",
          app.t("conf.memory"),
          app.t("conf.cpu"),
          app.t("conf.swap"),
          app.t("conf.network"),
          "wsl"};
}

// --- left pane ---

void searchBox(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui::Element box =
      ui.row("settings-search-box").fillWidth().height(28).padding(ui::Edges{0, 5, 0, 8}).gap(6);
  box.radius(6).background(p.FieldBg).alignItems(Align::Center).noShrink();
  // The border turns to the accent colour while focus is anywhere inside the box, which in
  // practice means the input.
  box.border(1, box.focusWithin() ? p.Accent : p.Line1);
  box.children([&] {
    ui.icon("search", 12, p.Text3);
    const std::string label = app.t("settings.search");
    ui::InputOptions o = ui::fieldInputOptions(ui);
    o.hint =
        i18n::T(app.Lang, "settings.search");  // static: the hint is read when the frame is drawn
    o.padding = {};                            // the box around it holds the inset
    // The input writes straight into Query; as soon as its trimmed form is not empty, viewSections
    // draws search results instead of the category.
    ui::Element in = ui.input("settings-search", app.SettingsPage.Query, o);
    in.grow().minWidth(0).height(26).label(label);
    // The Command+K shortcut moves focus into the search field.
    if (ui.shortcut({ui::Key::K, ui::ModCommand})) ui.requestFocus(in.id());
    // Shown for any non-empty query, blanks included, even though a blank query already shows the
    // category.
    if (!app.SettingsPage.Query.empty()) {
      ui::Element clear =
          ui.box("settings-search-clear").size(16, 16).radius(4).noShrink().centerContent();
      clear.interactive().label(app.t("filter.clearSearch"));
      const ui::StateLook look = ui::stateLook(
          clear, {.rest = {theme::Color{0, 0, 0, 0}, p.Text3}, .hover = {p.HoverSidebar, p.Text}});
      clear.background(look.tones.bg);
      clear.children([&] { ui.icon("close", 11, look.tones.fg); });
      clear.onClick([&] {
        // Clearing the query brings back the chosen category on the next frame, which invalidate
        // asks for.
        app.SettingsPage.Query.clear();
        ui.invalidate();
      });
    }
  });
}

void categoryButton(App& app, ui::Ui& ui, const Category& c) {
  const theme::designTokens& p = design(ui);
  SettingsPageState& page = app.SettingsPage;
  const bool selected = page.Tab == c.tab;
  const std::string label = categoryLabel(app, c.tab);
  ui::Element b = ui.row("settings-cat-" + std::string(c.icon))
                      .fillWidth()
                      .height(30)
                      .radius(6)
                      .padding(0, 8)
                      .gap(7);
  b.alignItems(Align::Center)
      .justify(ui::Justify::Start)
      .interactive()
      .selected(selected)
      .label(label);
  const ui::StateLook look = ui::stateLook(b,
                                           {.rest = {theme::Color{0, 0, 0, 0}, p.Text3},
                                            .hover = {p.HoverSidebar, p.Text2},
                                            .selected = ui::Tones{p.NavSelected, p.Text}},
                                           selected);
  b.background(ui::hoverColor(ui, b, "scat-bg", look.active, look.tones.bg));
  const theme::Color text = ui::hoverColor(ui, b, "scat-fg", look.active, look.tones.fg);
  b.children([&] {
    // A selected category's icon takes the accent colour while its label keeps the state's text
    // colour.
    ui.icon(c.icon, 14, selected ? p.Accent : text);
    ui.text(label, oneLine(13, selected ? 500 : 400, text)).minWidth(0);
  });
  ui::applyPressScale(ui, b);
  if (b.clicked()) {
    // CaretTop is raised only when moving to another category, so the mirror JSON editor starts at
    // its top when reached; clicking the current category leaves its caret alone.
    if (page.Tab != c.tab) app.MirrorPage.CaretTop = true;
    page.Tab = c.tab;
    // A category click also ends any search, so the category replaces the results.
    page.Query.clear();
    ui.invalidate();
  }
}

void leftPane(App& app, ui::Ui& ui, bool compact) {
  const theme::designTokens& p = design(ui);
  ui::Element pane =
      ui.column("settings-sidebar").width(compact ? 152 : 184).noShrink().fillHeight();
  pane.padding(12, 10)
      .gap(8)
      .background(theme::modalSidebarBg(p))
      .border(1, p.Line1, ui::SideRight);
  pane.children([&] {
    ui.box().padding(2, 6).children(
        [&] { ui.text(app.t("page.settings"), oneLine(14, 600, p.Text)); });
    searchBox(app, ui);
    // The category list grows, which keeps the separator and the version tag at the pane's bottom.
    ui.column("settings-categories").grow().fillWidth().gap(2).children([&] {
      for (const Category& c : kCategories) categoryButton(app, ui, c);
    });
    ui::separator(ui);
    ui::TextStyle tag = oneLine(10, 400, p.Text4);
    tag.family = ui::FontFamily::Mono;
    ui.box().padding(2, 4).children([&] { ui.text(app.t("settings.versionTag"), tag); });
  });
}

// --- sections ---

void modeSelector(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  struct Mode {
    std::string_view id, icon;
  };
  // The index of each mode here is the position passed to ChooseTheme and compared with ThemeIdx,
  // so this order decides which mode each button picks.
  constexpr std::array<Mode, 3> modes = {
      {{"system", "system"}, {"light", "sun"}, {"dark", "moon"}}};
  ui::Element track =
      ui.row("appearance-mode").height(28).gap(2).padding(2).radius(6).background(p.TrackBg);
  track.border(1, p.Line2).alignItems(Align::Center).noShrink();
  track.children([&] {
    for (size_t i = 0; i < modes.size(); ++i) {
      const int pos = static_cast<int>(i);
      const bool selected = app.SettingsPage.ThemeIdx == pos;
      // Labels come from "theme.system", "theme.light" and "theme.dark".
      const std::string label = app.t("theme." + std::string(modes[i].id));
      ui::Element b =
          ui.row(modes[i].id).height(22).padding(0, 8).gap(5).radius(4).alignItems(Align::Center);
      b.interactive().selected(selected).label(label);
      const ui::StateLook look =
          ui::stateLook(b,
                        {.rest = {theme::Color{0, 0, 0, 0}, p.Text3},
                         .hover = {p.HoverSurface, p.Text},
                         .selected = ui::Tones{p.Dark ? p.Inset : p.Surface, p.Text}},
                        selected);
      b.background(ui::hoverColor(ui, b, "mode-bg", look.active, look.tones.bg));
      const theme::Color text = ui::hoverColor(ui, b, "mode-fg", look.active, look.tones.fg);
      b.children([&] {
        ui.icon(modes[i].icon, 12, text);
        ui.text(label, oneLine(12, selected ? 600 : 400, text));
      });
      if (b.clicked()) {
        // ChooseTheme applies the mode and moves the baseline's Theme with it, so choosing a mode
        // never leaves an unsaved edit.
        app.ChooseTheme(pos);
        ui.invalidate();
      }
    }
  });
}

void themeCard(App& app, ui::Ui& ui, const theme::Theme& th) {
  const theme::designTokens& p = design(ui);
  // The card's own tokens, built from its theme, so each card previews that theme's canvas, lines
  // and colours; only the selection border uses the current design's accent.
  const theme::designTokens own = theme::tokensFor(theme::isDarkAppearance(th), th);
  const bool selected = app.Settings.Theme == th.ID;
  ui::Element card =
      ui.column("swatch-" + std::string(th.ID)).grow().width(0).minWidth(0).gap(6).padding(8, 9);
  card.radius(8)
      .background(own.Canvas)
      .interactive()
      .label(th.Name)
      .tooltip(th.Name)
      .selected(selected);
  const bool hovered = card.hovered();
  if (selected) {
    card.border(1.5f, p.Accent);
  } else {
    // An unselected card's border moves from Line2 to the stronger Line4 while hovered.
    card.border(1, ui::hoverColor(ui, card, "tc-bd", hovered, hovered ? own.Line4 : own.Line2));
  }
  card.children([&] {
    ui.row().fillWidth().gap(4).alignItems(Align::Center).children([&] {
      ui.text(th.Name, oneLine(12, selected ? 600 : 400, own.Text)).grow().minWidth(0);
      if (selected) ui.icon("check", 11, own.Accent);
    });
    ui.row().gap(4).children([&] {
      // Six dots sampling the theme's accent, status, text and inset colours.
      for (theme::Color c :
           {own.Accent, own.Success, own.Warning, own.Danger, own.Text, own.Inset}) {
        ui.box().size(6, 6).radius(3).background(c);
      }
    });
  });
  ui::applyPressScale(ui, card);
  if (card.clicked()) {
    app.ChooseThemeID(th.ID);
    ui.invalidate();
  }
}

// The mode selector and the theme cards, two columns of them when compact.
void appearanceSection(App& app, ui::Ui& ui, bool compact) {
  const theme::designTokens& p = design(ui);
  const size_t columns = compact ? 2 : 3;
  ui.column("section-appearance").fillWidth().gap(6).children([&] {
    ui::settingGroup(ui, "appearance-group").children([&] {
      ui::settingRow(ui, app.t("settings.mode"), app.t("settings.modeHint"),
                     [&] { modeSelector(app, ui); });
      ui::insetSeparator(ui);
      ui.column("classic").fillWidth().padding(11, 14).gap(9).children([&] {
        ui.row().fillWidth().gap(8).alignItems(Align::End).children([&] {
          ui.text(app.t("theme.classic"), oneLine(13, 500, p.Text)).noShrink();
          ui.text(app.t("theme.classicHint"), oneLine(12, 400, p.Text3)).minWidth(0);
        });
        // The built-in Dark and Light lead, followed by every entry of theme::Themes.
        std::vector<const theme::Theme*> all = {&theme::Dark, &theme::Light};
        for (const theme::Theme& th : theme::Themes) all.push_back(&th);
        ui.column("classic-themes").fillWidth().gap(8).children([&] {
          // Chunks the list into rows of `columns`: 9 themes in 3 columns start rows at 0, 3 and
          // 6; in 2 columns at 0, 2, 4, 6 and 8, and the last row holds one card and one filler.
          for (size_t start = 0; start < all.size(); start += columns) {
            ui.row(std::to_string(start))
                .fillWidth()
                .gap(8)
                .alignItems(Align::Stretch)
                .children([&] {
                  for (size_t i = start; i < start + columns; ++i) {
                    if (i < all.size()) {
                      themeCard(app, ui, *all[i]);
                    } else {
                      ui.box().grow().width(0);  // keeps the last row's cards as wide as the others
                    }
                  }
                });
          }
        });
      });
    });
  });
}

void languageSection(App& app, ui::Ui& ui) {
  ui::settingGroup(ui, "section-language").children([&] {
    ui::settingRow(ui, app.t("common.language"), app.t("settings.languageHint"), [&] {
      // In LanguageChoice order.
      const std::array<std::string, 2> labels = {"中文", "English"};
      int shown = static_cast<int>(app.SettingsPage.Language);
      ui::tabsChanged(
          ui, "language", shown,
          [&](int index) { app.SetLanguage(static_cast<LanguageChoice>(index)); }, labels);
    });
  });
}

void behaviourSection(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui.column("section-behaviour").fillWidth().gap(6).children([&] {
    ui::settingGroupLabel(ui, app.t("settings.behavior"));
    ui::settingGroup(ui, "behaviour-group").children([&] {
      const std::string tray = app.t("settings.closeToTray");
      ui::settingRow(ui, tray, app.t("settings.trayHint"),
                     [&] { ui::kiteSwitch(ui, "close-to-tray", tray, app.Settings.CloseToTray); });
      ui::insetSeparator(ui);
      const std::string poll = app.t("settings.poll");
      ui::settingRow(ui, poll, app.t("settings.pollHint"), [&] {
        // The interval is kept as typed text; it is parsed only on save, where text that isn't an
        // integer gives the settings.pollInvalid error and nothing is stored.
        ui::compactInput(ui, "poll", poll, app.SettingsPage.Poll, 76);
        ui.text(app.t("settings.secondsUnit"), oneLine(12, 400, p.Text3));
      });
    });
  });
}

void toolsSection(App& app, ui::Ui& ui) {
  // Narrower inputs below an 820 px viewport, for both tool rows.
  const float inputWidth = ui.viewport().x < 820 ? 180.f : 236.f;
  ui.column("section-tools").fillWidth().gap(6).children([&] {
    ui::settingGroup(ui, "tools-group").children([&] {
      const std::string terminal = app.t("settings.terminalLabel");
      ui::settingRow(ui, terminal, app.t("settings.terminalHint"), [&] {
        // The command is edited directly in Settings; ResetSettingsEdits copies the baseline back
        // over it.
        ui::compactInput(ui, "terminal", terminal, app.Settings.TerminalCommand, inputWidth);
      });
      ui::insetSeparator(ui);
      const std::string ide = app.t("settings.ideLabel");
      ui::settingRow(ui, ide, app.t("settings.ideHint"),
                     [&] { ui::compactInput(ui, "ide", ide, app.Settings.IDEPath, inputWidth); });
    });
  });
}

// The sections whose search terms match the query, in every category.
void viewSearchResults(App& app, ui::Ui& ui, bool compact) {
  bool shown = false;
  // A section is drawn only when one of its terms matches, and any match marks that something was
  // shown.
  auto show = [&](const std::vector<std::string>& terms, const std::function<void()>& draw) {
    if (!settingsMatchesQuery(app, terms)) return;
    draw();
    shown = true;
  };
  show(appearanceTerms(app), [&] { appearanceSection(app, ui, compact); });
  show(languageTerms(app), [&] { languageSection(app, ui); });
  show(behaviourTerms(app), [&] { behaviourSection(app, ui); });
  show(toolTerms(app), [&] { toolsSection(app, ui); });
  // The .wslconfig section is searchable; the mirror sources have no terms here, so they never
  // appear among results.
  show(wslTerms(app), [&] { viewGlobalConfigSection(app, ui); });
  // With no section matched, a single placeholder is drawn instead.
  if (shown) return;
  const theme::designTokens& p = design(ui);
  ui.column("settings-no-match")
      .fillWidth()
      .padding(32, 16)
      .gap(6)
      .alignItems(Align::Center)
      .children([&] {
        ui.icon("search", 22, p.Text4);
        ui.text(app.t("settings.noMatch"), textStyle(13, 400, p.Text3));
      });
}

void viewSections(App& app, ui::Ui& ui, bool compact) {
  // Only what the user did in this window; page notices stay on their pages.
  if (const PageNotice* n = app.Notices.show("settings", ui.now())) {
    noticeCard(app, ui, "settings", *n);
    if (auto next = NoticeBoard::nextChange(*n, ui.now())) ui.wakeAfter(*next);
  }
  // A non-empty trimmed query replaces the chosen category with results from every category.
  if (!trimmedQuery(app).empty()) {
    viewSearchResults(app, ui, compact);
    return;
  }
  switch (app.SettingsPage.Tab) {
    case SettingsTab::General:
      languageSection(app, ui);
      behaviourSection(app, ui);
      break;
    case SettingsTab::WSLConfig: viewGlobalConfigSection(app, ui); break;
    case SettingsTab::Appearance: appearanceSection(app, ui, compact); break;
    case SettingsTab::Tools: toolsSection(app, ui); break;
    case SettingsTab::MirrorSources: viewMirrorSourcesSection(app, ui); break;
  }
}

// --- sticky bar ---

// The preference categories' save state, and reset and save while dirty.
void preferencesBar(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  const SettingsPageState& page = app.SettingsPage;
  const bool dirty = app.settingsDirty();
  ui.row("settings-status").grow().minWidth(0).gap(6).alignItems(Align::Center).children([&] {
    // An error outranks unsaved edits, which outrank the last save's message; with none of them
    // the saved status shows.
    if (!page.Err.empty()) {
      ui.icon("alert", 14, p.Danger);
      ui.text(page.Err, oneLine(12, 400, p.Danger)).minWidth(0).tooltip(page.Err);
    } else if (dirty) {
      ui.box().size(6, 6).radius(3).background(p.Warning).noShrink();
      ui.text(app.t("settings.unsaved"), oneLine(12, 500, p.Text)).minWidth(0);
    } else if (!page.Msg.empty()) {
      ui.icon("check", 14, p.Success);
      ui.text(page.Msg, oneLine(12, 400, p.Success)).minWidth(0);
    } else {
      ui.text(app.t("settings.savedStatus"), oneLine(12, 400, p.Text3)).minWidth(0);
    }
  });
  // Reset and save appear only while dirty, so after a failed save with nothing changed the error
  // stands alone.
  if (dirty) {
    ui::actionButton(ui, app.t("settings.reset"), "", ui::ghost, {.key = "settings-reset"})
        .noShrink()
        .onClick([&] { app.ResetSettingsEdits(); });
    ui::actionButton(ui, app.t("settings.save"), "check", ui::primary, {.key = "settings-save"})
        .noShrink()
        .onClick([&] { app.SaveSettingsEdits(); });
  }
}

void viewSettingsStickyBar(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  ui::Element bar = ui.row("settings-sticky-bar").noShrink().fillWidth().padding(9, 18).gap(8);
  bar.alignItems(Align::Center)
      .background(theme::modalSidebarBg(p))
      .border(1, p.Line1, ui::SideTop);
  bar.children([&] {
    // The bar follows the chosen tab even while search results are shown, so its buttons act on
    // that tab's file or preferences.
    switch (app.SettingsPage.Tab) {
      case SettingsTab::WSLConfig: viewGlobalConfigBar(app, ui); break;
      case SettingsTab::MirrorSources: viewMirrorSourcesBar(app, ui); break;
      case SettingsTab::General:
      case SettingsTab::Appearance:
      case SettingsTab::Tools: preferencesBar(app, ui); break;
    }
  });
}

void viewSettingsTwoPane(App& app, ui::Ui& ui) {
  // Called each frame but takes the baseline only the first time, so every later frame compares
  // with that same snapshot.
  app.ensureSettingsBaseline();
  const theme::designTokens& p = design(ui);
  const float available = std::min(kCardWidth, 0.92f * ui.viewport().x);
  const bool compact = available < kCompactBelow;
  ui::Element panes =
      ui.row("settings-panes").fillWidth().grow().minHeight(0).alignItems(Align::Stretch);
  panes.background(theme::frostedOverCanvas(p, theme::modalGlassBg(p)));
  panes.children([&] {
    leftPane(app, ui, compact);
    ui.column("settings-main").grow().minWidth(0).fillHeight().children([&] {
      ui.row("settings-header")
          .noShrink()
          .fillWidth()
          .padding(14, 22)
          .gap(8)
          .alignItems(Align::Center)
          .children([&] {
            const std::string title = categoryLabel(app, app.SettingsPage.Tab);
            ui.text(title, oneLine(15, 600, p.Text)).grow().minWidth(0);
            // cancelAction marks this button as the dialog's cancel action.
            ui::iconButton(ui, app.t("common.close"), "close", {.key = "settings-close"})
                .cancelAction()
                .onClick([&] {
                  app.CloseSettings();
                  ui.invalidate();
                });
          });
      // minHeight(0) lets the scroll area shrink inside the column, so the sticky bar below stays
      // in view.
      ui.scrollArea("settings-scroll").grow().fillWidth().minHeight(0).children([&] {
        ui.column("settings-content")
            .fillWidth()
            .padding(ui::Edges{4, 22, 24, 22})
            .gap(16)
            .children([&] { viewSections(app, ui, compact); });
      });
      // Drawn after and outside the scroll area, so it keeps its place while the content scrolls.
      viewSettingsStickyBar(app, ui);
    });
  });
}

}  // namespace

void viewSettingsWindow(App& app, ui::Ui& ui) {
  const theme::designTokens& p = design(ui);
  const ui::Vec2 vp = ui.viewport();
  // The height is vp.y − 60 clamped to 420..600, then capped at 88 % of vp.y: 800 gives 600; 500
  // gives 440; 400 gives 420 capped to 352, below the 420 floor.
  const float height = std::min(std::clamp(vp.y - 60, 420.f, 600.f), 0.88f * vp.y);
  // The tasks buttons reach through: they close this window themselves.
  ui::Ui::Modal m = ui.modal(
      "settings-modal", {.width = kCardWidth, .maxWidthFraction = 0.92f, .letCommandsPass = true});
  // A click on the backdrop closes the window and clears its search.
  if (m.backdrop.clicked()) {
    app.CloseSettings();
    ui.invalidate();
  }
  m.card.height(height)
      .radius(16)
      .background(theme::frostedOverCanvas(p, theme::modalGlassBg(p)))
      .border(1, p.Line2)
      .clip();
  m.card.shadow({{0, 20}, 52, theme::withAlpha(theme::Black, 122), -8});
  m.card.children([&] {
    // Asked inside the window, which owns the keyboard; not in the frame
    // that opened it, where the same press did the opening.
    if (ui.state(m.card.id()).createdFrame != ui.frameNumber() &&
        ui.shortcut({ui::Key::Comma, ui::ModCommand})) {
      app.CloseSettings();
      ui.invalidate();
    }
    // Every frame of the open window goes through the two panes, which also take the baseline on
    // first use.
    viewSettingsTwoPane(app, ui);
  });
}

}  // namespace quill::app
