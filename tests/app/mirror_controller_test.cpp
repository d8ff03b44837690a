// The mirror controller on App: the configuration file next to the settings,
// saving and resetting the editor text, the checks before a run, and whole
// probe and install runs through the task manager against a local HTTP
// server, with a fake backend doing the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/demo.h"
#include "app/pages/install/install_backup.h"
#include "app_fakes.h"
#include "core/files.h"
#include "i18n/i18n.h"
#include "mirror/config.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"
#include "tasks/manager.h"
#include "test_server.h"

namespace quill::app::test {
namespace {

namespace fs = std::filesystem;
using mirror::testing::patternBody;
using mirror::testing::Route;
using mirror::testing::TestServer;

// Import reads the archive it is handed; Install blocks until released.
class MirrorBackend : public FakeBackend {
 public:
  // Only Install waits on this gate; Import returns at once after reading the archive.
  Gate release;
  std::string imported;  // the archive's bytes; read by the test after the task ended
  Status Import(const Context&, std::string_view name, const std::string& dir,
                const std::string& archive) override {
    record("Import " + std::string(name) + " | " + dir);
    // A read failure yields an empty string, so a missing archive shows up as a mismatch in the
    // assertion.
    imported = core::readFile(archive).value_or("");
    return ok();
  }
  Status Install(const Context&, std::string_view name) override {
    record("Install " + std::string(name));
    // The call fails if the gate reports that it never opened.
    return release.wait() ? ok() : fail("gate never opened");
  }
};

// It adds the import-target check, which always fails with a fixed message. A run using this
// backend must therefore stop before downloading anything.
class TargetCheckingBackend : public MirrorBackend, public ImportTargetBackend {
 public:
  Status ValidateImportTarget(const Context&, std::string_view name,
                              const std::string& dir) override {
    record("ValidateImportTarget " + std::string(name) + " | " + dir);
    return fail("安装目录已存在");
  }
};

// SetUp only registers the server routes. Each test calls make(), so it can choose its backend or
// build another app over the same temp directory.
class MirrorControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image is a 300,000-byte pattern. /bad serves a different pattern of the same length, so
    // its digest cannot match; /stall serves the good image but holds the response before its
    // head.
    image = patternBody(300'000, 7);
    server.Add("/good", Route{.Body = image, .HonourRange = true});
    server.Add("/bad", Route{.Body = patternBody(300'000, 8), .HonourRange = true});
    server.Add("/stall", Route{.Body = image, .HonourRange = true, .StallBeforeHead = true});
  }
  void TearDown() override {
    // The server is released first so a stalled probe can return; backend is null in the demo
    // test, which builds its app directly.
    server.Release();
    if (backend) backend->release.open();
    app.reset();
    tasks.reset();
  }

  // Each call replaces the backend, the manager and the app. The store path places settings.json
  // in the temp directory, and the mirror file is expected beside it.
  void make(std::shared_ptr<MirrorBackend> b = std::make_shared<MirrorBackend>()) {
    backend = std::move(b);
    tasks = std::make_shared<tasks::Manager>();
    auto store = std::make_shared<settings::Store>();
    store->Path = dir / "settings.json";
    app = New(backend, store, nullptr, tasks);
    app->Settings.Language = "en";
    app->applySettingsFields();
    app->RequestRefresh = [this] { finished.add(); };
  }
  // Records the stage of the running task at every change the manager
  // reports (the manager calls Invalidate from the changing thread).
  void recordStages() {
    // A stage is appended only when it differs from the last one recorded, so repeated
    // notifications add nothing. The mutex is needed because the callback runs on the manager's
    // threads.
    app->Invalidate = [this] {
      auto list = tasks->Snapshot();
      if (list.empty()) return;
      std::lock_guard lock(stagesMu);
      if (stages.empty() || stages.back() != list.back().Stage) stages.push_back(list.back().Stage);
    };
  }
  bool sawStage(const std::string& stage) {
    std::lock_guard lock(stagesMu);
    return std::find(stages.begin(), stages.end(), stage) != stages.end();
  }

  // A configuration served by the local server.
  mirror::Config localConfig(std::vector<std::string> paths) {
    mirror::Config c;
    c.Image = "Test image";
    // The digest is that of /good's body, so only sources serving that body pass verification.
    c.SHA256 = platform::Sha256::HexOf(image).value();
    c.InstallRoot = (dir / "distros").string();
    for (const std::string& p : paths) {
      // The id is the path without its leading slash: "/good" gives the id "good" and the name
      // "Src good". Every source built here is enabled.
      const std::string id = p.substr(1);
      c.Sources.push_back({id, "Src " + id, server.Url(p), true});
    }
    return c;
  }
  void useLocal(std::vector<std::string> paths) {
    app->MirrorPage.Config = localConfig(std::move(paths));
    // A fresh downloader replaces the page's one, so the longer probe timeout applies to the runs
    // that follow.
    mirror::Downloader d = mirror::Downloader::New();
    d.ProbeTimeout = std::chrono::seconds(60);  // a stalled probe waits for the test
    app->MirrorPage.Downloader = d;
  }
  // It is empty when the manager holds zero tasks or several. Callers that dereference it
  // therefore also check that exactly one task exists.
  std::optional<tasks::Task> onlyTask() {
    auto list = tasks->Snapshot();
    if (list.size() != 1) return std::nullopt;
    return list[0];
  }
  fs::path mirrorsFile() const { return dir / "mirrors.json"; }

  // The temporary directory holds settings.json, mirrors.json and the default install root,
  // distros.
  quill::test::TempDir dir;
  std::string image;
  TestServer server;
  std::shared_ptr<MirrorBackend> backend;
  std::shared_ptr<tasks::Manager> tasks;
  std::unique_ptr<App> app;
  Counter finished;
  std::mutex stagesMu;
  std::vector<std::string> stages;
};

// Each shown phase has an English catalogue text, and its name maps back through phaseOfReport.
// Idle has no name, Refused reports as probing, and an unknown report maps to nullopt.
TEST(MirrorPhaseNames, EveryShownPhaseHasACatalogueTextAndReportsMapBack) {
  const MirrorPhase shown[] = {
      MirrorPhase::Probing,  MirrorPhase::Downloading, MirrorPhase::Fallback,
      MirrorPhase::Verified, MirrorPhase::Importing,   MirrorPhase::Probed,
      MirrorPhase::Done,     MirrorPhase::Failed,      MirrorPhase::Canceled};
  for (MirrorPhase phase : shown) {
    const std::string name(phaseName(phase));
    // i18n::T marks a missing key by ending the text with MissingNote, so a real entry must not
    // end that way.
    EXPECT_FALSE(i18n::T("en", "mirror.phase." + name).ends_with(i18n::MissingNote)) << name;
    EXPECT_EQ(phaseOfReport(name), phase) << name;
  }
  EXPECT_EQ(phaseName(MirrorPhase::Idle), "");
  EXPECT_EQ(phaseName(MirrorPhase::Refused), "probing");
  EXPECT_EQ(phaseOfReport("resuming"), std::nullopt);
}

// With no mirrors file, the built-in configuration is used with its install root set to the temp
// directory's distros folder. A saved file is used unchanged, and an unparsable one falls back to
// the built-in sources with Err set.
TEST_F(MirrorControllerTest, StartsFromTheFileBesideTheSettingsOrTheBuiltInSources) {
  make();
  EXPECT_EQ(app->MirrorPage.ConfigPath, mirrorsFile().string());
  mirror::Config expected = mirror::BuiltinConfig();
  expected.InstallRoot = (dir / "distros").string();
  EXPECT_EQ(app->MirrorPage.Config, expected);
  EXPECT_EQ(app->MirrorPage.ConfigText, expected.JSON());
  EXPECT_EQ(app->MirrorPage.Err, "");
  EXPECT_EQ(app->MirrorPage.Name, "Ubuntu-24.04");
  // The prefilled folder is the prefilled name joined under the install root.
  EXPECT_EQ(app->MirrorPage.Dir, (dir / "distros" / "Ubuntu-24.04").string());
  EXPECT_EQ(app->InstallPage.Tab, InstallTab::Mirror);
  EXPECT_TRUE(app->MirrorPage.CaretTop);
  EXPECT_FALSE(fs::exists(mirrorsFile()));  // the default root is not written back

  // A saved root is used as is; an unreadable file falls back with its error.
  mirror::Config saved = localConfig({"/good"});
  saved.InstallRoot = "/srv/wsl";
  ASSERT_TRUE(mirror::Save(mirrorsFile(), saved));
  make();
  EXPECT_EQ(app->MirrorPage.Config, saved);
  EXPECT_EQ(app->MirrorPage.Dir, "/srv/wsl/Ubuntu-24.04");

  ASSERT_TRUE(core::writeFileAtomic(mirrorsFile(), "{not json", {}));
  make();
  EXPECT_NE(app->MirrorPage.Err, "");
  EXPECT_EQ(app->MirrorPage.Config.Sources, mirror::BuiltinConfig().Sources);
}

// A relative install root is rejected: Err is set, the earlier Msg is kept, and Config and the
// file stay unchanged. Unparsable text fails the same way, and the editor keeps the typed text.
TEST_F(MirrorControllerTest, SavingChecksTheTextAndKeepsTheConfigurationOnError) {
  make();
  const mirror::Config before = app->MirrorPage.Config;
  mirror::Config edited = localConfig({"/good"});

  edited.InstallRoot = "distros";  // relative
  app->MirrorPage.ConfigText = edited.JSON();
  app->MirrorPage.Msg = "earlier";
  app->SaveMirrorConfig();
  EXPECT_EQ(app->MirrorPage.Err, "Enter an absolute installation path.");
  EXPECT_EQ(app->MirrorPage.Msg, "earlier");
  EXPECT_EQ(app->MirrorPage.Config, before);
  EXPECT_FALSE(fs::exists(mirrorsFile()));

  app->MirrorPage.ConfigText = "{\"image\": ";
  app->SaveMirrorConfig();
  EXPECT_NE(app->MirrorPage.Err, "");
  EXPECT_EQ(app->MirrorPage.ConfigText, "{\"image\": ");  // the editor keeps the user's text
  EXPECT_FALSE(fs::exists(mirrorsFile()));
}

// A successful save replaces Config, writes the file, keeps the text as typed and sets Msg. It
// also resets the run status to Idle with no error, and moves Dir only while Dir is still the
// default folder under the old root.
TEST_F(MirrorControllerTest, SavingMovesADefaultFolderToTheNewRootButKeepsAChosenOne) {
  make();
  app->MirrorPage.Status->change([](MirrorRunStatus& s) {
    s.Error = "old run";
    s.Phase = MirrorPhase::Failed;
  });
  mirror::Config edited = localConfig({"/good"});
  edited.InstallRoot = "/srv/new";
  const std::string text = edited.JSON() + "\n";
  app->MirrorPage.ConfigText = text;
  app->SaveMirrorConfig();
  EXPECT_EQ(app->MirrorPage.Err, "");
  EXPECT_EQ(app->MirrorPage.Msg, "Settings saved");
  EXPECT_EQ(app->MirrorPage.Config, edited);
  EXPECT_EQ(app->MirrorPage.ConfigText, text);  // not reformatted
  // Dir followed the new root because it was the old root's default folder.
  EXPECT_EQ(app->MirrorPage.Dir, "/srv/new/Ubuntu-24.04");
  EXPECT_EQ(mirror::Load(mirrorsFile()).first, edited);
  const MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_EQ(s.Error, "");
  EXPECT_EQ(s.Phase, MirrorPhase::Idle);

  // This folder is not the current root's default, so the next save keeps it.
  app->MirrorPage.Dir = "/mnt/mine/Ubuntu";
  edited.InstallRoot = "/srv/other";
  app->MirrorPage.ConfigText = edited.JSON();
  app->SaveMirrorConfig();
  EXPECT_EQ(app->MirrorPage.Dir, "/mnt/mine/Ubuntu");

  // Nothing is saved while a mirror task runs.
  app->MirrorPage.Status->change([](MirrorRunStatus& st) { st.Phase = MirrorPhase::Downloading; });
  edited.InstallRoot = "/srv/third";
  app->MirrorPage.ConfigText = edited.JSON();
  app->SaveMirrorConfig();
  EXPECT_EQ(app->MirrorPage.Config.InstallRoot, "/srv/other");
}

// Reset fills the editor with the built-in sources under the current install root but applies
// nothing. Toggling a source changes Config and rewrites the editor text, dropping unsaved edits.
// Neither writes the file.
TEST_F(MirrorControllerTest, ResetAndSwitchesRewriteOnlyTheEditorText) {
  make();
  app->MirrorPage.Config = localConfig({"/good", "/bad"});
  const mirror::Config inForce = app->MirrorPage.Config;
  app->ResetMirrorConfig();
  mirror::Config builtIn = mirror::BuiltinConfig();
  builtIn.InstallRoot = inForce.InstallRoot;
  EXPECT_EQ(app->MirrorPage.ConfigText, builtIn.JSON());
  EXPECT_EQ(app->MirrorPage.Msg, "Built-in sources filled in; save to apply.");
  EXPECT_EQ(app->MirrorPage.Config, inForce);
  EXPECT_FALSE(fs::exists(mirrorsFile()));

  app->MirrorPage.ConfigText = "unsaved edits";
  // Toggling by the id "bad" disables only the second source.
  app->SetMirrorSourceEnabled("bad", false);
  EXPECT_FALSE(app->MirrorPage.Config.Sources[1].Enabled);
  EXPECT_TRUE(app->MirrorPage.Config.Sources[0].Enabled);
  EXPECT_EQ(app->MirrorPage.ConfigText, app->MirrorPage.Config.JSON());
  EXPECT_FALSE(fs::exists(mirrorsFile()));
}

// Each case starts from a good configuration, a free name and an absolute folder, then breaks one
// thing. Every run is refused synchronously: the phase stays Idle, no task is created and the
// server sees no request.
TEST_F(MirrorControllerTest, RunsAreCheckedBeforeAnyTaskStarts) {
  make();
  useLocal({"/good"});
  struct Case {
    const char* what;
    std::function<void(App&)> setup;
    MirrorRunMode mode;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"no enabled source, install", [](App& a) { a.MirrorPage.Config.Sources[0].Enabled = false; },
       MirrorRunMode::Install, "Enable at least one source first."},
      {"no enabled source, probe", [](App& a) { a.MirrorPage.Config.Sources[0].Enabled = false; },
       MirrorRunMode::ProbeOnly, "Enable at least one source first."},
      {"invalid configuration", [](App& a) { a.MirrorPage.Config.SHA256 = "abc"; },
       MirrorRunMode::ProbeOnly, "sha256 must contain 64 hexadecimal characters"},
      // A typed name that cannot be used shows why at its field only.
      {"bad name", [](App& a) { a.MirrorPage.Name = "a/b"; }, MirrorRunMode::Install, ""},
      {"installed name, other case", [](App& a) { a.Distros = {distro("UBUNTU-test")}; },
       MirrorRunMode::Install, ""},
      {"blank name", [](App& a) { a.MirrorPage.Name = "  "; }, MirrorRunMode::Install,
       "Invalid name: use letters, digits, \".\", \"_\" and \"-\", not starting with \"-\"."},
      {"relative folder", [](App& a) { a.MirrorPage.Dir = "distros\\x"; }, MirrorRunMode::Install,
       "Enter an absolute installation path."},
  };
  for (const Case& c : cases) {
    const mirror::Config good = localConfig({"/good"});
    app->MirrorPage.Config = good;
    app->MirrorPage.Name = "Ubuntu-Test";
    app->MirrorPage.Dir = (dir / "distros" / "Ubuntu-Test").string();
    app->MirrorPage.Msg = "message";
    // Err is preset so that each case shows RunMirror overwrote it; field-level refusals leave it
    // empty.
    app->MirrorPage.Err = "earlier";
    app->Distros.clear();
    c.setup(*app);
    app->RunMirror(c.mode);
    EXPECT_EQ(app->MirrorPage.Err, c.err) << c.what;
    EXPECT_EQ(app->MirrorPage.Status->snapshot().Phase, MirrorPhase::Idle) << c.what;
  }
  EXPECT_TRUE(tasks->Snapshot().empty());
  EXPECT_TRUE(server.Requests().empty());
}

// The disabled source is never probed, and the name and folder are trimmed. The downloaded image
// is verified and handed to Import, and the task's byte counters end at the image size.
TEST_F(MirrorControllerTest, InstallProbesDownloadsVerifiesAndImportsOnce) {
  make();
  useLocal({"/good"});
  app->MirrorPage.Config.Sources.push_back({"off", "Off", server.Url("/bad"), false});
  app->MirrorPage.Name = "  Ubuntu-Test ";
  const std::string target = (dir / "distros" / "Ubuntu-Test").string();
  app->MirrorPage.Dir = target + " ";
  app->MirrorPage.Err = "old";
  recordStages();
  // Err is cleared synchronously once the checks pass and the task is submitted.
  app->RunMirror(MirrorRunMode::Install);
  EXPECT_EQ(app->MirrorPage.Err, "");
  ASSERT_TRUE(finished.waitFor(1));

  auto task = onlyTask();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Key, "create:ubuntu-test");
  EXPECT_EQ(task->Kind, "mirror-install");
  EXPECT_EQ(task->Title, "Find best source & install Ubuntu-Test");
  // The task's error is streamed so a failure shows why the run did not succeed.
  EXPECT_EQ(task->State, tasks::State::Succeeded) << task->Err;
  // Stage lines in the run's language: the phase, then source or message.
  EXPECT_TRUE(sawStage("Testing sources"));
  EXPECT_TRUE(sawStage("Downloading image · Src good"));
  EXPECT_TRUE(sawStage("SHA-256 verified · Src good"));
  EXPECT_TRUE(sawStage("Importing into WSL 2"));
  EXPECT_TRUE(sawStage("Mirror installation complete · Src good"));
  EXPECT_EQ(task->BytesDone, static_cast<int64_t>(image.size()));
  EXPECT_EQ(task->BytesTotal, static_cast<int64_t>(image.size()));

  // Import receives the trimmed name and folder, and the archive it read equals the served image.
  EXPECT_EQ(backend->calls(), std::vector<std::string>{"Import Ubuntu-Test | " + target});
  EXPECT_EQ(backend->imported, image);
  const MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_FALSE(s.running());
  EXPECT_EQ(s.TaskID, task->ID);
  EXPECT_EQ(s.Error, "");
  EXPECT_EQ(s.Phase, MirrorPhase::Done);
  EXPECT_EQ(s.Source, "Src good");
  EXPECT_EQ(s.BytesTotal, static_cast<int64_t>(image.size()));
  ASSERT_EQ(s.Results.size(), 1u);  // the disabled source is not probed
  EXPECT_EQ(s.Results[0].Source.ID, "good");
  EXPECT_TRUE(s.Failures.empty());
}

// Both enabled sources serve the wrong bytes, so verification fails for each of them. The run
// fails with the failures listed, nothing is imported, and the task's Err equals the status error.
TEST_F(MirrorControllerTest, EverySourceFailingVerificationIsListedAndTheRunFails) {
  make();
  useLocal({"/bad"});
  app->MirrorPage.Config.Sources.push_back({"bad2", "Src bad2", server.Url("/bad"), true});
  app->MirrorPage.Name = "Ubuntu-Test";
  app->MirrorPage.Dir = (dir / "distros" / "Ubuntu-Test").string();
  app->RunMirror(MirrorRunMode::Install);
  ASSERT_TRUE(finished.waitFor(1));

  const MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_FALSE(s.running());
  EXPECT_EQ(s.Phase, MirrorPhase::Failed);
  EXPECT_NE(s.Error, "");
  EXPECT_GE(s.Failures.size(), 1u);
  EXPECT_EQ(backend->count("Import"), 0);
  EXPECT_EQ(onlyTask()->State, tasks::State::Failed);
  EXPECT_EQ(onlyTask()->Err, s.Error);
}

// The target check runs before any probe. Its failure ends the run with the backend's message, and
// the server sees no request.
TEST_F(MirrorControllerTest, TheImportTargetIsCheckedBeforeAnyDownload) {
  make(std::make_shared<TargetCheckingBackend>());
  useLocal({"/good"});
  app->MirrorPage.Name = "Ubuntu-Test";
  app->MirrorPage.Dir = (dir / "distros" / "Ubuntu-Test").string();
  app->RunMirror(MirrorRunMode::Install);
  ASSERT_TRUE(finished.waitFor(1));
  EXPECT_EQ(app->MirrorPage.Status->snapshot().Error, "安装目录已存在");
  EXPECT_EQ(app->MirrorPage.Status->snapshot().Phase, MirrorPhase::Failed);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(backend->count("Import"), 0);
}

// A probe-only run skips the name and folder checks. It ranks one reachable and one missing
// source, reports the good one as Source, and calls no backend method.
TEST_F(MirrorControllerTest, ProbeRanksWithoutCheckingNameOrFolder) {
  make();
  useLocal({"/good", "/missing"});
  app->MirrorPage.Name = "not/a name";
  app->MirrorPage.Dir = "relative";
  app->RunMirror(MirrorRunMode::ProbeOnly);
  ASSERT_TRUE(finished.waitFor(1));

  auto task = onlyTask();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->Key, "mirror-probe");
  EXPECT_EQ(task->Kind, "mirror-probe");
  EXPECT_EQ(task->Title, "Test sources");
  EXPECT_EQ(task->State, tasks::State::Succeeded) << task->Err;
  const MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_EQ(s.Phase, MirrorPhase::Probed);
  EXPECT_EQ(s.Source, "Src good");
  ASSERT_EQ(s.Results.size(), 2u);
  // Exactly one result carries an error: the one for the missing source.
  EXPECT_EQ(
      std::count_if(s.Results.begin(), s.Results.end(), [](auto& r) { return !r.Error.empty(); }),
      1);
  EXPECT_EQ(backend->calls(), std::vector<std::string>{});

