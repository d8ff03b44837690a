#include "app/core/snapshot.h"

#include <set>

#include "app/core/app.h"
#include "core/format.h"
#include "core/strings.h"

namespace quill::app {

std::pair<Snapshot, Status> FetchSnapshot(const Context& ctx, Backend& backend) {
  auto listed = backend.List(ctx);
  if (!listed) return {Snapshot{}, fail(listed.error())};
  Snapshot s;
  s.Distros = std::move(*listed);
  wsl::ResourceBatch batch;
  if (auto* batcher = extension<BatchResourcesBackend>(backend)) {
    batch = batcher->BatchResources(ctx, s.Distros);
  } else {
    batch = FetchResources(ctx, backend, s.Distros);
  }
  s.Resources = std::move(batch.ByName);
  s.Note = std::move(batch.Note);
  s.TakenAt = SampleClock::now();
  // Resources cut short by cancellation or the time limit would show as
  // missing; the whole snapshot counts as failed instead.
  if (auto err = ctx.err()) return {std::move(s), fail(*err)};
  return {std::move(s), ok()};
}

wsl::ResourceBatch FetchResources(const Context& ctx, Backend& backend,
                                  const std::vector<wsl::Distro>& distros) {
  wsl::ResourceBatch batch;
  std::vector<std::string> errors;
  for (const wsl::Distro& d : distros) {
    if (ctx.done()) break;
    if (d.State != wsl::State::Running) continue;
    auto sampled = backend.Resources(ctx, d);
    if (sampled) {
      batch.ByName[d.Name] = std::move(*sampled);
    } else {
      errors.push_back(format("%s: %v", d.Name, sampled.error().message()));
    }
  }
  batch.Note = core::join(errors, "; ");
  return batch;
}

bool App::ApplySnapshot(const Snapshot& s) {
  // A lifecycle operation that ended stops showing as busy with this list,
  // which counts as a change even when the list is the same.
  const std::size_t busy = LifecycleBusy.size();
  endLifecycleRuns();
  const bool runsEnded = LifecycleBusy.size() != busy;
  // Every sample goes into the history, but only a visible change draws: a
  // sample that moves no label or meter moves its line by under a pixel, and
  // the chart shows it with the next frame.
  recordHistory(s);
  const bool restarted = Pending.settle(s.Distros);
  // `Loading` counts as a change: the first snapshot of an empty system
  // equals the empty starting state, and must still end the loading state.
  if (!Loading && s.Distros == Distros && s.Note == ResourceNote && ListErr.empty() && !runsEnded &&
      showsSameResources(s.Resources) && !restarted) {
    return false;
  }
  std::optional<wsl::Distro> previous = SelectedDistro();
  Loading = false;
  Distros = s.Distros;
  Resources = s.Resources;
  RebuildResourceLabels();
  ResourceNote = s.Note;
  ListErr.clear();
  validateSelection();
  if (!Selected.empty()) {
    std::optional<wsl::Distro> current = SelectedDistro();
    const bool otherInstallation =
        current && identity(*current) != identity(previous.value_or(wsl::Distro{}));
    if (otherInstallation) DetailsPage.resetManagement();
    // The system summary is read from a running distribution only, so a
    // start or a stop of the selected one reads it again.
    const bool startedOrStopped =
        current && previous && !otherInstallation &&
        (current->State == wsl::State::Running) != (previous->State == wsl::State::Running);
    if ((otherInstallation || startedOrStopped) && pages.LoadDetails) pages.LoadDetails(*this);
  }
  return true;
}

void App::recordHistory(const Snapshot& s) {
  std::set<std::string, std::less<>> listed;
  auto* past = extension<ResourcePastBackend>(Backend.get());
  for (const wsl::Distro& d : s.Distros) {
    std::string id = identity(d);
    listed.insert(id);
    auto it = s.Resources.find(d.Name);
    if (d.State != wsl::State::Running || it == s.Resources.end()) continue;
    if (past && !History.contains(id)) {
      for (const ResourceSample& before : past->PastResources(d, s.TakenAt)) {
        History.record(id, before);
      }
    }
    History.record(id, sampleOf(it->second, s.TakenAt));
  }
  History.keepOnly(listed);
}

void App::validateSelection() {
  if (Selected.empty()) return;
  std::optional<wsl::Distro> listed = SelectedDistro();
  if (!listed || (!ConfigPage.Identity.empty() && ConfigPage.Identity != identity(*listed))) {
    Selected.clear();
    ConfigPage.Loaded = false;
    DetailsPage.Open = false;
  }
}

}  // namespace quill::app
