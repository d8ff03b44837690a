// The install page (catalogue and mirror tabs), the backup page and the path
// picker, in headless frames over a fake backend.
#include <gtest/gtest.h>

#include "core/error.h"
#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

// Stands in for the file dialogs: remembers the last request so the test
// can answer it.
struct FakeDialogs {
  // The kind string of the last request, such as "new-directory", "open-tar" or "save-tar" in the
  // tests below.
  std::string kind;
  // The callback from the last request; the test calls it with a path and a status to answer the
  // dialog.
  std::function<void(std::string, Status)> done;
  // Replaces the app's ChoosePath hook; each new request overwrites kind and done, so only the
  // latest request can be answered.
  void install(App& app) {
    app.ChoosePath = [this](std::string k, std::function<void(std::string, Status)> d) {
      kind = std::move(k);
      done = std::move(d);
    };
  }
};

// Tall enough that the mirror page's source list and editor are on screen.
constexpr ui::Vec2 kTall{1220, 1700};

// The switch labelled `name` (the row's title shows the same text).
std::optional<ui::Ui::ElementInfo> switchFor(ViewHarness& v, std::string_view name) {
  // Looks the switch up among the current frame's elements by the text it shares with its row's
  // title.
  return quill::test::findControl(v.elements(), name);
}

// Starts from the built-in configuration with an absolute install root and every source turned
// off; tests switch on single sources by index when they need them.
mirror::Config offlineConfig() {
  mirror::Config c = mirror::BuiltinConfig();
  c.InstallRoot = "/srv/wsl";
  for (mirror::Source& s : c.Sources) s.Enabled = false;  // nothing may reach the network
  return c;
}

TEST(InstallPage, FetchesTheCatalogueOnRequestAndInstallsARow) {
  ViewHarness v;
  v.app->Nav.Page = Page::Install;
  // Starting on the mirror tab lets the test check that the fetch button moves to the catalogue
  // tab.
  v.app->InstallPage.Tab = InstallTab::Mirror;  // the mirror tab is where the page opens
  v.backend->online = std::vector<wsl::Online>{{"Ubuntu-24.04", "Ubuntu 24.04 LTS"},
                                               {"Debian", "Debian GNU/Linux"}};
  v.frame(2);
  EXPECT_TRUE(v.shows("Probe sources, verify the image, then import a new WSL 2 environment."));
  EXPECT_EQ(v.backend->count("Online"), 0) << "opening the page does not fetch";

  // The tab switches at the click, before any result; drain then runs the background fetch and
  // applies its list.
  ASSERT_TRUE(v.click("Fetch online list"));
  EXPECT_EQ(v.app->InstallPage.Tab, InstallTab::Catalogue);
  v.drain();
  EXPECT_TRUE(v.shows("Choose your next environment from the WSL catalog."));
  EXPECT_TRUE(v.shows("Debian GNU/Linux"));
  EXPECT_TRUE(
      v.shows("Fetched with wsl --list --online. Installation does not launch the distribution."));

  // The task key lowercases the name: "Ubuntu-24.04" becomes "create:ubuntu-24.04", while the
  // title keeps the original case.
  ASSERT_TRUE(v.click("Install Ubuntu-24.04"));
  auto list = v.tasks->Snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Key, "create:ubuntu-24.04");
  EXPECT_EQ(list[0].Title, "Install Ubuntu-24.04");
}

TEST(InstallPage, AnEmptyOrFailedCatalogueShowsTheHintAndTheError) {
  ViewHarness v;
  v.app->Nav.Page = Page::Install;
  v.app->InstallPage.Tab = InstallTab::Catalogue;
  v.frame(2);
  EXPECT_TRUE(v.shows("Fetch the catalog, then choose a Linux distribution to install."));

  // The fake backend's catalogue becomes a failure; the error shows while the empty-catalogue hint
  // stays on the page.
  v.backend->online = fail("wsl.exe 不可用");
  ASSERT_TRUE(v.click("Fetch online list"));
  v.drain();
  EXPECT_TRUE(v.shows("wsl.exe 不可用"));
  EXPECT_TRUE(v.shows("Fetch the catalog, then choose a Linux distribution to install."));
}

