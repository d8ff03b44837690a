// App without a window: New, refreshing, selection, the asynchronous helper
// with and without a dispatcher, extension discovery and the theme methods.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/app.h"
#include "app/core/async.h"
#include "app/core/demo.h"
#include "app/core/real.h"
#include "app_fakes.h"
#include "core/files.h"
#include "i18n/i18n.h"
#include "platform/exec_runner.h"
#include "support/temp_dir.h"
#include "wsl/client.h"

namespace quill::app {
namespace {

namespace fs = std::filesystem;
using test::distro;

class AppTest : public ::testing::Test {
 protected:
  std::shared_ptr<test::FakeBackend> backend = std::make_shared<test::FakeBackend>();
  // App without a settings store, action library or task manager, so every call on it runs inline.
  std::unique_ptr<App> app = New(backend, nullptr, nullptr, nullptr);
};

TEST_F(AppTest, NewStartsOnTheDistroPageWithDefaults) {
  EXPECT_EQ(app->Nav.Page, Page::Distros);
  EXPECT_EQ(app->Settings, settings::Defaults());
  EXPECT_EQ(app->Lang, "zh");
  // Index 2 is the default theme "dark" in the theme list.
  EXPECT_EQ(app->SettingsPage.ThemeIdx, 2);  // dark
  // The poll interval is held as editable text.
  EXPECT_EQ(app->SettingsPage.Poll, "5");
  EXPECT_EQ(app->Notices.find("distros"), nullptr);
}

TEST(AppNew, LoadsSettingsAndShowsALoadErrorOnTheFirstPage) {
  quill::test::TempDir dir;
  // The store points at a file in the temporary folder, so each run starts with no saved settings.
  auto store = std::make_shared<settings::Store>(settings::Store{.Path = dir / "settings.json"});
  settings::Settings saved = settings::Defaults();
  saved.Language = "en";
  saved.Theme = "nord";
  saved.PollSeconds = 12;
  ASSERT_TRUE(store->Save(saved));
  auto a = New(std::make_shared<test::FakeBackend>(), store, nullptr, nullptr);
  EXPECT_EQ(a->Lang, "en");
  EXPECT_EQ(a->SettingsPage.Language, LanguageChoice::English);
  // "nord" sits at position 5 of the theme list, the same index that SetTheme(5) maps back to.
  EXPECT_EQ(a->SettingsPage.ThemeIdx, 5);
  EXPECT_EQ(a->SettingsPage.Poll, "12");
  EXPECT_EQ(a->Notices.find("distros"), nullptr);
  // t() translates through the loaded language, here "en".
  EXPECT_EQ(a->t("resource.stopped"), "Available when running");

  // The settings file is overwritten with invalid JSON; New falls back to the defaults and posts
  // an error notice on the first page.
  ASSERT_TRUE(core::writeFileAtomic(store->Path, "{not json"));
  auto broken = New(std::make_shared<test::FakeBackend>(), store, nullptr, nullptr);
  ASSERT_NE(broken->Notices.find("distros"), nullptr);
  EXPECT_EQ(broken->Notices.find("distros")->Tone, NoticeTone::Error);
  EXPECT_EQ(broken->Settings, settings::Defaults());
}

TEST(AppNew, FinishedTasksRequestARefreshAndChangesRedraw) {
  test::Counter redraws, refreshes;  // outlive App, whose end waits for its callbacks
  auto tm = std::make_shared<tasks::Manager>();
  auto a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, tm);
  a->Invalidate = [&] { redraws.add(); };
  a->RequestRefresh = [&] { refreshes.add(); };
  // A task that succeeds at once; finishing it should lead to a refresh request and at least one
  // redraw.
  ASSERT_TRUE(tm->Submit(Context::background(), "k", "kind", "title",
                         [](const Context&, const tasks::StageFunc&) { return ok(); }));
  ASSERT_TRUE(refreshes.waitFor(1));
  EXPECT_GT(redraws.value(), 0);
}

TEST_F(AppTest, RefreshWithoutHooksListsInlineAndKeepsAListedSelection) {
  backend->list = std::vector{distro("Ubuntu"), distro("Debian", wsl::State::Stopped)};
  app->Selected = "Debian";
  int redraws = 0;
  app->Invalidate = [&] { ++redraws; };
  app->Refresh();
  EXPECT_EQ(app->Distros.size(), 2u);
  // The selection is kept while it is still listed; the next refresh drops it once it no longer
  // is.
  EXPECT_EQ(app->Selected, "Debian");
  EXPECT_EQ(app->ListErr, "");
  EXPECT_EQ(redraws, 0);  // inline calls request no redraw

  backend->list = std::vector{distro("Ubuntu")};
  app->Refresh();
  EXPECT_EQ(app->Selected, "");
}

TEST_F(AppTest, RefreshFailureEmptiesTheListAndSelection) {
  app->Distros = {distro("Ubuntu")};
  app->Selected = "Ubuntu";
  backend->list = fail("列表失败");
  app->Refresh();
  // A failed list shows its error and empties both the list and the selection.
  EXPECT_EQ(app->ListErr, "列表失败");
  EXPECT_TRUE(app->Distros.empty());
  EXPECT_EQ(app->Selected, "");
}

TEST_F(AppTest, RefreshGoesThroughRequestRefreshWhenInstalled) {
  int requests = 0;
  app->RequestRefresh = [&] { ++requests; };
  app->Refresh();
  EXPECT_EQ(requests, 1);
  // With the hook installed, the backend's List is never called directly.
  EXPECT_EQ(backend->count("List"), 0);
}

TEST_F(AppTest, RefreshOnlineSuccessAndFailure) {
  backend->online = std::vector<wsl::Online>{{"Ubuntu-24.04", "Ubuntu 24.04 LTS"}};
  app->RefreshOnline();
  ASSERT_EQ(app->InstallPage.Online.size(), 1u);
  // A successful online refresh fills the list and clears its error; a failure empties the list
  // and shows the error.
  EXPECT_EQ(app->InstallPage.OnlineErr, "");

  backend->online = fail("在线列表为空或格式无法识别");
  app->RefreshOnline();
  EXPECT_TRUE(app->InstallPage.Online.empty());
  EXPECT_EQ(app->InstallPage.OnlineErr, "在线列表为空或格式无法识别");
}

TEST_F(AppTest, DispatchedResultIsAppliedOnTheDispatcherThreadThenRedraws) {
  test::ManualDispatcher ui;
  app->Dispatch = ui.hook();
  int redraws = 0;
  app->Invalidate = [&] { ++redraws; };
  backend->list = std::vector{distro("Ubuntu")};

  app->Refresh();
  // The backend call has finished, but its result sits queued until the dispatcher runs it.
  app->waitBackground();
  EXPECT_TRUE(app->Distros.empty());  // not before the UI thread runs it
  // runAll returns the number of queued callbacks it ran, here one, and applying the result
  // triggers one redraw.
  EXPECT_EQ(ui.runAll(), 1);
  EXPECT_EQ(app->Distros.size(), 1u);
  EXPECT_EQ(redraws, 1);
}

TEST_F(AppTest, ResultsArrivingAfterTheDispatcherIsGoneAreDropped) {
  test::ManualDispatcher ui;
  app->Dispatch = ui.hook();
  test::Gate listing;
  // The list call blocks until the gate opens, so the dispatcher can close while the call is still
  // in progress.
  backend->onList = [&] { listing.wait(); };
  backend->list = std::vector{distro("Ubuntu")};
  app->Distros = {distro("Old")};

  app->Refresh();
  ui.close();  // the window closes while the call is still running
  listing.open();
  app->waitBackground();
  // Nothing was queued after the close, so the old list stays.
  EXPECT_EQ(ui.runAll(), 0);
  ASSERT_EQ(app->Distros.size(), 1u);
  EXPECT_EQ(app->Distros[0].Name, "Old");
}

TEST_F(AppTest, AsyncWorkGetsTheApplicationToken) {
  Context appCtx = Context::background().withCancel();
  // The App's context is cancelled before the work starts; with no Dispatch hook the completion
  // runs inline, so `seen` is set before async returns.
  app->Context = appCtx;
  appCtx.cancel();
  std::optional<Error> seen;
  async(
      *app, [](const Context& ctx) { return ctx.err(); },
      [&](std::optional<Error> err) { seen = std::move(err); });
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->is(ErrorKind::Canceled));
}