  // No reachable source: the run fails with the catalogue's text.
  useLocal({"/missing"});
  app->RunMirror(MirrorRunMode::ProbeOnly);
  ASSERT_TRUE(finished.waitFor(2));
  EXPECT_EQ(app->MirrorPage.Status->snapshot().Error,
            "No reachable source. Inspect probe results or use the WSL catalog.");
  EXPECT_EQ(app->MirrorPage.Status->snapshot().Phase, MirrorPhase::Failed);
}

// The stalled route holds the probe, so the run stays in Probing. Runs of either mode are ignored
// while it is active. Cancelling through the manager ends both the status and the task as
// canceled, with an error set.
TEST_F(MirrorControllerTest, OneRunAtATimeAndCancellingEndsAsCanceled) {
  make();
  useLocal({"/stall"});
  app->MirrorPage.Name = "Ubuntu-Test";
  app->MirrorPage.Dir = (dir / "distros" / "Ubuntu-Test").string();
  app->RunMirror(MirrorRunMode::Install);
  // Waiting for one stalled request makes sure probing has begun before the status is read.
  ASSERT_TRUE(server.WaitStalled(1));
  const MirrorRunStatus running = app->MirrorPage.Status->snapshot();
  EXPECT_TRUE(running.running());
  EXPECT_EQ(running.Phase, MirrorPhase::Probing);
  ASSERT_FALSE(running.TaskID.empty());

  app->RunMirror(MirrorRunMode::ProbeOnly);  // ignored while the installation runs
  app->RunMirror(MirrorRunMode::Install);
  // Only the first run's task exists, so the two later calls submitted nothing.
  EXPECT_EQ(tasks->Snapshot().size(), 1u);

  ASSERT_TRUE(tasks->Cancel(running.TaskID));
  ASSERT_TRUE(finished.waitFor(1));
  const MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_FALSE(s.running());
  EXPECT_EQ(s.Phase, MirrorPhase::Canceled);
  EXPECT_NE(s.Error, "");
  EXPECT_EQ(onlyTask()->State, tasks::State::Canceled);
}

// The prefilled name moves to the first free suffix as the list changes, and the default folder
// follows it. A typed name and a chosen folder are kept. Setting Prefill equal to the typed name
// makes that name count as prefilled, so it is recomputed.
TEST_F(MirrorControllerTest, ThePrefilledNameStaysFreeButATypedOneStays) {
  make();
  const std::string root = app->MirrorPage.Config.InstallRoot;
  app->Distros = {distro("ubuntu-24.04"), distro("Debian")};
  app->keepMirrorPrefillFree();
  EXPECT_EQ(app->MirrorPage.Name, "Ubuntu-24.04-2");
  EXPECT_EQ(app->MirrorPage.Dir, joinPath(root, "Ubuntu-24.04-2")) << "the default folder follows";

  // The list changes again: the prefill follows it, also back.
  app->Distros.push_back(distro("Ubuntu-24.04-2"));
  app->keepMirrorPrefillFree();
  EXPECT_EQ(app->MirrorPage.Name, "Ubuntu-24.04-3");
  app->Distros = {};
  app->keepMirrorPrefillFree();
  EXPECT_EQ(app->MirrorPage.Name, "Ubuntu-24.04");
  EXPECT_EQ(app->MirrorPage.Dir, joinPath(root, "Ubuntu-24.04"));

  // A typed name and a chosen folder are the user's.
  app->MirrorPage.Name = "Debian";
  app->MirrorPage.Dir = "/elsewhere";
  app->Distros = {distro("Debian"), distro("Ubuntu-24.04")};
  app->keepMirrorPrefillFree();
  EXPECT_EQ(app->MirrorPage.Name, "Debian");
  EXPECT_EQ(app->MirrorPage.Dir, "/elsewhere");
  app->MirrorPage.Name = "Ubuntu-24.04-3";
  app->MirrorPage.Prefill = "Ubuntu-24.04-3";
  app->keepMirrorPrefillFree();
  // The name now counts as prefilled, so it is recomputed against Debian and Ubuntu-24.04, giving
  // -2; the folder stays because it is not the default.
  EXPECT_EQ(app->MirrorPage.Name, "Ubuntu-24.04-2");
  EXPECT_EQ(app->MirrorPage.Dir, "/elsewhere") << "a chosen folder stays";
}

// The demo serves mirrors itself: a whole probe and installation run through
// the task manager and the page's status, and not one request reaches the
// sources, even with a downloader set up for them.
TEST_F(MirrorControllerTest, TheDemoSimulatesProbeAndInstallWithoutTheNetwork) {
  auto demo = std::make_shared<Demo>();
  // It replaces the demo's pause with one that only checks for cancellation, so each pause returns
  // immediately.
  demo->Pause = [](const Context& c, std::chrono::milliseconds) -> Status {
    if (auto err = c.err()) return fail(*err);
    return ok();
  };
  tasks = std::make_shared<tasks::Manager>();
  app = New(demo, nullptr, nullptr, tasks);
  app->Settings.Language = "en";
  app->applySettingsFields();
  app->RequestRefresh = [this] { finished.add(); };
  // The sources point at the local server, so any request the demo made would be recorded there.
  useLocal({"/good", "/bad"});
  recordStages();

  app->RunMirror(MirrorRunMode::ProbeOnly);
  ASSERT_TRUE(finished.waitFor(1));
  MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_EQ(s.Phase, MirrorPhase::Probed) << s.Error;
  EXPECT_EQ(s.Results.size(), 2u);

  app->MirrorPage.Name = "Demo-Mirror";
  app->MirrorPage.Dir = "/srv/wsl/Demo-Mirror";
  app->RunMirror(MirrorRunMode::Install);
  ASSERT_TRUE(finished.waitFor(2));
  s = app->MirrorPage.Status->snapshot();
  EXPECT_EQ(s.Phase, MirrorPhase::Done) << s.Error;
  EXPECT_GT(s.BytesTotal, 0);
  EXPECT_EQ(s.BytesDone, s.BytesTotal);
  // The verified stage carries the configured digest after the source name.
  EXPECT_TRUE(sawStage("SHA-256 verified · " + s.Source + " · " + app->MirrorPage.Config.SHA256))
      << "the digest is reported verified";
  // The demo's own list gains the installed name as its last entry.
  auto listed = demo->List(Context::background()).value();
  EXPECT_EQ(listed.back().Name, "Demo-Mirror");
  EXPECT_TRUE(server.Requests().empty()) << "the demo reached the network";
}

// The backend's Install blocks on the gate, so the catalogue task still holds the creation key for
// that name. The mirror run is then refused synchronously with the running task's title, phase
// Refused, no second task and no request.
TEST_F(MirrorControllerTest, ACatalogueInstallOfTheSameNameRefusesTheMirrorRun) {
  make();
  useLocal({"/good"});
  app->Install("ubuntu-24.04");
  app->MirrorPage.Name = "Ubuntu-24.04";
  app->MirrorPage.Dir = (dir / "distros" / "Ubuntu-24.04").string();
  app->RunMirror(MirrorRunMode::Install);
  const MirrorRunStatus s = app->MirrorPage.Status->snapshot();
  EXPECT_FALSE(s.running());
  EXPECT_EQ(s.Error, "该操作正在进行中（Install ubuntu-24.04）");
  EXPECT_EQ(s.Phase, MirrorPhase::Refused);
  EXPECT_EQ(tasks->Snapshot().size(), 1u);
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace quill::app::test