TEST(MirrorPage, ChecksRunsSwitchesSourcesAndEditsTheConfiguration) {
  ViewHarness v(kTall);
  v.app->Nav.Page = Page::Install;
  v.app->MirrorPage.Config = offlineConfig();
  v.app->MirrorPage.ConfigText = v.app->MirrorPage.Config.JSON();
  v.frame(2);
  EXPECT_TRUE(v.shows("Ubuntu 24.04 LTS (amd64)"));
  // The built-in configuration takes the publisher's digest; one of its own
  // shows its first characters.
  EXPECT_TRUE(v.shows("SHA-256 from the publisher"));
  // A digest of 64 'a' characters; the badge shows its first eight followed by an ellipsis.
  v.app->MirrorPage.Config.SHA256 = std::string(64, 'a');
  v.frame(1);
  EXPECT_TRUE(v.shows("SHA-256 aaaaaaaa…"));
  EXPECT_TRUE(v.shows("Sources & probe results"));
  EXPECT_TRUE(v.shows("Disabled"));

  // With every source off, testing is refused with a message and no task is submitted.
  ASSERT_TRUE(v.click("Test sources"));
  EXPECT_TRUE(v.shows("Enable at least one source first."));
  EXPECT_TRUE(v.tasks->Snapshot().empty());

  // A switch turns its source on at once and rewrites the editor text.
  const mirror::Source first = v.app->MirrorPage.Config.Sources[0];
  // Setting the editor text to "unsaved" first lets the next checks prove that the switch rewrote
  // it from the configuration.
  v.app->MirrorPage.ConfigText = "unsaved";
  auto toggle = switchFor(v, first.Name);
  ASSERT_TRUE(toggle);
  v.clickAt(toggle->rect);
  EXPECT_TRUE(v.app->MirrorPage.Config.Sources[0].Enabled);
  EXPECT_EQ(v.app->MirrorPage.ConfigText, v.app->MirrorPage.Config.JSON());
  EXPECT_TRUE(v.shows("Not tested"));

  // The editor and its save button appear only after "Configure sources" is clicked.
  ASSERT_FALSE(v.shows("Save sources"));
  ASSERT_TRUE(v.click("Configure sources"));
  ASSERT_TRUE(v.shows("Save sources"));
  mirror::Config relative = v.app->MirrorPage.Config;
  // A relative install root such as "wsl" is refused on save with the absolute-path message.
  relative.InstallRoot = "wsl";
  v.app->MirrorPage.ConfigText = relative.JSON();
  ASSERT_TRUE(v.click("Save sources"));
  EXPECT_TRUE(v.shows("Enter an absolute installation path."));
  // The built-in sources refill the editor text but are not applied until the following save.
  ASSERT_TRUE(v.click("Use built-in sources"));
  EXPECT_TRUE(v.shows("Built-in sources filled in; save to apply."));
  ASSERT_TRUE(v.click("Save sources"));
  EXPECT_TRUE(v.shows("Settings saved"));
  // After that save the configuration's install root is /srv/wsl.
  EXPECT_EQ(v.app->MirrorPage.Config.InstallRoot, "/srv/wsl");
}

