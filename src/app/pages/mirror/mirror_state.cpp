// The mirror run's phases by name and the shared status board.
#include "app/pages/mirror/mirror_state.h"

#include <utility>

namespace quill::app {

namespace {

struct NamedPhase {
  MirrorPhase phase;
  std::string_view name;
};

constexpr NamedPhase kPhaseNames[] = {
    {MirrorPhase::Probing, mirror::phase::Probing},
    {MirrorPhase::Downloading, mirror::phase::Downloading},
    {MirrorPhase::Fallback, mirror::phase::Fallback},
    {MirrorPhase::Verified, mirror::phase::Verified},
    {MirrorPhase::Importing, mirror::phase::Importing},
    {MirrorPhase::Probed, "probed"},
    {MirrorPhase::Done, mirror::phase::Done},
    {MirrorPhase::Failed, "failed"},
    {MirrorPhase::Canceled, "canceled"},
};

}  // namespace

std::string_view phaseName(MirrorPhase phase) {
  if (phase == MirrorPhase::Refused) phase = MirrorPhase::Probing;
  for (const NamedPhase& p : kPhaseNames) {
    if (p.phase == phase) return p.name;
  }
  return {};
}

std::optional<MirrorPhase> phaseOfReport(std::string_view name) {
  for (const NamedPhase& p : kPhaseNames) {
    if (p.name == name) return p.phase;
  }
  return std::nullopt;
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
  if (std::optional<MirrorPhase> phase = phaseOfReport(p.Phase)) Phase = *phase;
  if (!p.Source.empty()) Source = p.Source;
  BytesDone = p.Done;
  BytesTotal = p.Total;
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

void MirrorStatusBoard::change(const std::function<void(MirrorRunStatus&)>& change) {
  std::lock_guard lock(mu_);
  change(status_);
}

}  // namespace quill::app
