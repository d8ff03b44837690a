// The install and backup operations over a fake backend and a real task
// manager: form checks, the task each one submits, and the creation key
// that keeps two creations of one name (in any letter case) apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/pages/install/install_backup.h"
#include "app/pages/install/new_name.h"
#include "app_fakes.h"
#include "tasks/manager.h"

namespace quill::app::test {
namespace {

// Every operation blocks until the test opens the gate; `entered` counts
// the calls that reached the backend (the task's stage is set by then).
// With `failWith` set (before the call), the operation fails with it.
class BlockingBackend : public FakeBackend {
 public:
  // Every backend call blocks on this gate. TearDown opens it so that no task is left stuck in the
  // backend.
  Gate release;
  // It is incremented before the call blocks. So waitFor(n) returns once n calls sit inside the
  // backend, and their tasks can be inspected while they are held there.
  Counter entered;
  // It is read only after the gate opens and after the context check, so a cancelled context's
  // error wins over it. Empty means the call succeeds.
  std::string failWith;
  // It records the name, directory and archive exactly as received, which lets tests check that
  // the caller trimmed them.
  Status Import(const Context& ctx, std::string_view name, const std::string& dir,
                const std::string& archive) override {
    record("Import " + std::string(name) + " | " + dir + " | " + archive);
    return wait(ctx);
  }
  Status Install(const Context& ctx, std::string_view name) override {
    record("Install " + std::string(name));
    return wait(ctx);
  }
  // The suffix " | replace" is appended only when asked to overwrite an existing file. This is how
  // the export test tells a dialog-chosen path from a typed one.
  Status Export(const Context& ctx, const wsl::Distro& d, const std::string& path,
                wsl::ExistingFile existing) override {
    record("Export " + identity(d) + " | " + path +
           (existing == wsl::ExistingFile::Replace ? " | replace" : ""));
    return wait(ctx);
  }
  Status Clone(const Context& ctx, const wsl::Distro& d, std::string_view name,
               const std::string& dir) override {
    // Clone records the source's plain Name, while Export records identity(d) instead.
    record("Clone " + d.Name + " | " + std::string(name) + " | " + dir);
    return wait(ctx);
  }

 private:
  // The call is counted first so the test can see it while it blocks. After release, a failed
  // gate, a cancelled context and a configured failure are reported in that order; otherwise the
  // call succeeds.
  Status wait(const Context& ctx) {
    entered.add();
    if (!release.wait()) return fail("gate never opened");
    if (auto err = ctx.err()) return fail(*err);
    if (!failWith.empty()) return fail(failWith);
    return ok();
  }
};

// It builds an App over the blocking backend and a real task manager, with no settings store. Two
// distributions are listed: Ubuntu running and Debian stopped.
class InstallBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<BlockingBackend>();
    tasks = std::make_shared<tasks::Manager>();
    app = New(backend, nullptr, nullptr, tasks);
    // The language is set before the fields are applied, so notices and titles come out in
    // English, while the stage texts asserted below are not.
    app->Settings.Language = "en";
    app->applySettingsFields();
    // Each finished task triggers one refresh request. Counting them lets a test wait with
    // finished.waitFor(n) for the n-th end.
    app->RequestRefresh = [this] { finished.add(); };
    app->Distros = {distro("Ubuntu", wsl::State::Running, "{u}", "C:\\WSL\\Ubuntu"),
                    distro("Debian", wsl::State::Stopped, "{d}", "C:\\WSL\\Debian")};
  }
  // The gate is opened before the app and manager go away, so any task still blocked in the
  // backend can return first.
  void TearDown() override {
    backend->release.open();
    app.reset();
    tasks.reset();
  }

  // It returns the manager's list in submission order, and the tests rely on that order when they
  // index list[0] and list[1].
  std::vector<tasks::Task> tasksNow() const { return tasks->Snapshot(); }

  std::shared_ptr<BlockingBackend> backend;
  std::shared_ptr<tasks::Manager> tasks;
  std::unique_ptr<App> app;
  Counter finished;  // one per completed task
};

// The key is "create:" followed by the name trimmed of ASCII whitespace and of the ideographic
// space U+3000, then lowercased. An empty name still yields the bare prefix.
TEST(CreationKey, TrimsAndLowersTheName) {
  EXPECT_EQ(creationKey("Ubuntu"), "create:ubuntu");
  EXPECT_EQ(creationKey("  Ubuntu-Work\t"), "create:ubuntu-work");
  EXPECT_EQ(creationKey("\u3000Debian\u3000"), "create:debian");  // an input method's space
  EXPECT_EQ(creationKey(""), "create:");
}