TEST(MirrorPage, DrawsTheRunStatusFromTheSnapshot) {
  ViewHarness v(kTall);
  v.app->Nav.Page = Page::Install;
  v.app->MirrorPage.Config = offlineConfig();
  v.app->MirrorPage.Config.Sources[1].Enabled = true;
  v.app->MirrorPage.Config.Sources[2].Enabled = true;
  const mirror::Source fast = v.app->MirrorPage.Config.Sources[1],
                       broken = v.app->MirrorPage.Config.Sources[2];
  // The status is written directly through change, with no task running, so the page is drawn
  // purely from this snapshot.
  v.app->MirrorPage.Status->change([&](MirrorRunStatus& s) {
    s.Phase = MirrorPhase::Downloading;
    s.TaskID = "task-7";
    // The broken source is listed first and the fast one second; the page still marks the fast one
    // "Best".
    s.Results = {{.Source = broken, .Error = "connection refused"},
                 {.Source = fast,
                  .Latency = std::chrono::milliseconds(42),
                  .BytesPerSecond = 3 * 1048576.0}};
    s.Failures = {"checksum mismatch"};
    s.Source = fast.Name;
    s.BytesDone = 1048576;
    s.BytesTotal = 4 * 1048576;
  });
  v.frame(2);
  EXPECT_TRUE(v.shows("Downloading image"));
  // 1048576 of 4 × 1048576 bytes reads as 1.0 MiB / 4.0 MiB, or 25%.
  EXPECT_TRUE(v.shows("1.0 MiB / 4.0 MiB · 25%"));
  // 3 × 1048576 bytes per second is drawn as 3.0 MiB/s beside the 42 ms latency.
  EXPECT_TRUE(v.shows("42 ms · 3.0 MiB/s"));
  EXPECT_TRUE(v.shows("connection refused"));
  EXPECT_TRUE(v.shows("Best"));
  EXPECT_TRUE(v.shows("Download failed; tried the next source · checksum mismatch"));
  EXPECT_TRUE(v.find("Find best source & install")->disabled);
  // Cancelling opens a confirmation carrying the task id instead of cancelling at once.
  ASSERT_TRUE(v.click("Cancel task"));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::TaskCancel);
  EXPECT_EQ(v.app->Confirm->Input, "task-7");
  v.app->Confirm.reset();

  // After a failed installation the first button retries it; after a failed
  // probe the page is as before. Testing the sources stays on offer.
  v.app->MirrorPage.Status->change([](MirrorRunStatus& s) {
    s.Mode = MirrorRunMode::Install;
    s.Phase = MirrorPhase::Failed;
    s.Error = "no reachable mirror";
  });
  v.frame(2);
  EXPECT_TRUE(v.shows("no reachable mirror"));
  ASSERT_TRUE(v.find("Retry install"));
  EXPECT_FALSE(v.find("Retry install")->disabled);
  EXPECT_FALSE(v.shows("Find best source & install"));
  ASSERT_TRUE(v.find("Test sources"));
  EXPECT_FALSE(v.find("Test sources")->disabled);
  // In probe-only mode a failure offers no retry, only testing the sources again.
  v.app->MirrorPage.Status->change([](MirrorRunStatus& s) {
    s.Mode = MirrorRunMode::ProbeOnly;
    s.Phase = MirrorPhase::Failed;
    s.Error = "No reachable source. Inspect probe results or use the WSL catalog.";
  });
  v.frame(2);
  EXPECT_FALSE(v.shows("Retry install"));
  ASSERT_TRUE(v.find("Test sources"));
  EXPECT_FALSE(v.find("Test sources")->disabled) << "a failed probe can be run again";

  v.app->MirrorPage.Status->change([](MirrorRunStatus& s) {
    s.Phase = MirrorPhase::Done;
    s.Source.clear();
    s.BytesDone = 0;
    // With 5 × 1048576 bytes in total and the phase Done, the page reports "Written 5.0 MiB".
    s.BytesTotal = 5 * 1048576;
    s.Error.clear();
  });
  v.frame(2);
  EXPECT_TRUE(v.shows("Written 5.0 MiB"));
  EXPECT_TRUE(v.shows("Test sources"));

  // A refused run shows the step it never got past, its refusal, and open
  // controls.
  v.app->MirrorPage.Status->change([](MirrorRunStatus& s) {
    // Assigning a fresh status clears every earlier field; the refused run shows the first step,
    // testing sources, as the one it never got past.
    s = MirrorRunStatus{.Phase = MirrorPhase::Refused, .Error = "busy elsewhere"};
  });
  v.frame(2);
  EXPECT_TRUE(v.shows("Testing sources"));
  EXPECT_TRUE(v.shows("busy elsewhere"));
  EXPECT_FALSE(v.shows("Cancel task"));
  EXPECT_FALSE(v.find("Find best source & install")->disabled);
  EXPECT_TRUE(v.shows("Test sources"));
}

