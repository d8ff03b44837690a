// The workspace, the confirmation dialog, the status bar and the activity
// page, the window-wide shortcuts and the per-frame theme.
#include <gtest/gtest.h>

#include "core/error.h"
#include "support/sync.h"
#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

using ui::Key;

// With the default running distribution selected, stop and restart show and start does not; a
// distribution in transition disables start.
TEST(Workspace, LifecycleButtonsFollowTheState) {
  ViewHarness v;
  v.frame(2);
  const std::string start = v.app->t("distro.start"), stop = v.app->t("distro.stop");
  EXPECT_TRUE(v.shows(stop));
  EXPECT_TRUE(v.shows(v.app->t("distro.restart")));
  EXPECT_FALSE(v.shows(start));

  ASSERT_TRUE(v.click("Alpine"));  // in transition
  // Workspace buttons carry the distribution's name in their label, so the lookup hits the
  // selected distribution's button.
  auto startButton = v.find(start + " Alpine");
  ASSERT_TRUE(startButton);
  EXPECT_TRUE(startButton->disabled);
  EXPECT_FALSE(v.shows(stop));

  ASSERT_TRUE(v.click("Debian"));
  startButton = v.find(start + " Debian");
  ASSERT_TRUE(startButton);
  EXPECT_FALSE(startButton->disabled);
  ASSERT_TRUE(v.click(start));
  v.drain();
  // Exactly one backend call, made straight from the click with no dialog.
  EXPECT_EQ(v.backend->count("Lifecycle start Debian"), 1) << "start needs no confirmation";
}

// Stop opens a dialog for the selected default distribution, and Escape closes it with no backend
// call.
TEST(Workspace, StopAsksAndEscapeDismissesWithoutRunning) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("distro.stop")));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Stop);
  EXPECT_TRUE(v.shows(v.app->t("confirm.title")));
  EXPECT_TRUE(v.shows(v.app->t("confirm.stop.body", "archlinux")));

  v.press(Key::Escape);
  EXPECT_FALSE(v.app->Confirm);
  EXPECT_EQ(v.backend->count("Lifecycle"), 0);
  // Nothing queued on dispatch shows that Escape posted no deferred work either.
  EXPECT_EQ(v.dispatch.queued(), 0u);

  // Escape with the dialog closed goes on down the list: the query.
  v.app->DistrosPage.Query = "arch";
  // The same key, with no dialog open, clears the distribution search query.
  v.press(Key::Escape);
  EXPECT_TRUE(v.app->DistrosPage.Query.empty());
}

TEST(Workspace, ConfirmingStopRunsItAndRefreshes) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("distro.stop")));
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  EXPECT_FALSE(v.app->Confirm);
  // The lifecycle result asks for the list; the list's result follows.
  v.drainUntil([&] { return v.backend->count("List") >= 1 && v.dispatch.queued() == 0; });
  EXPECT_EQ(v.backend->count("Lifecycle stop archlinux"), 1);
}

TEST(Workspace, CancelAndBackdropDismissTheDialog) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("distro.restart")));
  ASSERT_TRUE(v.app->Confirm);
  ASSERT_TRUE(v.click(v.app->t("common.cancel")));
  EXPECT_FALSE(v.app->Confirm);

  // Shutdown is asked with an empty Distro, and its body text still shows.
  v.app->AskLifecycle(LifecycleOp::Shutdown, {});
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("confirm.shutdown.body")));
  // Press and release are spread over separate frames so the UI sees a full click on the backdrop.
  v.h.moveMouse({5, 400});  // outside the card
  v.frame();
  v.h.mouseButton(true);
  v.frame();
  v.h.mouseButton(false);
  v.frame(2);
  EXPECT_FALSE(v.app->Confirm);
  EXPECT_EQ(v.backend->count("Lifecycle"), 0);
}

