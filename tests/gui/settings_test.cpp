// The settings window: opening and closing, the search across sections, the
// categories, preference edits with their dirty state, reset and save, theme
// choices and the compact layout; and the settings controller's save rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "settings/store.h"
#include "support/temp_dir.h"
#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

namespace fs = std::filesystem;
using ui::Key;

// Frames (at 1/60 s) after which the dialog's entering motion has ended.
constexpr int kSettle = 30;

// A harness with the settings window open on `tab`.
struct SettingsWindow {
  // Builds its harness in the member initializer, then selects the tab before OpenSettings so the
  // window opens straight onto that category; the default 1220 by 800 viewport matches
  // ViewHarness's own default.
  explicit SettingsWindow(SettingsTab tab = SettingsTab::General, ui::Vec2 viewport = {1220, 800})
      : v(viewport) {
    v.app->SettingsPage.Tab = tab;
    v.app->OpenSettings();
    // Inputs take text once the card's entering motion has settled.
    v.frame(kSettle);
  }
  App& app() { return *v.app; }
  std::string t(std::string_view key) { return v.app->t(key); }
  // The control named `label` (a text showing the same words is not what a
  // click should reach).
  std::optional<ui::Ui::ElementInfo> control(std::string_view label) {
    // Goes through findLabelled rather than ViewHarness::find, so a plain text with the same
    // words, such as a section heading, is never the element a click lands on.
    return quill::test::findLabelled(v.elements(), label);
  }
  void clickControl(std::string_view label) {
    auto e = control(label);
    // Being an ASSERT inside a helper, a missing control ends only this call and records the
    // failure with the label; the calling test keeps running.
    ASSERT_TRUE(e) << label;
    v.clickAt(e->rect);
  }
  // Ctrl+K and one frame have to come before typing, because characters only reach the search
  // field once it holds focus.
  void search(std::string_view text) {
    v.press(Key::K, true);  // Ctrl+K focuses the search field
    v.frame();
    v.type(text);
  }
  // Each SettingsWindow owns one harness, so every case or test that builds one starts from a
  // fresh App with the sample distributions.
  ViewHarness v;
};

TEST(SettingsWindow, OpensWithCtrlCommaAndClosesWithTheButton) {
  ViewHarness v;
  v.frame(2);
  // Comma together with the ctrl flag is the shortcut; one press both opens the window and sets up
  // the baseline that later edits are compared against.
  v.press(Key::Comma, true);
  EXPECT_TRUE(v.app->SettingsPage.Open);
  EXPECT_TRUE(v.app->SettingsPage.BaselineReady);
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("settings.search")));
  ASSERT_TRUE(v.click(v.app->t("common.close")));
  EXPECT_FALSE(v.app->SettingsPage.Open);
}

// With no search text, only the selected category's sections are drawn, so the Appearance, Tools
// and WSL headings stay hidden on General.
TEST(SettingsWindow, TheGeneralCategoryShowsLanguageAndBehaviourOnly) {
  SettingsWindow w;
  EXPECT_TRUE(w.v.shows(w.t("common.language")));
  EXPECT_TRUE(w.v.shows(w.t("settings.closeToTray")));
  EXPECT_FALSE(w.v.shows(w.t("settings.mode")));
  EXPECT_FALSE(w.v.shows(w.t("settings.terminalLabel")));
  EXPECT_FALSE(w.v.shows(w.t("settings.wslTitle")));
}

TEST(SettingsWindow, SearchShowsTheMatchingSectionsOfEveryCategory) {
  struct Case {
    std::string query;
    std::vector<std::string> shown, hidden;
  };
  // Expected texts are looked up in English directly, independent of any window, because every
  // harness sets Settings.Language to "en".
  auto en = [](std::string_view key) { return std::string(i18n::T("en", key)); };
  const std::string mode = en("settings.mode"), tray = en("settings.closeToTray"),
                    lang = en("common.language"), terminal = en("settings.terminalLabel"),
                    wsl = en("settings.wslTitle"), none = en("settings.noMatch");
  for (const Case& c : {
           Case{"tray", {tray}, {mode, lang, terminal, wsl, none}},
           Case{"  Nord ", {mode, "Nord"}, {tray, lang, terminal, none}},
           Case{"kite", {mode}, {tray, terminal, none}},
           Case{"wt", {terminal}, {mode, tray}},
           Case{"memory", {wsl}, {mode, tray, terminal}},
           Case{"qqqq", {none}, {mode, tray, lang, terminal, wsl}},
       }) {
    SCOPED_TRACE(c.query);
    // A fresh window for each case keeps one query's text and focus from leaking into the next.
    SettingsWindow w(SettingsTab::Appearance);  // a search covers every category, not only this one
    w.search(c.query);
    // The query is stored exactly as typed; "  Nord " keeps its spaces here, yet it still matches
    // the Nord theme and its mode section.
    EXPECT_EQ(w.app().SettingsPage.Query, c.query);
    for (const auto& s : c.shown) EXPECT_TRUE(w.v.shows(s)) << s;
    for (const auto& h : c.hidden) EXPECT_FALSE(w.v.shows(h)) << h;
  }
}