TEST(InstallPage, InstalledCatalogueEntriesAreMarkedAndCannotBeInstalledAgain) {
  ViewHarness v;  // Ubuntu and Debian among the installed ones
  v.app->Nav.Page = Page::Install;
  v.app->InstallPage.Tab = InstallTab::Catalogue;
  // Three entries: "debian" and "UBUNTU" match installed distributions when letter case is
  // ignored, while "Ubuntu-24.04" matches none.
  v.app->InstallPage.Online = {
      {"Ubuntu-24.04", "Ubuntu 24.04 LTS"}, {"debian", "Debian GNU/Linux"}, {"UBUNTU", "Ubuntu"}};
  v.frame(2);
  auto installedBadges = [&] {
    int n = 0;
    for (const auto& e : v.elements()) n += e.text == "Installed" ? 1 : 0;
    return n;
  };
  EXPECT_EQ(installedBadges(), 2) << "debian and UBUNTU, in any letter case";
  for (const char* name : {"debian", "UBUNTU"}) {
    auto button = v.find(std::string("Install ") + name);
    ASSERT_TRUE(button) << name;
    EXPECT_TRUE(button->disabled) << name;
    EXPECT_EQ(button->tooltip, std::string(name) +
                                   " is already installed and cannot be installed "
                                   "again.");
  }
  EXPECT_FALSE(v.find("Install Ubuntu-24.04")->disabled);
  // Clicking the disabled button submits nothing, so the task list stays empty.
  ASSERT_TRUE(v.click("Install debian"));
  EXPECT_TRUE(v.tasks->Snapshot().empty());
  ASSERT_TRUE(v.click("Install Ubuntu-24.04"));
  EXPECT_EQ(v.tasks->Snapshot().size(), 1u);

  v.app->Settings.Language = "zh";
  // Re-applies the settings fields so the language change takes effect in the frames that follow.
  v.app->applySettingsFields();
  v.frame(2);
  EXPECT_TRUE(v.shows("已安装"));
}

TEST(MirrorPage, TheWholeDigestIsOnTheBadgesTooltip) {
  ViewHarness v(kTall);
  v.app->Nav.Page = Page::Install;
  v.app->MirrorPage.Config = offlineConfig();
  // Sixteen characters plus 48 'e' make a 64-character digest; the badge shows its first eight
  // characters and the tooltip the whole digest.
  const std::string digest = "0123456789abcdef" + std::string(48, 'e');
  v.app->MirrorPage.Config.SHA256 = digest;
  v.frame(2);
  ASSERT_TRUE(v.shows("SHA-256 01234567…"));
  bool found = false;
  for (const auto& e : v.elements()) found = found || e.tooltip == "SHA-256 " + digest;
  EXPECT_TRUE(found);
}

TEST(NewNameFields, AnInstalledNameIsRefusedAtItsFieldInEveryForm) {
  ViewHarness v(kTall);  // Ubuntu, Debian, ... installed
  const std::string taken =
      "A distribution named UBUNTU is already installed (letter case aside); choose another name.";
  // Import: the reason is under the field as soon as the name is typed.
  v.app->Nav.Page = Page::Backup;
  // Blanks around the name are ignored for the check, and the message names it as UBUNTU.
  v.app->BackupPage.ImportName = " UBUNTU ";
  v.app->BackupPage.ImportDir = "C:\\WSL\\U";
  v.app->BackupPage.ImportArchive = "D:\\u.tar";
  v.frame(2);
  ASSERT_TRUE(v.shows(taken));
  ASSERT_TRUE(v.click("Import tar"));
  EXPECT_TRUE(v.tasks->Snapshot().empty());
  // The refusal shows at the field only: no task is submitted and no import notice is posted.
  EXPECT_EQ(v.app->Notices.find("backup/import"), nullptr);
  // A free name clears both the taken-name message and the invalid-name message.
  v.app->BackupPage.ImportName = "Ubuntu-Work";
  v.frame(2);
  EXPECT_FALSE(v.shows(taken));
  EXPECT_FALSE(
      v.shows("Invalid name: use letters, digits, \".\", \"_\" and \"-\", not starting "
              "with \"-\"."));

  // Clone.
  v.app->Selected = "Debian";
  // The clone form checks the same rule against its own name field.
  v.app->BackupPage.Tab = BackupTab::Clone;
  v.app->BackupPage.CloneName = "UBUNTU";
  v.app->BackupPage.CloneDir = "C:\\WSL\\C";
  v.frame(2);
  ASSERT_TRUE(v.shows(taken));
  ASSERT_TRUE(v.click("Clone"));
  EXPECT_TRUE(v.tasks->Snapshot().empty());

  // Mirror: refused before any probe.
  v.app->Nav.Page = Page::Install;
  // Source 0 is switched on so that the only thing stopping the run is the name.
  v.app->MirrorPage.Config = offlineConfig();
  v.app->MirrorPage.Config.Sources[0].Enabled = true;
  v.app->MirrorPage.Name = "UBUNTU";
  v.frame(2);
  ASSERT_TRUE(v.shows(taken));
  ASSERT_TRUE(v.click("Find best source & install"));
  EXPECT_TRUE(v.tasks->Snapshot().empty());
  // The status phase stays Idle, which shows that the name is refused before any probe starts.
  EXPECT_EQ(v.app->MirrorPage.Status->snapshot().Phase, MirrorPhase::Idle);
}