// Unregister is reached through the row's more menu and needs the name typed out: letter case must
// match, and surrounding spaces are accepted.
TEST(Workspace, UnregisterNeedsTheTypedName) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("distro.more") + " archlinux"));
  ASSERT_TRUE(v.click(v.app->t("distro.unregister")));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Unregister);
  EXPECT_TRUE(v.shows(v.app->t("confirm.unregister.title")));
  EXPECT_TRUE(v.shows(v.app->t("confirm.nameField")));

  v.frame(25);          // the card settles (its input is live once it stops moving)
  v.type("ArchLinux");  // the field has the focus when the dialog opens
  EXPECT_EQ(v.app->Confirm->Input, "ArchLinux");
  ASSERT_TRUE(v.click(v.app->t("confirm.unregister.action")));
  ASSERT_TRUE(v.app->Confirm) << "another letter case is refused";
  EXPECT_EQ(v.app->Confirm->Err, v.app->t("confirm.nameMismatch"));
  EXPECT_TRUE(v.shows(v.app->t("confirm.nameMismatch")));
  // A refused name starts no task.
  EXPECT_TRUE(v.tasks->Snapshot().empty());

  v.app->Confirm->Input = "  archlinux ";
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("confirm.unregister.action")));
  EXPECT_FALSE(v.app->Confirm);
  // An accepted unregister becomes a task named after the action and the distribution, not a
  // direct backend call.
  auto tasks = v.tasks->Snapshot();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Kind, "unregister");
  EXPECT_EQ(tasks[0].Title, v.app->t("distro.unregister") + " archlinux");
}

TEST(Workspace, EnterInTheNameFieldConfirms) {
  ViewHarness v;
  v.frame(2);
  // Distros[2] is the Debian entry, which is why "Debian" is typed.
  v.app->AskLifecycle(LifecycleOp::Unregister, v.app->Distros[2]);
  v.frame(25);
  v.type("Debian");
  v.press(Key::Enter);
  v.frame();
  EXPECT_FALSE(v.app->Confirm);
  EXPECT_EQ(v.tasks->Snapshot().size(), 1u);
}

// After a refused name the field keeps the keyboard: typing goes on in it
// and Enter tries again.
TEST(Workspace, ARefusedNameLeavesTheFieldTyping) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("distro.more") + " archlinux"));
  ASSERT_TRUE(v.click(v.app->t("distro.unregister")));
  v.frame(25);
  v.type("archlinu");
  v.press(Key::Enter);
  v.frame();
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Err, v.app->t("confirm.nameMismatch"));
  v.type("x");
  // "archlinu" plus "x" gives "archlinux": the field kept both its text and the focus after the
  // refusal.
  EXPECT_EQ(v.app->Confirm->Input, "archlinux");
  v.press(Key::Enter);
  v.frame();
  EXPECT_FALSE(v.app->Confirm);
  EXPECT_EQ(v.tasks->Snapshot().size(), 1u);
}

// Export from the row menu switches to the backup page's export tab and keeps Ubuntu selected.
TEST(Workspace, MenuExportOpensTheBackupPageOnItsExportTab) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click("Ubuntu"));
  ASSERT_TRUE(v.click(v.app->t("distro.more") + " Ubuntu"));
  ASSERT_TRUE(v.click(v.app->t("backup.export")));
  EXPECT_EQ(v.app->Nav.Page, Page::Backup);
  EXPECT_EQ(v.app->BackupPage.Tab, BackupTab::Export);
  EXPECT_EQ(v.app->Selected, "Ubuntu");
  EXPECT_TRUE(v.shows(v.app->t("page.backup")));
}

// In the wide layout the workspace is always open: "Details" shows the
// overview with the system information, from whatever tab was showing.
TEST(Workspace, MenuDetailsShowsTheOverviewWithTheSystemInformation) {
  // Both a wide and a narrower window, each starting from the management tab, must land on the
  // overview.
  for (ui::Vec2 size : {ui::Vec2{1220, 800}, ui::Vec2{900, 700}}) {
    SCOPED_TRACE(size.x);
    ViewHarness v(size);
    v.app->Select("Ubuntu");
    v.app->DetailsPage.Open = true;
    v.app->DetailsPage.Tab = DetailTab::Management;
    v.frame(2);
    ASSERT_TRUE(v.click(v.app->t("distro.more") + " Ubuntu"));
    ASSERT_TRUE(v.click(v.app->t("distro.details")));
    EXPECT_EQ(v.app->DetailsPage.Tab, DetailTab::Overview);
    EXPECT_TRUE(v.app->DetailsPage.SystemInfoOpen);
    EXPECT_TRUE(v.shows("--distro Ubuntu"));
    EXPECT_TRUE(v.shows(v.app->t("detail.environment")));
  }
}