TEST(SettingsWindow, TheClearButtonAndAnotherCategoryEmptyTheSearch) {
  SettingsWindow w;
  w.search("tray");
  w.clickControl(w.t("filter.clearSearch"));
  EXPECT_TRUE(w.app().SettingsPage.Query.empty());

  w.search("tray");
  // Moving to the Tools category through its launchers button empties the query, so only that
  // category's own sections show again.
  w.clickControl(w.t("settings.launchers"));
  EXPECT_EQ(w.app().SettingsPage.Tab, SettingsTab::Tools);
  EXPECT_TRUE(w.app().SettingsPage.Query.empty());
  EXPECT_TRUE(w.v.shows(w.t("settings.terminalLabel")));
  EXPECT_FALSE(w.v.shows(w.t("settings.closeToTray")));
}

TEST(SettingsWindow, AnEditMarksTheSettingsUnsavedAndResetUndoesIt) {
  SettingsWindow w;
  EXPECT_TRUE(w.v.shows(w.t("settings.savedStatus")));
  // While the edits equal the baseline there is no Save button at all, and after Reset there is no
  // Reset button either.
  EXPECT_FALSE(w.control(w.t("settings.save")));
  const bool before = w.app().Settings.CloseToTray;

  w.clickControl(w.t("settings.closeToTray"));
  EXPECT_NE(w.app().Settings.CloseToTray, before);
  EXPECT_TRUE(w.v.shows(w.t("settings.unsaved")));
  ASSERT_TRUE(w.control(w.t("settings.save")));

  w.clickControl(w.t("settings.reset"));
  EXPECT_EQ(w.app().Settings.CloseToTray, before);
  EXPECT_TRUE(w.v.shows(w.t("settings.savedStatus")));
  EXPECT_FALSE(w.control(w.t("settings.reset")));
}

TEST(SettingsWindow, TheLanguageSwitchesAtOnceAndResetSwitchesBack) {
  SettingsWindow w;
  ASSERT_EQ(w.app().Lang, "en");
  // The language takes effect at once: Lang becomes "zh" before any save, so the unsaved status
  // and page title already show in Chinese.
  w.clickControl("中文");
  EXPECT_EQ(w.app().Lang, "zh");
  EXPECT_EQ(w.app().SettingsPage.Language, LanguageChoice::Chinese);
  EXPECT_TRUE(w.v.shows(i18n::T("zh", "settings.unsaved")));
  EXPECT_TRUE(w.v.shows(i18n::T("zh", "page.settings")));

  w.clickControl(i18n::T("zh", "settings.reset"));
  EXPECT_EQ(w.app().Lang, "en");
  EXPECT_EQ(w.app().Settings.Language, "en");
  EXPECT_TRUE(w.v.shows(i18n::T("en", "settings.savedStatus")));
}

TEST(SettingsWindow, AClassicThemeAppliesAtOnceAndLeavesTheEditsClean) {
  SettingsWindow w(SettingsTab::Appearance);
  std::string applied;
  // ThemeApply is replaced so the test can see which id reaches the theme layer without a real
  // renderer.
  w.app().ThemeApply = [&](std::string_view id) { applied = id; };
  w.clickControl("Nord");
  EXPECT_EQ(w.app().Settings.Theme, "nord");
  EXPECT_EQ(applied, "nord");
  // A theme choice also moves the baseline's theme, which is why picking Nord leaves settingsDirty
  // false.
  EXPECT_EQ(w.app().SettingsPage.Baseline.Theme, "nord");
  EXPECT_FALSE(w.app().settingsDirty());
  // A classic theme such as Nord deselects all three mode buttons, while picking Light afterwards
  // selects only that button.
  for (std::string_view mode : {"theme.system", "theme.light", "theme.dark"}) {
    auto b = w.control(w.t(mode));
    ASSERT_TRUE(b) << mode;
    EXPECT_FALSE(b->selected) << mode;
  }
  EXPECT_TRUE(w.control("Nord")->selected);

  w.clickControl(w.t("theme.light"));
  EXPECT_EQ(w.app().Settings.Theme, "light");
  EXPECT_TRUE(w.control(w.t("theme.light"))->selected);
}