TEST(MirrorPage, ThePrefilledNameIsNotAnInstalledOne) {
  std::vector<wsl::Distro> installed = sampleDistros();
  installed.push_back(distro("Ubuntu-24.04"));
  ViewHarness v(kTall, installed);
  v.app->Nav.Page = Page::Install;
  v.frame(2);
  // Ubuntu-24.04 is already installed, so the prefilled name gets the suffix "-2" and no
  // taken-name message shows.
  EXPECT_EQ(v.app->MirrorPage.Name, "Ubuntu-24.04-2");
  EXPECT_FALSE(
      v.shows("A distribution named Ubuntu-24.04 is already installed (letter case aside); "
              "choose another name."));
}

TEST(BackupPage, ImportChecksTheFormAndSubmits) {
  ViewHarness v;
  v.app->Nav.Page = Page::Backup;
  v.frame(2);
  EXPECT_TRUE(v.shows("Import a tar archive"));
  // Submitting the empty form asks for every field and queues nothing.
  ASSERT_TRUE(v.click("Import tar"));
  EXPECT_TRUE(v.shows("Fill in name, directory and archive"));

  v.app->BackupPage.ImportName = "Work";
  v.app->BackupPage.ImportDir = "C:\\WSL\\Work";
  v.app->BackupPage.ImportArchive = "D:\\work.tar";
  ASSERT_TRUE(v.click("Import tar"));
  EXPECT_FALSE(v.shows("Fill in name, directory and archive"));
  auto list = v.tasks->Snapshot();
  ASSERT_EQ(list.size(), 1u);
  // Once the form is filled the message is gone and one task of kind "import" is queued.
  EXPECT_EQ(list[0].Kind, "import");
}

TEST(BackupPage, ExportAndCloneShowTheSelectedTarget) {
  ViewHarness v;
  v.app->Nav.Page = Page::Backup;
  v.app->BackupPage.Tab = BackupTab::Export;
  v.frame(2);
  // With nothing selected, the export tab asks for a selection and refuses to export.
  EXPECT_TRUE(v.shows("Select a target on the Distributions page first."));
  ASSERT_TRUE(v.click("Export tar"));
  EXPECT_TRUE(v.shows("Select a distribution and an absolute archive path"));

  v.app->Selected = "Debian";
  // This button moves to the clone tab, which then names the selected distribution.
  ASSERT_TRUE(v.click("Clone environment"));
  EXPECT_EQ(v.app->BackupPage.Tab, BackupTab::Clone);
  EXPECT_TRUE(v.shows("Clone an existing environment"));
  EXPECT_TRUE(v.shows("Debian"));
  EXPECT_FALSE(v.shows("Select a target on the Distributions page first."));
}