TEST(Workspace, MenuOffersSetAsDefaultOnlyOnOtherDistributions) {
  ViewHarness v;
  v.frame(2);
  // archlinux is the default, so only Ubuntu's menu offers set-as-default; Escape closes each menu
  // before the next.
  for (auto [name, offered] : {std::pair{"archlinux", false}, std::pair{"Ubuntu", true}}) {
    ASSERT_TRUE(v.click(name));
    ASSERT_TRUE(v.click(v.app->t("distro.more") + " " + name));
    EXPECT_TRUE(v.shows(v.app->t("distro.details")));
    EXPECT_EQ(v.shows(v.app->t("distro.setDefault")), offered) << name;
    v.press(Key::Escape);
  }
  ASSERT_TRUE(v.click(v.app->t("distro.more") + " Ubuntu"));
  ASSERT_TRUE(v.click(v.app->t("distro.setDefault")));
  v.drain();
  // Set-as-default goes straight to the backend with no confirmation.
  EXPECT_EQ(v.backend->count("Lifecycle default Ubuntu"), 1);
}

// Each environment value has a copy button: the value goes to the
// clipboard and the button says so for a moment (on the frame clock).
TEST(Workspace, EnvironmentValuesCopyToTheClipboard) {
  ViewHarness v;
  v.frame(2);
  // LocalIP is filled in by hand so the IP row has a value to copy.
  v.app->DetailsPage.Info.Fetch.LocalIP = "172.20.1.5";
  v.frame();
  const std::string copy = v.app->t("common.copy"), copied = v.app->t("common.copied");
  const std::pair<std::string, std::string> facts[] = {
      {v.app->t("detail.path"), "C:\\WSL\\archlinux"},
      {"GUID", "{archlinux-guid}"},
      {"IP", "172.20.1.5"},
  };
  // Each button is labelled with its fact; after a click its label switches from copy to copied
  // for that fact alone.
  for (const auto& [label, value] : facts) {
    ASSERT_TRUE(v.click(copy + " " + label)) << label;
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), value);
    EXPECT_TRUE(v.shows(copied + " " + label));
    EXPECT_FALSE(v.shows(copy + " " + label));
  }
  v.frame(120);  // two seconds
  // After the wait, every button has gone back to its copy label.
  for (const auto& fact : facts) EXPECT_TRUE(v.shows(copy + " " + fact.first)) << fact.first;
}

TEST(Workspace, SaveFooterOnlyForTheSameInstallation) {
  ViewHarness v;
  // The result is nullopt when there is no save control at all, so EXPECT_FALSE on it checks for
  // absence, not for an enabled button.
  auto saveDisabled = [&]() -> std::optional<bool> {
    if (auto save = quill::test::findControl(v.elements(), v.app->t("settings.saveConf"))) {
      return save->disabled;
    }
    return std::nullopt;
  };
  v.frame(2);
  EXPECT_FALSE(saveDisabled()) << "only the configuration tab has the footer";
  v.app->DetailsPage.Tab = DetailTab::Configuration;
  v.app->ConfigPage.Loaded = true;
  // The footer compares this identity with the current entry: a matching one enables Save, and a
  // changed ID disables it.
  v.app->ConfigPage.Identity = identity(v.app->Distros[0]);
  v.frame(2);
  EXPECT_EQ(saveDisabled(), false);
  // The same name re-registered: another ID, so another installation.
  v.app->Distros[0].ID = "{another}";
  v.frame(2);
  EXPECT_EQ(saveDisabled(), true);
}

