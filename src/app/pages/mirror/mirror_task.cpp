// One mirror task's work: the import-target check, the downloader's probe or
// installation, and the translation of its reports into the task's stage,
// its byte counters and the shared status board.
#include "app/pages/mirror/mirror_task.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "i18n/i18n.h"

namespace quill::app {

namespace {

// The task's stage line: the phase in the run's language, then the source
// and the message when present.
std::string stageText(std::string_view lang, const mirror::Progress& p) {
  // The catalogue key is built from the report's phase name. For example, the closing probe report
  // looks up "mirror.phase.probed".
  std::string text(i18n::T(lang, "mirror.phase." + p.Phase));
  if (!p.Source.empty()) text += " · " + p.Source;
  if (!p.Message.empty()) text += " · " + p.Message;
  return text;
}

// Every board change is followed by a redraw request, but only when a callback was supplied.
void report(const MirrorJob& job, const std::function<void(MirrorRunStatus&)>& change) {
  job.Status->change(change);
  if (job.Invalidate) job.Invalidate();
}

Status probeOnly(const MirrorJob& job, const quill::Context& ctx,
                 const mirror::ResultCallback& onResult,
                 const mirror::ProgressCallback& onProgress) {
  // This first report puts the board in Probing before any source is tried.
  onProgress(mirror::Progress{.Phase = std::string(mirror::phase::Probing)});
  auto* service = extension<MirrorServiceBackend>(job.Backend.get());
  // A backend that serves mirrors itself does the probing; otherwise the job's own downloader
  // does.
  std::vector<mirror::ProbeResult> results =
      service ? service->ProbeMirrors(ctx, job.Config.Sources, onResult)
              : job.Downloader.Probe(ctx, job.Config.Sources, onResult);
  // An error on the context, such as a cancellation, ends the run before any ranking.
  if (auto err = ctx.err()) return fail(*err);
  std::vector<mirror::ProbeResult> ranked = mirror::Rank(results);
  // An empty ranking means no source qualified, and the run fails as unreachable.
  if (ranked.empty()) return fail(std::string(i18n::T(job.Lang, "mirror.unreachable")));
  // The closing report names the best-ranked source. Its phase name "probed" maps back through
  // phaseOfReport to MirrorPhase::Probed on the board.
  onProgress(mirror::Progress{.Phase = std::string(phaseName(MirrorPhase::Probed)),
                              .Source = ranked.front().Source.Name});
  return ok();
}

Status install(const MirrorJob& job, const quill::Context& ctx,
               const mirror::ResultCallback& onResult, const mirror::ProgressCallback& onProgress) {
  // A name or folder the import would refuse fails before any download.
  if (auto* target = extension<ImportTargetBackend>(job.Backend.get())) {
    QUILL_TRY(target->ValidateImportTarget(ctx, job.Name, job.Dir));
  }
  if (auto* service = extension<MirrorServiceBackend>(job.Backend.get())) {
    return service->InstallFromMirrors(ctx, job.Config, job.Name, job.Dir, onResult, onProgress);
  }
  // The downloader hands this callback the path of the fetched archive. It imports the archive
  // through the backend under the job's name and folder.
  const mirror::ImportArchive importArchive = [&](const quill::Context& c,
                                                  const std::filesystem::path& archive) {
    return job.Backend->Import(c, job.Name, job.Dir, core::utf8FromPath(archive));
  };
  return job.Downloader.Install(ctx, job.Config, {}, importArchive, onResult, onProgress);
}

}  // namespace

Status runMirrorJob(const MirrorJob& job, const quill::Context& ctx,
                    const tasks::StageFunc& stage) {
  // Each result is appended to the board under its lock, so results arriving from several threads
  // never interleave in the middle of a write.
  const mirror::ResultCallback onResult = [&](const mirror::ProbeResult& r) {
    report(job, [&](MirrorRunStatus& s) { s.Results.push_back(r); });
  };
  const mirror::ProgressCallback onProgress = [&](const mirror::Progress& p) {
    report(job, [&](MirrorRunStatus& s) { s.record(p); });
    // Byte counters reach the task manager only for Downloading and Verified reports. They also
    // require the manager to still exist, since the job holds it by weak reference.
    if (p.Phase == mirror::phase::Downloading || p.Phase == mirror::phase::Verified) {
      if (auto tm = job.Tasks.lock()) tm->SetBytes(job.Key, p.Done, p.Total);
    }
    // The stage line is set after the board update, using the job's language rather than App's.
    stage(stageText(job.Lang, p));
  };

  Status result = job.Mode == MirrorRunMode::Install ? install(job, ctx, onResult, onProgress)
                                                     : probeOnly(job, ctx, onResult, onProgress);
  // Success needs no closing write here. On failure the phase becomes Canceled when the error's
  // kind is Canceled, otherwise Failed, and the error text replaces any earlier one.
  if (!result) {
    report(job, [&](MirrorRunStatus& s) {
      s.Phase =
          result.error().is(ErrorKind::Canceled) ? MirrorPhase::Canceled : MirrorPhase::Failed;
      s.Error = result.error().message();
    });
  }
  return result;
}

}  // namespace quill::app