// A path is absolute with a letter drive plus a separator, a doubled separator, or a leading
// slash. The drive-relative "C:x", a digit drive and a leading space all fail, so callers must
// trim first.
TEST(IsAbsPath, AcceptsDrivesAndSharesOnEveryPlatform) {
  const struct {
    const char* path;
    bool abs;
  } cases[] = {
      {"C:\\x", true},
      {"c:/x", true},
      {"\\\\server\\share", true},
      {"//server/share", true},
      {"/home/user", true},
      {"C:x", false},
      {"x:", false},
      {"relative\\x", false},
      {"", false},
      {"1:\\x", false},
      {" C:\\x", false},
      {"relative/x", false},
  };
  // Streaming c.path names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(isAbsPath(c.path), c.abs) << c.path;
}

// The name is joined untrimmed, as " Work " shows, and an empty name falls back to
// WSL-Environment. A trailing separator on the root is not doubled. joinPath also drops "."
// segments and returns no trailing slash when the tail is empty.
TEST(JoinInstallDir, JoinsTheNameAsTypedOrTheFallback) {
  EXPECT_EQ(joinInstallDir("/data/wsl", "Ubuntu"), "/data/wsl/Ubuntu");
  EXPECT_EQ(joinInstallDir("/data/wsl/", ""), "/data/wsl/WSL-Environment");
  EXPECT_EQ(joinInstallDir("/data/wsl", " Work "), "/data/wsl/ Work ");
  EXPECT_EQ(joinPath("/data/./wsl/", ""), "/data/wsl");
}

// The first call has a name that is blank once trimmed, which counts as missing, so only the form
// notice is set. The second call pads every field with spaces, a tab or a newline, and each one
// reaches the backend trimmed.
TEST_F(InstallBackupTest, ImportNeedsAllThreeFieldsAndPassesThemTrimmed) {
  app->BackupPage.ImportName = "   ";
  app->BackupPage.ImportDir = "C:\\WSL\\New";
  app->BackupPage.ImportArchive = "D:\\a.tar";
  app->DoImport();
  EXPECT_EQ(noticeAt(*app, "backup/import"), "Fill in name, directory and archive");
  EXPECT_TRUE(tasksNow().empty());

  app->BackupPage.ImportName = " Work ";
  app->BackupPage.ImportDir = " C:\\WSL\\New ";
  app->BackupPage.ImportArchive = "\tD:\\a.tar\n";
  app->DoImport();
  // A successful submission clears the notice from the earlier refusal.
  EXPECT_EQ(noticeAt(*app, "backup/import"), "");
  auto list = tasksNow();
  ASSERT_EQ(list.size(), 1u);
  // The key uses the trimmed, lowercased name, while the title keeps the trimmed name in its typed
  // case.
  EXPECT_EQ(list[0].Key, "create:work");
  EXPECT_EQ(list[0].Kind, "import");
  EXPECT_EQ(list[0].Title, "Import tar Work");
  // The stage is read only after the backend has been entered. Before that moment the task may not
  // hold its import stage yet.
  ASSERT_TRUE(backend->entered.waitFor(1));
  EXPECT_EQ(tasks->Task(list[0].ID)->Stage, "校验并导入");
  backend->release.open();
  ASSERT_TRUE(finished.waitFor(1));
  EXPECT_EQ(backend->calls(), std::vector<std::string>{"Import Work | C:\\WSL\\New | D:\\a.tar"});
  // The form keeps what was typed, so it can be sent again.
  EXPECT_EQ(app->BackupPage.ImportName, " Work ");
}

