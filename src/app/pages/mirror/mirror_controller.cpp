// The mirror installer's controller on App: the configuration in force and
// its editor text, and the checks before a probe-only or installing run is
// handed to the task manager. The run itself is mirror_task.cpp: it works on
// copies taken here and reports into MirrorPage.Status, the board it shares
// with the page.
#include <filesystem>
#include <string>
#include <utility>

#include "app/core/app.h"
#include "app/pages/install/install_backup.h"
#include "app/pages/install/new_name.h"
#include "app/pages/mirror/mirror_task.h"
#include "core/paths.h"
#include "core/strings.h"

namespace quill::app {

namespace {

constexpr std::string_view kDefaultMirrorName = "Ubuntu-24.04";

bool anyEnabled(const mirror::Config& c) {
  for (const mirror::Source& s : c.Sources) {
    if (s.Enabled) return true;
  }
  return false;
}

// Why `job` may not start, in the page's language; a probe-only run does not
// look at the name or the folder. The name is newNameError's (its field).
Status checkRun(const App& app, const MirrorJob& job) {
  QUILL_TRY(job.Config.Validate());
  if (!anyEnabled(job.Config)) return fail(app.t("mirror.noEnabled"));
  if (job.Mode == MirrorRunMode::Install && !isAbsPath(job.Dir))
    return fail(app.t("mirror.rootRequired"));
  return ok();
}

}  // namespace

void App::initMirror() {
  MirrorPageState& page = MirrorPage;
  page.Config = mirror::BuiltinConfig();
  std::filesystem::path dataDir;
  if (Store) {
    dataDir = Store->Path.parent_path();
    page.ConfigPath = core::utf8FromPath(dataDir / "mirrors.json");
    auto [config, loaded] = mirror::Load(core::pathFromUtf8(page.ConfigPath));
    page.Config = std::move(config);
    if (!loaded) page.Err = loaded.error().message();
  } else {
    // No settings file, no data folder of our own: the root is only a
    // default for the form, nothing is written there.
    auto configDir = core::userConfigDir();
    dataDir = (configDir ? *configDir : std::filesystem::path()) / "Quill WSL";
    page.ConfigPath.clear();
  }
  if (page.Config.InstallRoot.empty())
    page.Config.InstallRoot = core::utf8FromPath(dataDir / "distros");
  page.ConfigText = page.Config.JSON();
  page.CaretTop = true;
  page.Name = kDefaultMirrorName;
  page.Prefill = page.Name;
  page.Dir = joinPath(page.Config.InstallRoot, page.Name);
  keepMirrorPrefillFree();
}

void App::keepMirrorPrefillFree() {
  MirrorPageState& page = MirrorPage;
  if (page.Name != page.Prefill || page.Status->running()) return;
  const std::string name = freeName(kDefaultMirrorName, Distros);
  if (name == page.Name) return;
  if (page.Dir == joinPath(page.Config.InstallRoot, page.Name))
    page.Dir = joinPath(page.Config.InstallRoot, name);
  page.Name = page.Prefill = name;
}

void App::SaveMirrorConfig() {
  MirrorPageState& page = MirrorPage;
  if (page.Status->running()) return;
  auto [config, result] = mirror::Parse(page.ConfigText);
  if (result && !isAbsPath(config.InstallRoot)) result = fail(t("mirror.rootRequired"));
  if (result && !page.ConfigPath.empty())
    result = mirror::Save(core::pathFromUtf8(page.ConfigPath), config);
  if (!result) {
    page.Err = result.error().message();
    invalidate();
    return;
  }
  // A folder that was only the old default follows the new root; one the
  // user typed or picked stays.
  if (page.Dir.empty() || page.Dir == joinPath(page.Config.InstallRoot, page.Name)) {
    page.Dir = joinPath(config.InstallRoot, page.Name);
  }
  page.Config = std::move(config);
  page.Err.clear();
  page.Msg = t("settings.saved");
  page.Status->change([](MirrorRunStatus& s) { s = MirrorRunStatus{}; });
  invalidate();
}

void App::ResetMirrorConfig() {
  mirror::Config defaults = mirror::BuiltinConfig();
  defaults.InstallRoot = MirrorPage.Config.InstallRoot;
  MirrorPage.ConfigText = defaults.JSON();
  MirrorPage.CaretTop = true;
  MirrorPage.Msg = t("mirror.resetNotice");
  invalidate();
}

void App::SetMirrorSourceEnabled(std::string_view id, bool enabled) {
  for (mirror::Source& s : MirrorPage.Config.Sources) {
    if (s.ID == id) s.Enabled = enabled;
  }
  MirrorPage.ConfigText = MirrorPage.Config.JSON();
  invalidate();
}

void App::RunMirror(MirrorRunMode mode) {
  MirrorPageState& page = MirrorPage;
  if (page.Status->running()) return;
  // Everything the work needs, copied now: it never reads App.
  MirrorJob job{.Mode = mode,
                .Config = page.Config,
                .Name = std::string(core::trimUnicodeSpace(page.Name)),
                .Dir = std::string(core::trimUnicodeSpace(page.Dir)),
                .Lang = Lang,
                .Backend = Backend,
                .Tasks = Tasks,
                .Status = page.Status,
                .Invalidate = Invalidate};
  if (Status allowed = checkRun(*this, job); !allowed) {
    page.Err = allowed.error().message();
    invalidate();
    return;
  }
  // Before any probe or download. A typed name shows why at its field; a
  // blank one has nothing there, so the page's line says it.
  if (mode == MirrorRunMode::Install) {
    if (std::string why = newNameError(Lang, job.Name, Distros); !why.empty()) {
      page.Err = job.Name.empty() ? why : "";
      invalidate();
      return;
    }
  }
  page.Err.clear();
  page.Msg.clear();
  if (!Tasks) return;

  const bool install = mode == MirrorRunMode::Install;
  job.Key = install ? creationKey(job.Name) : "mirror-probe";
  const std::string kind = install ? "mirror-install" : "mirror-probe";
  const std::string title = install ? t("mirror.install") + " " + job.Name : t("mirror.probe");
  // A backend that serves mirrors itself (the demo) gets no HTTP client.
  if (!extension<MirrorServiceBackend>(Backend.get()))
    job.Downloader = page.Downloader ? *page.Downloader : mirror::Downloader::New();

  // Earlier results, failures and errors go; the run is busy from here on.
  page.Status->change([mode](MirrorRunStatus& s) {
    s = MirrorRunStatus{.Mode = mode, .Phase = MirrorPhase::Probing};
  });
  auto submitted = Tasks->Submit(taskContext(), job.Key, kind, title,
                                 [job](const quill::Context& ctx, const tasks::StageFunc& stage) {
                                   return runMirrorJob(job, ctx, stage);
                                 });
  page.Status->change([&](MirrorRunStatus& s) {
    if (submitted) {
      s.TaskID = *submitted;
    } else {
      s.Phase = MirrorPhase::Refused;
      s.Error = submitted.error().message();
    }
  });
  invalidate();
}

}  // namespace quill::app