// The tasks buttons reach through the settings window (it closes and the
// activity page shows), but not through a confirmation, which must be
// answered first.
TEST(SettingsWindow, TheTasksButtonsLeaveItForTheActivityPage) {
  for (float width : {1220.f, 800.f}) {  // the status bar's button; the narrow title bar's
    SCOPED_TRACE(width);
    SettingsWindow w(SettingsTab::General, {width, 800});
    // The fresh task manager has run nothing, so the status bar's button reads its label followed
    // by "  0 / 0"; at 800 px the narrow title bar's activity entry is used instead.
    const std::string label = width < 1000 ? w.t("nav.activity") : w.t("status.tasks") + "  0 / 0";
    w.clickControl(label);
    EXPECT_FALSE(w.app().SettingsPage.Open);
    EXPECT_EQ(w.app().Nav.Page, Page::Activity);
    EXPECT_TRUE(w.v.shows(w.t("page.activity")));

    // The page is put back to Distros so the later check can tell whether the second click got
    // through.
    w.app().Nav.Page = Page::Distros;
    w.app().Confirm = app::Confirm{.Kind = ConfirmKind::Quit};
    w.v.frame(kSettle);
    w.clickControl(label);
    EXPECT_EQ(w.app().Nav.Page, Page::Distros) << "the confirmation's backdrop takes the click";
  }
}

TEST(SettingsWindow, ANarrowWindowGivesTheCompactLayout) {
  for (float width : {700.f, 1220.f}) {
    SCOPED_TRACE(width);
    SettingsWindow w(SettingsTab::Appearance, {width, 800});
    auto first = w.control("Kite Dark"), third = w.control("One Dark Pro");
    ASSERT_TRUE(first && third);
    const bool compact = width < 760;  // 92 % of the width below 700
    // When compact, the themes sit in two columns, so the third one wraps to a lower row than the
    // first; at 1220 px they share a row.
    EXPECT_EQ(third->rect.y > first->rect.y, compact) << "two theme columns only when compact";
    // Pane width is 152 when compact and 184 otherwise, so the category button measures 132 at 700
    // px and 164 at 1220 px.
    auto category = w.control(w.t("settings.appearance"));
    ASSERT_TRUE(category);
    // The button fills the pane less its 10 px padding on each side.
    EXPECT_NEAR(category->rect.w, (compact ? 152.f : 184.f) - 20.f, 1.5f);
  }
}

// --- saving ---

struct SavedSettings : SettingsWindow {
  SavedSettings() {
    // The store points into a temporary directory, so saves never touch a real settings file and
    // can be read back with Load.
    app().Store = std::make_shared<settings::Store>(settings::Store{.Path = dir / "settings.json"});
    // RuntimeApply records what a save hands to the running app; it stays empty when nothing is
    // applied.
    app().RuntimeApply = [this](const settings::Settings& s) { applied = s; };
  }
  // Both members are built after the base constructor has already opened the window, but before
  // this constructor body swaps in the store.
  quill::test::TempDir dir;
  std::optional<settings::Settings> applied;
};

TEST(SettingsSave, SavingStoresAppliesAndMakesTheEditsTheBaseline) {
  SavedSettings w;
  // The padding spaces are trimmed on save: " 30 " becomes PollSeconds 30 in memory, in the
  // applied settings and in the stored record.
  w.app().SettingsPage.Poll = " 30 ";
  w.v.frame(2);
  w.clickControl(w.t("settings.save"));
  EXPECT_TRUE(w.app().SettingsPage.Err.empty()) << w.app().SettingsPage.Err;
  EXPECT_EQ(w.app().Settings.PollSeconds, 30);
  ASSERT_TRUE(w.applied);
  EXPECT_EQ(w.applied->PollSeconds, 30);
  EXPECT_EQ(w.app().Store->Load().Record.PollSeconds, 30);
  EXPECT_FALSE(w.app().settingsDirty());
  EXPECT_TRUE(w.v.shows(w.t("settings.saved")));

  // The next edit makes it dirty again.
  w.clickControl(w.t("settings.closeToTray"));
  EXPECT_TRUE(w.v.shows(w.t("settings.unsaved")));
  EXPECT_FALSE(w.v.shows(w.t("settings.saved")));
}