TEST_F(AppTest, SelectResetsTheEditorTargetAndLoadsDetailsOnce) {
  int loads = 0;
  app->pages.LoadDetails = [&](App&) { ++loads; };
  app->ConfigPage.Loaded = true;
  app->ConfigPage.Text = "[boot]";
  app->ConfigPage.Identity = "x";
  // Generation is expected to rise by exactly one when the target changes.
  uint64_t generation = app->ConfigPage.Generation;

  app->Select("Ubuntu");
  EXPECT_EQ(app->Selected, "Ubuntu");
  EXPECT_EQ(app->ConfigPage.Target, "Ubuntu");
  EXPECT_FALSE(app->ConfigPage.Loaded);
  EXPECT_EQ(app->ConfigPage.Text, "");
  EXPECT_EQ(app->ConfigPage.Identity, "");
  EXPECT_EQ(app->ConfigPage.Generation, generation + 1);
  EXPECT_EQ(loads, 1);

  // Selecting the same name again changes nothing: no reset and no second load.
  app->Select("Ubuntu");
  EXPECT_EQ(app->ConfigPage.Generation, generation + 1);
  EXPECT_EQ(loads, 1);
}

TEST_F(AppTest, ClearSelection) {
  app->DetailsPage.Open = true;
  // With nothing selected, only the details pane closes, and the generation is left alone.
  app->clearSelection();  // nothing selected: only the pane closes
  EXPECT_FALSE(app->DetailsPage.Open);

  app->Selected = "Ubuntu";
  app->ConfigPage.Target = "Ubuntu";
  app->DetailsPage.Open = true;
  app->DetailsPage.Err = "x";
  app->DetailsPage.Busy = true;
  app->DetailsPage.Info.ID = "{id}";
  uint64_t generation = app->ConfigPage.Generation;
  app->clearSelection();
  EXPECT_EQ(app->Selected, "");
  EXPECT_EQ(app->ConfigPage.Target, "");
  EXPECT_EQ(app->ConfigPage.Generation, generation + 1);
  EXPECT_FALSE(app->DetailsPage.Open);
  EXPECT_EQ(app->DetailsPage.Err, "");
  EXPECT_FALSE(app->DetailsPage.Busy);
  EXPECT_EQ(app->DetailsPage.Info.ID, "");
}