TEST(PathPicker, StoresTheChosenPathOrJoinsAParentWithTheName) {
  ViewHarness v;
  v.app->Nav.Page = Page::Backup;
  v.frame(2);
  auto button = v.find("Choose parent folder…");
  ASSERT_TRUE(button);
  // Without a ChoosePath hook the picker button stays disabled.
  EXPECT_TRUE(button->disabled) << "no dialog hook yet";

  FakeDialogs dialogs;
  dialogs.install(*v.app);
  v.frame();

  // An empty name falls back; blanks around a name stay.
  ASSERT_TRUE(v.click("Choose parent folder…"));
  EXPECT_EQ(dialogs.kind, "new-directory");
  dialogs.done("/picked", ok());
  EXPECT_EQ(v.app->BackupPage.ImportDir, "/picked/WSL-Environment");
  v.app->BackupPage.ImportName = " Work ";
  ASSERT_TRUE(v.click("Choose parent folder…"));
  // The parent's trailing slash is not doubled, and the name keeps its surrounding blanks:
  // "/picked/ Work ".
  dialogs.done("/picked/", ok());
  EXPECT_EQ(v.app->BackupPage.ImportDir, "/picked/ Work ");

  // A dismissed dialog changes nothing; a failing one only the tab's notice.
  ASSERT_TRUE(v.click("Choose archive…"));
  EXPECT_EQ(dialogs.kind, "open-tar");
  // An empty path with a success status counts as dismissed and leaves the field unchanged.
  dialogs.done("", ok());
  EXPECT_EQ(v.app->BackupPage.ImportArchive, "");
  // A failing dialog posts its error on the import tab's notice and also leaves the field
  // unchanged.
  dialogs.done("", fail("zenity 不可用"));
  EXPECT_EQ(noticeAt(*v.app, "backup/import"), "zenity 不可用");
  EXPECT_EQ(v.app->BackupPage.ImportArchive, "");
  // The same callback, answered again with a path, still stores it in the archive field.
  dialogs.done("/backups/a.tar", ok());
  EXPECT_EQ(v.app->BackupPage.ImportArchive, "/backups/a.tar");

  // The clone form joins with the clone name; the export form saves.
  v.app->BackupPage.CloneName = "Copy";
  v.app->BackupPage.Tab = BackupTab::Clone;
  v.frame(2);
  ASSERT_TRUE(v.click("Choose parent folder…"));
  dialogs.done("/picked", ok());
  // The clone form joins the chosen parent folder with the clone name instead of the import name.
  EXPECT_EQ(v.app->BackupPage.CloneDir, "/picked/Copy");
  v.app->BackupPage.Tab = BackupTab::Export;
  v.frame(2);
  ASSERT_TRUE(v.click("Choose output…"));
  EXPECT_EQ(dialogs.kind, "save-tar");
  dialogs.done("/backups/out.tar", ok());
  EXPECT_EQ(v.app->BackupPage.ExportPath, "/backups/out.tar");
  // The export path is stored twice: as the field's value and as the path the dialog chose.
  EXPECT_EQ(v.app->BackupPage.ExportPathFromDialog, "/backups/out.tar");
}

TEST(PathPicker, OneDialogAtATimeAcrossTheApp) {
  ViewHarness v;
  v.app->Nav.Page = Page::Backup;
  int opened = 0;
  std::function<void(std::string, Status)> answer;
  // Counts requests and keeps only the last callback, so the test decides when the open dialog
  // answers.
  v.app->ChoosePath = [&](std::string, std::function<void(std::string, Status)> done) {
    ++opened;
    answer = std::move(done);
  };
  v.frame(2);
  ASSERT_TRUE(v.click("Choose parent folder…"));
  ASSERT_EQ(opened, 1);
  // Every picker waits, and says why, until the dialog answers.
  for (const char* picker : {"Choose parent folder…", "Choose archive…"}) {
    auto button = v.find(picker);
    ASSERT_TRUE(button) << picker;
    EXPECT_TRUE(button->disabled) << picker;
    EXPECT_EQ(button->tooltip, "A file dialog is already open; finish it first.") << picker;
    ASSERT_TRUE(v.click(picker));
  }
  v.app->Nav.Page = Page::Actions;  // on another page too
  v.frame(2);
  // The block reaches pickers on other pages as well, so the request count stays at one.
  ASSERT_TRUE(v.click("Choose JSON file…"));
  EXPECT_EQ(opened, 1);

  // A dismissed dialog frees the pickers as well as a chosen path.
  answer("", ok());
  v.frame(2);
  EXPECT_FALSE(v.find("Choose JSON file…")->disabled);
  ASSERT_TRUE(v.click("Choose JSON file…"));
  EXPECT_EQ(opened, 2);
  // A failing answer frees them too: the next click opens the third dialog.
  answer("", fail("zenity 不可用"));
  v.frame(2);
  ASSERT_TRUE(v.click("Choose output…"));
  EXPECT_EQ(opened, 3);
}

}  // namespace
}  // namespace quill::app::test