TEST(SettingsSave, AnInvalidPollingTextSavesNothing) {
  struct Case {
    std::string poll, err;
  };
  const std::string invalid(i18n::T("en", "settings.pollInvalid"));
  // Non-numeric text ("abc"), trailing units ("3s") and a number too big for an int all give
  // pollInvalid; "1" and "+121" fall outside 2 to 120 and get the range message instead.
  for (const Case& c :
       {Case{"abc", invalid}, Case{"3s", invalid}, Case{"99999999999", invalid},
        Case{"1", "轮询间隔需在 2-120 秒"}, Case{"+121", "轮询间隔需在 2-120 秒"}}) {
    SCOPED_TRACE(c.poll);
    SavedSettings w;
    w.app().SettingsPage.Poll = c.poll;
    w.v.frame(2);
    w.clickControl(w.t("settings.save"));
    EXPECT_EQ(w.app().SettingsPage.Err, c.err);
    // A refused value leaves the store's file unwritten and RuntimeApply uncalled, while the text
    // edits stay in place.
    EXPECT_FALSE(fs::exists(w.dir / "settings.json"));
    EXPECT_FALSE(w.applied);
    EXPECT_TRUE(w.v.shows(c.err));
    EXPECT_TRUE(w.app().settingsDirty()) << "the edits stay";
  }
}

// A refused polling value stays out of the settings: after Reset, choosing a
// theme saves as before.
TEST(SettingsSave, ResetRestoresTheSavedPollingAndThemesSaveAgain) {
  SavedSettings w;
  const int saved = w.app().Settings.PollSeconds;
  // The text is captured before the edit, so the test can check that Reset puts back the same
  // string and not just the number.
  const std::string savedText = w.app().SettingsPage.Poll;
  w.app().SettingsPage.Poll = "1";
  w.v.frame(2);
  w.clickControl(w.t("settings.save"));
  ASSERT_FALSE(w.app().SettingsPage.Err.empty());
  EXPECT_EQ(w.app().Settings.PollSeconds, saved);

  w.clickControl(w.t("settings.reset"));
  EXPECT_EQ(w.app().SettingsPage.Poll, savedText);
  EXPECT_EQ(w.app().Settings.PollSeconds, saved);
  EXPECT_TRUE(w.app().SettingsPage.Err.empty());

  w.app().SettingsPage.Tab = SettingsTab::Appearance;
  w.v.frame(2);
  // A theme click saves on its own, so any error left over from the refused poll value would show
  // here; the stored record proves the save went through.
  w.clickControl("Nord");
  EXPECT_TRUE(w.app().SettingsPage.Err.empty()) << w.app().SettingsPage.Err;
  EXPECT_EQ(w.app().Store->Load().Record.Theme, "nord");
}

// Choosing a theme saves the theme and nothing else: the other edits wait
// for Save, still marked unsaved.
TEST(SettingsSave, AThemeChoiceSavesOnlyTheTheme) {
  SavedSettings w;
  const settings::Settings before = w.app().Settings;
  w.clickControl(w.t("settings.closeToTray"));
  w.clickControl("中文");
  w.app().SettingsPage.Poll = "45";
  w.app().SettingsPage.Tab = SettingsTab::Appearance;
  w.v.frame(2);
  w.clickControl("Nord");

  // The stored record only changes its theme; the tray, language and poll edits made before the
  // click keep their saved values.
  const settings::Settings stored = w.app().Store->Load().Record;
  EXPECT_EQ(stored.Theme, "nord");
  EXPECT_EQ(stored.CloseToTray, before.CloseToTray);
  EXPECT_EQ(stored.Language, before.Language);
  EXPECT_EQ(stored.PollSeconds, before.PollSeconds);
  EXPECT_NE(w.app().Settings.CloseToTray, before.CloseToTray) << "the edit itself stays";
  EXPECT_EQ(w.app().Lang, "zh");
  EXPECT_TRUE(w.app().settingsDirty());
  EXPECT_FALSE(w.applied) << "nothing else was applied";

  // An explicit save afterwards writes the remaining edits and keeps the theme that was already
  // stored.
  w.app().SaveSettingsEdits();
  EXPECT_EQ(w.app().Store->Load().Record.CloseToTray, w.app().Settings.CloseToTray);
  EXPECT_EQ(w.app().Store->Load().Record.Theme, "nord");
}