// While the first import blocks in the backend, every other creation of the same name is refused,
// in any letter case and by any route. The refusal names the running task's title and is posted at
// the place the request came from.
TEST_F(InstallBackupTest, OneCreationPerNameWhicheverWayItStarts) {
  app->BackupPage.ImportName = "Ubuntu-Work";
  app->BackupPage.ImportDir = "C:\\WSL\\A";
  app->BackupPage.ImportArchive = "D:\\a.tar";
  app->DoImport();
  ASSERT_EQ(noticeAt(*app, "backup/import"), "");

  // The same name in other letter cases, by import, clone and catalogue.
  app->BackupPage.ImportName = "ubuntu-work";
  app->DoImport();
  // The refusal quotes the running task's title in its original case, not the case of the new
  // request.
  EXPECT_EQ(noticeAt(*app, "backup/import"), "该操作正在进行中（Import tar Ubuntu-Work）");

  app->Selected = "Debian";
  app->BackupPage.CloneName = " UBUNTU-WORK ";
  app->BackupPage.CloneDir = "C:\\WSL\\B";
  app->DoClone();
  EXPECT_EQ(noticeAt(*app, "backup/clone"), "该操作正在进行中（Import tar Ubuntu-Work）");

  // Selected is still Debian and no install tab is open, so the refusal lands under that
  // distribution's place.
  app->Install("UBUNTU-WORK");
  // The catalogue's refusal shows where the user is.
  EXPECT_EQ(noticeAt(*app, "distros/Debian"), "该操作正在进行中（Import tar Ubuntu-Work）");

  // Another name is free.
  app->Install("Alpine");
  // Only two tasks exist, because the three refused requests created none.
  auto list = tasksNow();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Key, "create:alpine");
  EXPECT_EQ(list[1].Kind, "install");
  EXPECT_EQ(list[1].Title, "Install Alpine");

  // Two entries mean both the import and the Alpine install are held in the backend, so the
  // install's stage is set and readable.
  ASSERT_TRUE(backend->entered.waitFor(2));
  EXPECT_EQ(tasks->Task(list[1].ID)->Stage, "下载并安装");
  backend->release.open();
  ASSERT_TRUE(finished.waitFor(2));
  // Each kind reached the backend only once, so the refused import and the refused clone never
  // ran.
  EXPECT_EQ(backend->count("Import"), 1);
  EXPECT_EQ(backend->count("Install"), 1);
}

// A name that matches an installed one ignoring case gets the clash text in the requested
// language. A name breaking the character rule gets the rule text, and a free valid name gets an
// empty string.
TEST(NewName, InvalidOrInstalledInAnyCaseInTheUsersLanguage) {
  const std::vector<wsl::Distro> installed = {distro("Ubuntu-24.04"), distro("Debian")};
  struct Case {
    std::string_view name, lang, want;
  };
  const Case cases[] = {
      {"Alpine", "en", ""},
      {"Ubuntu-24.04-2", "en", ""},
      {"debian", "en",
       "A distribution named debian is already installed (letter case aside); choose another "
       "name."},
      {"UBUNTU-24.04", "zh", "已安装名为 UBUNTU-24.04 的发行版（不区分大小写），请换一个名称。"},
      {"a/b", "en",
       "Invalid name: use letters, digits, \".\", \"_\" and \"-\", not starting with \"-\"."},
      {"-x", "zh", "发行版名称无效：只能使用字母、数字、“.”、“_”和“-”，且不能以“-”开头。"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newNameError(c.lang, c.name, installed), c.want) << c.name;
    // The expected isInstalled result comes from the wanted message. It is true exactly for the
    // two clash cases, whose texts contain one of the two searched words.
    EXPECT_EQ(isInstalled(c.name, installed), c.want.find("installed") != std::string_view::npos ||
                                                  c.want.find("已安装") != std::string_view::npos)
        << c.name;
  }
}

// It appends -2, -3 and so on until no installed name matches ignoring case. Ubuntu-24.04 clashes
// with ubuntu-24.04 and Ubuntu-24.04-2, giving -3. The suffix keeps the asked name's case, as
// "debian-2" shows, and a free name comes back unchanged.
TEST(NewName, FreeNameCountsUpPastTheInstalledOnes) {
  const std::vector<wsl::Distro> installed = {distro("ubuntu-24.04"), distro("Ubuntu-24.04-2"),
                                              distro("Debian")};
  EXPECT_EQ(freeName("Ubuntu-24.04", installed), "Ubuntu-24.04-3");
  EXPECT_EQ(freeName("debian", installed), "debian-2");
  EXPECT_EQ(freeName("Alpine", installed), "Alpine");
  EXPECT_EQ(freeName("Ubuntu-24.04", {}), "Ubuntu-24.04");
}