// The memory and disk meters show the used amount with the total beside it
// (or under it when the column is narrow), never over it.
TEST(Workspace, MetersShowUsedAndTotal) {
  // The wide window leaves the workspace beside the list; the narrow one opens the details page,
  // where the column is narrow.
  const std::pair<ui::Vec2, bool> layouts[] = {{{1220, 800}, false}, {{800, 600}, true}};
  for (const auto& [viewport, narrow] : layouts) {
    ViewHarness v(viewport);
    // Used memory is MemTotal minus MemAvailable: 734020 kB, about 0.7 GiB, out of 8151212 kB,
    // about 7.8 GiB; disk takes Size and Used from the df line.
    v.app->Resources["archlinux"] = wsl::Resources{
        .Memory = "MemTotal: 8151212 kB\nMemAvailable: 7417192 kB",
        .Disk = "Filesystem Size Used Avail Use% Mounted on\n/dev/sdc 1007G 32.7G 924G 4% /",
        .Load = "0.10 0.20 0.15"};
    v.app->RebuildResourceLabels();
    v.app->Selected = "archlinux";
    v.app->DetailsPage.Open = narrow;
    v.frame(3);
    const std::pair<const char*, const char*> meters[] = {{"0.7 GiB", "/ 7.8 GiB"},
                                                          {"32.7 GiB", "/ 1007 GiB"}};
    for (const auto& [used, total] : meters) {
      auto u = v.find(used), t = v.find(total);
      ASSERT_TRUE(u && t) << used << " at " << viewport.x;
      // Beside means the total starts at or past the used value's right edge and overlaps its
      // height; below means it starts at or under the used value's bottom.
      const bool beside = t->rect.x >= u->rect.x + u->rect.w && t->rect.y < u->rect.y + u->rect.h;
      const bool below = t->rect.y >= u->rect.y + u->rect.h;
      EXPECT_TRUE(beside || below) << used << " at " << viewport.x;
      if (!narrow) {
        EXPECT_TRUE(beside) << "room for both on one line: " << used;
      }
    }
  }
}

// compactCardMetric keeps the used part of "used / total" and borrows the total's unit when the
// used part has none. Empty or dash input gives "—", unitless pairs stay as they are, and a
// trailing percentage is dropped.
TEST(CompactCardMetric, ShortensUsedOfTotal) {
  const std::pair<std::string, std::string> cases[] = {
      {"1.2 / 7.6 GiB", "1.2 GiB"},
      {"512 MiB / 7.6 GiB", "512 MiB"},
      {"1.2 GiB", "1.2 GiB"},
      {"", "—"},
      {"  —  ", "—"},
      {"3 / 4", "3 / 4"},
      {"12 GiB / 251 GiB (5%)", "12 GiB"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(compactCardMetric(in), want) << in;
}

TEST(StatusBar, ShowsCountsTasksAndTheCancelTarget) {
  ViewHarness v;
  v.frame(2);
  // The demo backend has five distributions, two of them running.
  EXPECT_TRUE(v.shows(v.app->t("status.count", 5, 2)));
  EXPECT_TRUE(v.shows(v.app->t("status.tasks") + "  0 / 0"));
  EXPECT_TRUE(v.shows("archlinux")) << "the default distribution";

  // The task reports a stage and then waits on its context, so it stays active until it is
  // canceled or the wait ends.
  auto blocked = [](const quill::Context& ctx, const tasks::StageFunc& stage) -> Status {
    stage("waiting");
    ctx.waitFor(Guard);
    return fail(Error::canceled());
  };
  // Task ends are awaited through the completion callback, not by time.
  Counter finished;
  // The counter is captured by reference, which is why the callback is cleared before the test
  // returns.
  v.tasks->SetOnComplete([&](const tasks::Task&) { finished.add(); });
  auto first = v.tasks->Submit(Context::background(), "a", "test", "First", blocked);
  auto second = v.tasks->Submit(Context::background(), "b", "test", "Second", blocked);
  ASSERT_TRUE(first && second);
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("status.tasks") + "  2 / 2"));
  // The text describes the newest task, the cancel button targets the oldest.
  const std::string label = v.app->t("task.cancel") + " First";
  ASSERT_TRUE(v.shows(label));
  ASSERT_TRUE(v.click(label));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::TaskCancel);
  EXPECT_EQ(v.app->Confirm->Input, *first);
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  // Confirming the cancel leaves the cancel hint as a notice under the archlinux distribution's
  // key.
  EXPECT_EQ(noticeAt(*v.app, "distros/archlinux"), v.app->t("task.cancelHint"));
  ASSERT_TRUE(finished.waitFor(1));
  EXPECT_EQ(finished.value(), 1);
  v.frame();

  // After one task ends, the count reads 1 of 2, and clicking it opens the activity page.
  ASSERT_TRUE(v.click(v.app->t("status.tasks") + "  1 / 2"));
  EXPECT_EQ(v.app->Nav.Page, Page::Activity);
  EXPECT_TRUE(v.shows("Second"));
  EXPECT_TRUE(v.shows("waiting"));
  EXPECT_TRUE(v.shows(v.app->t("task.cancel") + " Second"));
  v.tasks->SetOnComplete({});
}

