// The mirror installer's controller on App: the configuration in force and
// its editor text, and probe-only or installing runs as tasks whose phases,
// probe results and fallbacks are mirrored into mirrorState for the page.
//
// The task's work never reads App's fields: it gets copies of the
// configuration, name, folder, language, downloader and backend, and writes
// only mirrorState, through changeMirror behind the task gate so that a run
// outliving App changes nothing.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/app.h"
#include "app/pages/install/install_backup.h"
#include "core/paths.h"
#include "core/strings.h"
#include "i18n/i18n.h"
#include "wsl/client.h"

namespace quill::app {

namespace {

constexpr std::string_view kDefaultMirrorName = "Ubuntu-24.04";

bool anyEnabled(const mirror::Config& c) {
  for (const mirror::Source& s : c.Sources) {
    if (s.Enabled) return true;
  }
  return false;
}

// The task's stage line: the phase in the run's language, then the source
// and the message when present.
std::string stageText(std::string_view lang, const mirror::Progress& p) {
  std::string text(i18n::T(lang, "mirror.phase." + p.Phase));
  if (!p.Source.empty()) text += " · " + p.Source;
  if (!p.Message.empty()) text += " · " + p.Message;
  return text;
}

}  // namespace

void App::initMirror() {
  MirrorConfig = mirror::BuiltinConfig();
  std::filesystem::path dataDir;
  if (Store) {
    dataDir = Store->Path.parent_path();
    MirrorConfigPath = (dataDir / "mirrors.json").string();
    auto [config, loaded] = mirror::Load(MirrorConfigPath);
    MirrorConfig = std::move(config);
    if (!loaded) MirrorErr = loaded.error().message();
  } else {
    // No settings file, no data folder of our own: the root is only a
    // default for the form, nothing is written there.
    auto configDir = core::userConfigDir();
    dataDir = (configDir ? *configDir : std::filesystem::path()) / "Quill WSL";
    MirrorConfigPath.clear();
  }
  if (MirrorConfig.InstallRoot.empty()) MirrorConfig.InstallRoot = (dataDir / "distros").string();
  MirrorConfigText = MirrorConfig.JSON();
  MirrorCaretTop = true;
  InstallTab = 1;
  MirrorName = kDefaultMirrorName;
  MirrorDir = joinPath(MirrorConfig.InstallRoot, MirrorName);
}

mirrorStatus App::mirrorSnapshot() const {
  std::lock_guard lock(mu);
  return mirrorState;
}

bool App::mirrorBusy() const {
  std::lock_guard lock(mu);
  return mirrorState.Busy;
}

void App::changeMirror(const std::function<void(mirrorStatus&)>& change) {
  {
    std::lock_guard lock(mu);
    change(mirrorState);
  }
  invalidate();
}

void App::SaveMirrorConfig() {
  if (mirrorBusy()) return;
  auto [config, result] = mirror::Parse(MirrorConfigText);
  if (result && !isAbsPath(config.InstallRoot)) result = fail(t("mirror.rootRequired"));
  if (result && !MirrorConfigPath.empty()) result = mirror::Save(MirrorConfigPath, config);
  if (!result) {
    MirrorErr = result.error().message();
    invalidate();
    return;
  }
  // A folder that was only the old default follows the new root; one the
  // user typed or picked stays.
  if (MirrorDir.empty() || MirrorDir == joinPath(MirrorConfig.InstallRoot, MirrorName)) {
    MirrorDir = joinPath(config.InstallRoot, MirrorName);
  }
  MirrorConfig = std::move(config);
  MirrorErr.clear();
  MirrorMsg = t("settings.saved");
  changeMirror([](mirrorStatus& s) { s = mirrorStatus{}; });
}

void App::ResetMirrorConfig() {
  mirror::Config defaults = mirror::BuiltinConfig();
  defaults.InstallRoot = MirrorConfig.InstallRoot;
  MirrorConfigText = defaults.JSON();
  MirrorCaretTop = true;
  MirrorMsg = t("mirror.resetNotice");
  invalidate();
}

void App::SetMirrorSourceEnabled(std::string_view id, bool enabled) {
  for (mirror::Source& s : MirrorConfig.Sources) {
    if (s.ID == id) s.Enabled = enabled;
  }
  MirrorConfigText = MirrorConfig.JSON();
  invalidate();
}

void App::runMirror(bool install) {
  if (mirrorBusy()) return;
  mirror::Config config = MirrorConfig;
  if (auto valid = config.Validate(); !valid) {
    MirrorErr = valid.error().message();
    invalidate();
    return;
  }
  if (!anyEnabled(config)) {
    MirrorErr = t("mirror.noEnabled");
    invalidate();
    return;
  }
  const std::string name(core::trimUnicodeSpace(MirrorName));
  const std::string dir(core::trimUnicodeSpace(MirrorDir));
  if (install) {
    if (auto valid = wsl::ValidateName(name); !valid) {
      MirrorErr = valid.error().message();
      invalidate();
      return;
    }
    if (!isAbsPath(dir)) {
      MirrorErr = t("mirror.rootRequired");
      invalidate();
      return;
    }
  }
  MirrorErr.clear();
  MirrorMsg.clear();
  if (!Tasks) return;

  const std::string key = install ? creationKey(name) : "mirror-probe";
  const std::string kind = install ? "mirror-install" : "mirror-probe";
  const std::string title = install ? t("mirror.install") + " " + name : t("mirror.probe");

  changeMirror([](mirrorStatus& s) {
    s = mirrorStatus{};
    s.Busy = true;
    s.Progress.Phase = mirror::phase::Probing;
  });

  // Everything the work needs, copied now: it never reads App again.
  auto work = [self = this, gate = taskGate_, lang = Lang,
               downloader = MirrorDownloader ? *MirrorDownloader : mirror::Downloader::New(),
               backend = Backend, tasks = std::weak_ptr<tasks::Manager>(Tasks), config, name, dir,
               key, install](const quill::Context& ctx, const tasks::StageFunc& stage) -> Status {
    auto change = [&](const std::function<void(mirrorStatus&)>& fn) {
      gate->run([&] { self->changeMirror(fn); });
    };
    const mirror::ResultCallback onResult = [&](const mirror::ProbeResult& r) {
      change([&](mirrorStatus& s) { s.Results.push_back(r); });
    };
    const mirror::ProgressCallback onProgress = [&](const mirror::Progress& p) {
      change([&](mirrorStatus& s) {
        const std::string previous = s.Progress.Source;
        s.Progress = p;
        if (s.Progress.Source.empty()) s.Progress.Source = previous;
        if (p.Phase == mirror::phase::Fallback) s.Failures.push_back(p.Message);
      });
      if (p.Phase == mirror::phase::Downloading || p.Phase == mirror::phase::Verified) {
        if (auto tm = tasks.lock()) tm->SetBytes(key, p.Done, p.Total);
      }
      stage(stageText(lang, p));
    };

    auto run = [&]() -> Status {
      if (install) {
        if (auto* target = extension<ImportTargetBackend>(backend.get())) {
          QUILL_TRY(target->ValidateImportTarget(ctx, name, dir));
        }
        const mirror::ImportArchive importArchive = [&](const quill::Context& c,
                                                        const std::filesystem::path& archive) {
          return backend->Import(c, name, dir, archive.string());
        };
        return downloader.Install(ctx, config, {}, importArchive, onResult, onProgress);
      }
      onProgress(mirror::Progress{.Phase = std::string(mirror::phase::Probing)});
      std::vector<mirror::ProbeResult> results = downloader.Probe(ctx, config.Sources, onResult);
      if (auto err = ctx.err()) return fail(*err);
      std::vector<mirror::ProbeResult> ranked = mirror::Rank(results);
      if (ranked.empty()) return fail(std::string(i18n::T(lang, "mirror.unreachable")));
      onProgress(mirror::Progress{.Phase = "probed", .Source = ranked.front().Source.Name});
      return ok();
    };

    Status result = run();
    change([&](mirrorStatus& s) {
      s.Busy = false;
      if (!result) {
        s.Error = result.error().message();
        s.Progress.Phase = result.error().is(ErrorKind::Canceled) ? "canceled" : "failed";
      }
    });
    return result;
  };

  auto submitted = Tasks->Submit(taskContext(), key, kind, title, std::move(work));
  if (!submitted) {
    changeMirror([&](mirrorStatus& s) {
      s.Busy = false;
      s.Error = submitted.error().message();
    });
    return;
  }
  changeMirror([&](mirrorStatus& s) { s.TaskID = *submitted; });
}

}  // namespace quill::app