// Each case refuses before any task or backend call. Form refusals are shown at the field, so the
// form notice stays empty; the catalogue has no field, so it posts a notice instead.
TEST_F(InstallBackupTest, AnInstalledOrInvalidNameStartsNothing) {
  // The list holds Ubuntu and Debian; a clash in any letter case is refused
  // before any task, whichever form it comes from.
  struct Case {
    const char* what;
    std::function<void(App&)> submit;
    std::string place, notice;
  };
  const std::vector<Case> cases = {
      {"import",
       [](App& a) {
         a.BackupPage.ImportName = " ubuntu ";
         a.BackupPage.ImportDir = "C:\\WSL\\A";
         a.BackupPage.ImportArchive = "D:\\a.tar";
         a.DoImport();
       },
       "backup/import", ""},
      {"import, invalid",
       [](App& a) {
         // The directory and archive are still set from the previous case on the same app, so only
         // the name is at fault.
         a.BackupPage.ImportName = "a b";
         a.DoImport();
       },
       "backup/import", ""},
      {"clone",
       [](App& a) {
         a.Selected = "Ubuntu";
         // Cloning Ubuntu under the name DEBIAN clashes with the listed Debian.
         a.BackupPage.CloneName = "DEBIAN";
         a.BackupPage.CloneDir = "C:\\WSL\\B";
         a.DoClone();
       },
       "backup/clone", ""},
      {"catalogue",
       [](App& a) {
         // On the catalogue tab of the install page, the refusal goes to install/catalogue rather
         // than under a distribution.
         a.Nav.Page = Page::Install;
         a.InstallPage.Tab = InstallTab::Catalogue;
         a.Install("UBUNTU");
       },
       "install/catalogue", "UBUNTU is already installed and cannot be installed again."},
  };
  for (const Case& c : cases) {
    c.submit(*app);
    EXPECT_EQ(noticeAt(*app, c.place), c.notice)
        << c.what << ": a refused new name is told at its field, not in a notice";
  }
  EXPECT_TRUE(tasksNow().empty());
  // None of the four cases reached the backend through any creation method.
  EXPECT_EQ(backend->count("Import") + backend->count("Clone") + backend->count("Install"), 0);
}

// The gate starts open so tasks end at once. An ended task's outcome appears as a notice only
// after settleTaskNotices, on the tab that submitted it and nowhere else.
TEST_F(InstallBackupTest, ATaskReportsItsEndOnceOnTheTabThatSubmittedIt) {
  backend->release.open();
  app->Selected = "Ubuntu";
  // Longer than the status bar has room for: the tab shows all of it.
  const std::string error = "导入失败: " + std::string(300, 'x');
  // It is set before submitting, because the worker thread reads it inside wait.
  backend->failWith = error;
  app->BackupPage.ImportName = "Work";
  app->BackupPage.ImportDir = "C:\\WSL\\Work";
  app->BackupPage.ImportArchive = "D:\\a.tar";
  app->DoImport();
  ASSERT_TRUE(finished.waitFor(1));
  app->settleTaskNotices();
  const PageNotice* failed = app->Notices.find("backup/import");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->Tone, NoticeTone::Error);
  // The text is the task title, a middle dot, then the backend's full error, unshortened.
  EXPECT_EQ(failed->Text, "Import tar Work · " + error);
  EXPECT_EQ(app->Notices.find("backup/export"), nullptr) << "not on another tab";

  // Clearing it lets the export succeed; Selected is still Ubuntu, so Ubuntu is exported.
  backend->failWith.clear();
  app->BackupPage.ExportPath = "D:\\out.tar";
  app->DoExport();
  ASSERT_TRUE(finished.waitFor(2));
  app->settleTaskNotices();
  const PageNotice* done = app->Notices.find("backup/export");
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->Tone, NoticeTone::Success);
  EXPECT_EQ(done->Text, "Export tar Ubuntu · Completed");
  // Settling the export leaves the earlier import notice as it was.
  EXPECT_EQ(noticeAt(*app, "backup/import"), "Import tar Work · " + error);

  // Each end is reported once: a closed notice stays closed.
  app->Notices.dismiss("backup/export");
  // Settling again must not repost the end that was already reported.
  app->settleTaskNotices();
  EXPECT_EQ(app->Notices.find("backup/export"), nullptr);
}