TEST(Identity, JoinsNameIDAndPathWithZeroBytes) {
  // The explicit length of 5 keeps the embedded NULs; a plain literal would stop at the first one.
  EXPECT_EQ(identity(distro("a", wsl::State::Running, "b", "c")), std::string("a\0b\0c", 5));
  // The separators keep differently split fields apart.
  EXPECT_NE(identity(distro("ab", wsl::State::Running, "", "c")),
            identity(distro("a", wsl::State::Running, "b", "c")));
}

TEST(PageNames, EachPageHasTheNameItsKeysAreBuiltFrom) {
  const std::pair<Page, std::string_view> pages[] = {{Page::Distros, "distros"},
                                                     {Page::Install, "install"},
                                                     {Page::Backup, "backup"},
                                                     {Page::Actions, "actions"},
                                                     {Page::Activity, "activity"}};
  for (const auto& [page, name] : pages) {
    EXPECT_EQ(toName(page), name);
    // Each page's name converts back to the page.
    EXPECT_EQ(pageNamed(name), page) << name;
  }
  EXPECT_EQ(pageNamed("settings"), std::nullopt) << "an overlay, not a page";
  // Matching is case-sensitive.
  EXPECT_EQ(pageNamed("Distros"), std::nullopt);
}

TEST(Extensions, DiscoveredAtTheCallSite) {
  test::FakeBackend plain;
  // extension<T> returns null when the backend does not provide that interface.
  EXPECT_EQ(extension<AdvancedBackend>(plain), nullptr);
  EXPECT_EQ(extension<FastfetchBackend>(plain), nullptr);
  EXPECT_EQ(extension<BatchResourcesBackend>(plain), nullptr);
  EXPECT_EQ(extension<ImportTargetBackend>(plain), nullptr);
  EXPECT_EQ(extension<CheckedConfigBackend>(plain), nullptr);

  Demo demo;
  // Demo provides only the advanced and fastfetch extensions.
  EXPECT_NE(extension<AdvancedBackend>(demo), nullptr);
  EXPECT_NE(extension<FastfetchBackend>(demo), nullptr);
  EXPECT_EQ(extension<BatchResourcesBackend>(demo), nullptr);
  EXPECT_EQ(extension<ImportTargetBackend>(demo), nullptr);
  EXPECT_EQ(extension<CheckedConfigBackend>(demo), nullptr);

  Real real(wsl::New(std::make_shared<platform::ExecRunner>()));
  // Real provides all five extensions.
  EXPECT_NE(extension<AdvancedBackend>(real), nullptr);
  EXPECT_NE(extension<FastfetchBackend>(real), nullptr);
  EXPECT_NE(extension<BatchResourcesBackend>(real), nullptr);
  EXPECT_NE(extension<ImportTargetBackend>(real), nullptr);
  EXPECT_NE(extension<CheckedConfigBackend>(real), nullptr);
}