TEST(SettingsSave, ASignedPollingTextIsAccepted) {
  SavedSettings w;
  // A leading plus sign is accepted: "+12" saves as 12 with no error.
  w.app().SettingsPage.Poll = "+12";
  w.app().SaveSettingsEdits();
  EXPECT_TRUE(w.app().SettingsPage.Err.empty());
  EXPECT_EQ(w.app().Settings.PollSeconds, 12);
}

// --- the WSL configuration category ---

TEST(SettingsWindow, TheWslCategorySavesOnlyALoadedFile) {
  SettingsWindow w(SettingsTab::WSLConfig);
  EXPECT_TRUE(w.v.shows(w.t("settings.wslTitle")));
  auto save = w.control(w.t("settings.saveWsl"));
  ASSERT_TRUE(save);
  // The WSL Save button is disabled until a document has been loaded.
  EXPECT_TRUE(save->disabled) << "nothing loaded yet";

  quill::test::TempDir d;
  // Pointing the global path at an empty temporary directory keeps the load away from the user's
  // own .wslconfig and means no file is found.
  w.app().ConfigPage.Global.Path = (d / ".wslconfig").string();
  w.clickControl(w.t("settings.loadWsl"));
  // Loading runs asynchronously, so drain waits for the dispatched result before the page is
  // checked.
  w.v.drain();
  // Even with no file on disk, the load yields a Document, and that is enough to enable Save.
  EXPECT_TRUE(w.app().ConfigPage.Global.Document);
  EXPECT_TRUE(w.v.shows("文件不存在，保存后创建"));
  EXPECT_FALSE(w.control(w.t("settings.saveWsl"))->disabled);
}

}  // namespace
}  // namespace quill::app::test

namespace quill::app::test {
namespace {

// A saved .wslconfig waiting for WSL's restart: the notice sits on the page
// and in the status bar, its button asks for the shutdown over the window,
// and a list with nothing running takes it away.
TEST(SettingsWindow, APendingRestartOfWslAsksForTheShutdown) {
  SettingsWindow w(SettingsTab::WSLConfig);
  const std::string pending = w.t("restart.pendingWsl");
  EXPECT_FALSE(w.v.shows(pending));
  w.app().Pending.wslConfigSaved(w.app().Distros);
  w.v.frame(kSettle);
  // Layer 1 is the settings window over the page and layer 0 holds the status bar, so the two
  // copies of the notice are told apart by layer.
  auto onPage = w.v.find(pending, 1);
  ASSERT_TRUE(onPage);
  auto inStatusBar = w.v.find(pending, 0);
  ASSERT_TRUE(inStatusBar);
  // The status bar's copy sits lower on screen than the one on the settings page.
  EXPECT_GT(inStatusBar->rect.y, onPage->rect.y);

  std::optional<ui::Ui::ElementInfo> button;
  for (const auto& e : w.v.elements()) {
    // Matching on the page copy's layer picks the settings window's restart button over any copy
    // in the status bar; the loop keeps the last match.
    if (e.interactive && e.layer == onPage->layer && e.label == w.t("restart.wsl")) button = e;
  }
  ASSERT_TRUE(button);
  w.v.clickAt(button->rect);
  ASSERT_TRUE(w.app().Confirm);
  EXPECT_EQ(w.app().Confirm->Kind, ConfirmKind::Shutdown);
  w.v.frame(kSettle);
  auto body = w.v.findTop(w.t("confirm.shutdown.body"));
  ASSERT_TRUE(body);
  // The shutdown confirmation is drawn on a higher layer than the settings window, so it is what a
  // click reaches.
  EXPECT_GT(body->layer, onPage->layer) << "the confirmation shows over the settings window";
  // Escape is sent before the snapshot is applied.
  w.v.press(Key::Escape);

  std::vector<wsl::Distro> stopped = w.app().Distros;
  // Every distribution is marked stopped, and once that snapshot is applied the pending WSL
  // restart clears, both from the page and from the status bar.
  for (wsl::Distro& d : stopped) d.State = wsl::State::Stopped;
  EXPECT_TRUE(w.app().ApplySnapshot({stopped, {}, ""}));
  w.v.frame(kSettle);
  EXPECT_FALSE(w.v.shows(pending));
}

}  // namespace
}  // namespace quill::app::test