TEST(StatusBar, ReadinessTextFollowsTheLatestRule) {
  ViewHarness v;
  // The list error wins over loading, loading wins over the WSL version, and each is shown once
  // the one above it clears.
  v.app->Loading = true;
  v.app->ListErr = "wsl.exe: not found";
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("status.wslMissing")));
  v.app->ListErr.clear();
  v.frame();
  EXPECT_TRUE(v.shows(v.app->t("status.loading")));
  v.app->Loading = false;
  v.app->System.Versions =
      parseWSLVersions("WSL 版本： 2.3.26.0\n内核版本： 5.15.167.4-1\nWSLg 版本: 1.0.65");
  v.frame();
  EXPECT_TRUE(v.shows("WSL 2.3.26.0"));
}

TEST(ActivityPage, EmptyStateAndClearFinished) {
  ViewHarness v;
  v.app->Nav.Page = Page::Activity;
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("task.none")));
  // The task's end is awaited through the completion callback, not by time.
  Counter finished;
  v.tasks->SetOnComplete([&](const tasks::Task&) { finished.add(); });
  auto done = v.tasks->Submit(
      Context::background(), "k", "test", "Quick",
      [](const quill::Context&, const tasks::StageFunc&) -> Status { return ok(); });
  ASSERT_TRUE(done);
  ASSERT_TRUE(finished.waitFor(1));
  v.frame(2);
  EXPECT_TRUE(v.shows("Quick"));
  EXPECT_TRUE(v.shows(v.app->t("task.succeeded")));
  // Only unfinished tasks get a cancel button, and clearing removes the finished task, so the
  // empty state comes back.
  EXPECT_FALSE(v.shows(v.app->t("task.cancel") + " Quick"))
      << "a finished task has no cancel button";
  ASSERT_TRUE(v.click(v.app->t("task.clear")));
  EXPECT_TRUE(v.shows(v.app->t("task.none")));
  v.tasks->SetOnComplete({});
}

