// The mirror run's phases by name and the shared status board.
#include "app/pages/mirror/mirror_state.h"

#include <utility>

#include "app/core/enum_names.h"

namespace quill::app {

namespace {

// Nine entries: every phase except Idle and Refused. Phases the downloader reports take its
// constants, while Probed, Failed and Canceled use names of their own.
constexpr NameTable<MirrorPhase, 9> kPhaseNames = {{
    {MirrorPhase::Probing, mirror::phase::Probing},
    {MirrorPhase::Downloading, mirror::phase::Downloading},
    {MirrorPhase::Fallback, mirror::phase::Fallback},
    {MirrorPhase::Verified, mirror::phase::Verified},
    {MirrorPhase::Importing, mirror::phase::Importing},
    {MirrorPhase::Probed, "probed"},
    {MirrorPhase::Done, mirror::phase::Done},
    {MirrorPhase::Failed, "failed"},
    {MirrorPhase::Canceled, "canceled"},
}};

}  // namespace

std::string_view phaseName(MirrorPhase phase) {
  // Refused has no table entry, so it is looked up as Probing.
  return nameIn(kPhaseNames, phase == MirrorPhase::Refused ? MirrorPhase::Probing : phase);
}

// A reverse lookup in the same table, so any of its nine names maps back, including "failed" and
// "canceled".
std::optional<MirrorPhase> phaseOfReport(std::string_view name) {
  return valueIn(kPhaseNames, name);
}

bool MirrorRunStatus::running() const {
  switch (Phase) {
    case MirrorPhase::Probing:
    case MirrorPhase::Downloading:
    case MirrorPhase::Fallback:
    case MirrorPhase::Verified:
    case MirrorPhase::Importing: return true;
    default: return false;
  }
}

bool MirrorRunStatus::endedBadly() const {
  return Phase == MirrorPhase::Failed || Phase == MirrorPhase::Canceled;
}

void MirrorRunStatus::record(const mirror::Progress& p) {
  // A report whose phase name is unknown leaves Phase unchanged. The byte counters are taken from
  // every report as it stands.
  if (std::optional<MirrorPhase> phase = phaseOfReport(p.Phase)) Phase = *phase;
  if (!p.Source.empty()) Source = p.Source;
  BytesDone = p.Done;
  BytesTotal = p.Total;
  // Only fallback reports add to Failures, one message each.
  if (p.Phase == mirror::phase::Fallback) Failures.push_back(p.Message);
}

MirrorRunStatus MirrorStatusBoard::snapshot() const {
  std::lock_guard lock(mu_);
  return status_;
}

bool MirrorStatusBoard::running() const {
  std::lock_guard lock(mu_);
  return status_.running();
}

// The callback runs while mu_ is held. Calling snapshot, running or change from inside it would
// lock the non-recursive mutex a second time.
void MirrorStatusBoard::change(const std::function<void(MirrorRunStatus&)>& change) {
  std::lock_guard lock(mu_);
  change(status_);
}

}  // namespace quill::app