// Selected names a distribution missing from Distros, so both forms are refused as if nothing were
// selected. After that, with Ubuntu selected, a blank path and an empty directory are refused as
// well.
TEST_F(InstallBackupTest, ExportAndCloneNeedTheSelectedDistributionInTheList) {
  app->BackupPage.ExportPath = "D:\\out.tar";
  app->BackupPage.CloneName = "Copy";
  app->BackupPage.CloneDir = "C:\\WSL\\Copy";
  app->Selected = "Gone";  // unregistered meanwhile
  app->DoExport();
  EXPECT_EQ(noticeAt(*app, "backup/export"), "Select a distribution and an absolute archive path");
  app->DoClone();
  EXPECT_EQ(noticeAt(*app, "backup/clone"), "Select a distribution, a new name and a directory");

  app->Selected = "Ubuntu";
  app->BackupPage.ExportPath = "  ";
  app->DoExport();
  EXPECT_EQ(noticeAt(*app, "backup/export"), "Select a distribution and an absolute archive path");
  app->BackupPage.CloneDir = "";
  app->DoClone();
  EXPECT_EQ(noticeAt(*app, "backup/clone"), "Select a distribution, a new name and a directory");
  // None of the four refusals created a task.
  EXPECT_TRUE(tasksNow().empty());
}

// Both tasks bind the selected distribution's record when they are submitted. Changing Selected
// while they block in the backend does not alter what they act on.
TEST_F(InstallBackupTest, ExportAndCloneWorkOnTheRecordTakenAtSubmission) {
  app->Selected = "Ubuntu";
  app->BackupPage.ExportPath = " D:\\out.tar ";
  app->BackupPage.CloneName = " Copy ";
  app->BackupPage.CloneDir = "C:\\WSL\\Copy";
  // This stale notice must be cleared by the successful submission.
  app->Notices.post("backup/export", NoticeTone::Error, "old");
  app->DoExport();
  EXPECT_EQ(noticeAt(*app, "backup/export"), "");
  app->DoClone();
  app->Selected = "Debian";  // a later selection changes nothing
  // Both calls are now held in the backend, so the stages in the snapshot are stable.
  ASSERT_TRUE(backend->entered.waitFor(2));

  auto list = tasksNow();
  ASSERT_EQ(list.size(), 2u);
  // The export key uses the listed name without lowercasing. The clone's key is the creation key
  // of the new name, trimmed to "Copy".
  EXPECT_EQ(list[0].Key, "export:Ubuntu");
  EXPECT_EQ(list[0].Kind, "export");
  EXPECT_EQ(list[0].Title, "Export tar Ubuntu");
  EXPECT_EQ(list[0].Stage, "导出到 tar");
  EXPECT_EQ(list[1].Key, "create:copy");
  EXPECT_EQ(list[1].Kind, "clone");
  EXPECT_EQ(list[1].Title, "Clone Ubuntu");
  EXPECT_EQ(list[1].Stage, "导出临时 tar");
  backend->release.open();
  ASSERT_TRUE(finished.waitFor(2));
  std::vector<std::string> calls = backend->calls();
  // The two tasks run at the same time, so their records arrive in no fixed order; sorting makes
  // the comparison stable.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls,
            (std::vector<std::string>{"Clone Ubuntu | Copy | C:\\WSL\\Copy",
                                      "Export " + identity(app->Distros[0]) + " | D:\\out.tar"}));
}

// Only an export whose trimmed path equals the save dialog's path is sent with Replace, and that
// permission is used up by the first such export.
TEST_F(InstallBackupTest, ExportReplacesOnlyThePathTheSaveDialogGaveAndOnlyOnce) {
  backend->release.open();
  app->Selected = "Ubuntu";
  app->BackupPage.ExportPathFromDialog = "D:\\picked.tar";
  int submitted = 0;
  // The first path differs from the dialog's, so there is no replace. The padded dialog path
  // matches after trimming and gets replace. The same path again gets none, because the match was
  // already used.
  for (const char* typed : {"D:\\typed.tar", " D:\\picked.tar ", "D:\\picked.tar"}) {
    app->BackupPage.ExportPath = typed;
    app->DoExport();
    ASSERT_EQ(noticeAt(*app, "backup/export"), "") << typed;
    // Each export ends before the next starts, so the calls are recorded in submission order.
    ASSERT_TRUE(finished.waitFor(++submitted)) << typed;
  }
  const std::string ubuntu = "Export " + identity(app->Distros[0]) + " | ";
  EXPECT_EQ(backend->calls(),
            (std::vector<std::string>{ubuntu + "D:\\typed.tar", ubuntu + "D:\\picked.tar | replace",
                                      ubuntu + "D:\\picked.tar"}));
}

}  // namespace
}  // namespace quill::app::test