TEST(Shortcuts, SidebarSettingsSearchAndRefresh) {
  ViewHarness v;
  v.frame(2);
  // Ctrl+B collapses the sidebar, which hides the distribution names.
  v.press(Key::B, true);
  EXPECT_TRUE(v.app->Nav.SidebarCollapsed);
  EXPECT_FALSE(v.shows("Ubuntu"));
  EXPECT_TRUE(v.shows(v.app->t("sidebar.toggle")));

  // Ctrl+, opens the settings window with its baseline ready.
  v.press(Key::Comma, true);
  EXPECT_TRUE(v.app->SettingsPage.Open);
  EXPECT_TRUE(v.app->SettingsPage.BaselineReady);
  v.press(Key::B, true);
  EXPECT_TRUE(v.app->Nav.SidebarCollapsed) << "Ctrl+B does nothing under the settings window";
  v.app->SettingsPage.Query = "tray";
  // Escape closes settings and clears the settings search query in the same step.
  v.press(Key::Escape);
  EXPECT_FALSE(v.app->SettingsPage.Open);
  EXPECT_TRUE(v.app->SettingsPage.Query.empty());

  v.app->Nav.Page = Page::Activity;
  // Ctrl+K returns to the distributions page, reopens the sidebar and moves the focus to the
  // search box; the focus flag is cleared once the box takes it.
  v.press(Key::K, true);
  EXPECT_EQ(v.app->Nav.Page, Page::Distros);
  EXPECT_FALSE(v.app->Nav.SidebarCollapsed);
  EXPECT_FALSE(v.app->Nav.FocusDistroSearch) << "the search box took the request";
  v.frame();
  auto search = v.find(v.app->t("common.search"));
  ASSERT_TRUE(search);
  EXPECT_EQ(v.h.ui().focusedId(), search->id);

  // F5 causes exactly one List call.
  v.press(Key::F5);
  v.drain();
  EXPECT_EQ(v.backend->count("List"), 1);
}

TEST(TitleBar, ButtonsNavigateAndAskBeforeShuttingDown) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("header.install")));
  EXPECT_EQ(v.app->Nav.Page, Page::Install);
  EXPECT_TRUE(v.shows(v.app->t("page.install")));
  // The brand button carries the distributions label and goes back to that page.
  ASSERT_TRUE(v.click(v.app->t("nav.distros")));  // the brand
  EXPECT_EQ(v.app->Nav.Page, Page::Distros);
  ASSERT_TRUE(v.click(v.app->t("distro.shutdown")));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Shutdown);

  // The drag area spans the free middle of the bar.
  auto drag = v.find(v.app->t("titlebar.drag"));
  ASSERT_TRUE(drag);
  EXPECT_GT(drag->rect.w, 400);
  EXPECT_EQ(drag->rect.y, 0);
}

TEST(TitleBar, DrawsWindowButtonsWhenThePlatformHasNone) {
  ViewHarness v;
  int minimized = 0, closed = 0;
  WindowChrome chrome;
  chrome.DrawWindowButtons = true;
  chrome.Minimize = [&] { ++minimized; };
  chrome.Close = [&] { ++closed; };
  // The harness's build step is replaced so that View draws with this chrome.
  v.build = [&](ui::Ui& ui) { View(*v.app, ui, chrome); };
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("titlebar.minimize")));
  ASSERT_TRUE(v.click(v.app->t("common.close")));
  EXPECT_EQ(minimized, 1);
  EXPECT_EQ(closed, 1);
  // The maximize button is shown even though no ToggleMaximize callback is set.
  EXPECT_TRUE(v.shows(v.app->t("titlebar.maximize")));
}

TEST(Design, PaletteFollowsTheThemeSettingAndTheSystem) {
  ViewHarness v;
  // Explicit light and dark ignore the system setting, "system" follows SystemDark, and a named
  // theme maps to its entry in theme::Themes.
  const struct {
    std::string theme;
    bool systemDark;
    theme::designTokens want;
  } cases[] = {
      {"light", true, theme::tokensFor(false, theme::Light)},
      {"dark", false, theme::tokensFor(true, theme::Dark)},
      {"system", true, theme::tokensFor(true, theme::Dark)},
      {"system", false, theme::tokensFor(false, theme::Light)},
      {"nord", false, theme::tokensFor(true, theme::Themes[2])},
  };
  for (const auto& c : cases) {
    v.app->Settings.Theme = c.theme;
    v.app->SystemDark = [&] { return c.systemDark; };
    theme::designTokens seen{};
    // design is read right after View within the same frame, so it reports the palette that View
    // set for this case.
    v.build = [&](ui::Ui& ui) {
      View(*v.app, ui);
      seen = design(ui);
    };
    v.frame();
    EXPECT_EQ(seen, c.want) << c.theme << " system dark " << c.systemDark;
  }
}

}  // namespace
}  // namespace quill::app::test