// --- theme ---

class AppThemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store file sits in a fresh temporary folder, and ThemeApply records each value handed to
    // the UI.
    store = std::make_shared<settings::Store>(settings::Store{.Path = dir / "settings.json"});
    app = New(std::make_shared<test::FakeBackend>(), store, nullptr, nullptr);
    app->ThemeApply = [this](std::string_view v) { applied.emplace_back(v); };
  }
  quill::test::TempDir dir;
  std::shared_ptr<settings::Store> store;
  std::unique_ptr<App> app;
  std::vector<std::string> applied;
};

TEST_F(AppThemeTest, SetThemeByPositionAppliesAndSaves) {
  app->SetTheme(5);
  EXPECT_EQ(app->Settings.Theme, "nord");
  EXPECT_EQ(app->SettingsPage.ThemeIdx, 5);
  EXPECT_EQ(applied, std::vector<std::string>{"nord"});
  EXPECT_EQ(store->Load().Record.Theme, "nord");

  // Any index outside the list falls back to position 0, "system".
  app->SetTheme(12);  // outside the list: the first option
  EXPECT_EQ(app->Settings.Theme, "system");
  EXPECT_EQ(app->SettingsPage.ThemeIdx, 0);
  EXPECT_EQ(store->Load().Record.Theme, "system");
}

TEST_F(AppThemeTest, SetThemeIDNormalises) {
  app->SetThemeID("dracula");
  // "dracula" sits at position 8.
  EXPECT_EQ(app->SettingsPage.ThemeIdx, 8);
  // An unknown ID is normalised to the default "dark"; the hook receives the normalised value each
  // time.
  app->SetThemeID("no-such-theme");
  EXPECT_EQ(app->Settings.Theme, "dark");
  EXPECT_EQ(app->SettingsPage.ThemeIdx, 2);
  EXPECT_EQ(applied, (std::vector<std::string>{"dracula", "dark"}));
  EXPECT_EQ(store->Load().Record.Theme, "dark");
}

TEST_F(AppThemeTest, ApplyThemeHandsOverTheNormalisedValueWithoutRewriting) {
  app->Settings.Theme = "bogus";
  // The hook gets the normalised value while the stored setting keeps its raw text.
  app->ApplyTheme();
  EXPECT_EQ(applied, std::vector<std::string>{"dark"});
  EXPECT_EQ(app->Settings.Theme, "bogus");
}

TEST_F(AppThemeTest, PersistThemeWritesPendingEditsAndReportsFailure) {
  // The whole Settings record is saved, so a pending poll edit is persisted along with the theme.
  app->Settings.PollSeconds = 9;  // an unsaved edit goes along
  app->SetThemeID("light");
  EXPECT_EQ(store->Load().Record.PollSeconds, 9);
  EXPECT_EQ(app->SettingsPage.Err, "");

  ASSERT_TRUE(core::writeFileAtomic(dir / "file", "x"));
  // The path's parent is a regular file, so the save must fail; Err is set, but the new theme
  // stays in memory.
  store->Path = dir / "file" / "settings.json";  // its folder cannot exist
  app->SetThemeID("dark");
  EXPECT_NE(app->SettingsPage.Err, "");
  EXPECT_EQ(app->Settings.Theme, "dark");  // still in effect
}

}  // namespace
}  // namespace quill::app
