// A snapshot of the distribution list with the resources of the running
// distributions, as the poller fetches it on its worker; App::ApplySnapshot
// (snapshot.cpp, declared in app.h) stores one on the UI thread.
//
// Fetching asks the backend only; it never touches App. Resources come from
// the batch extension when the backend offers it, otherwise one running
// distribution at a time.
//
// THREAD-SAFETY: free functions over the caller's backend; call from any
// thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/core/backend.h"
#include "app/core/resource_history.h"
#include "core/context.h"
#include "core/result.h"
#include "wsl/distro.h"
#include "wsl/resources.h"

namespace quill::app {

struct Snapshot {
  std::vector<wsl::Distro> Distros;
  std::map<std::string, wsl::Resources> Resources;  // by distribution name
  std::string Note;  // per-distribution sampling errors, joined; empty when all succeeded
  SampleClock::time_point TakenAt{};  // when the resources were read
};

// The list, then the resources of its running distributions. A list failure
// gives an empty snapshot and that error. A token cancelled or expired during
// the resource phase reports the snapshot as failed with the token's error.
[[nodiscard]] std::pair<Snapshot, Status> FetchSnapshot(const Context& ctx, Backend& backend);

// Resources of the running distributions of `distros`, one after another in
// list order; a failure adds "name: error" to the note (joined with "; ").
// Stops early when the token is cancelled.
wsl::ResourceBatch FetchResources(const Context& ctx, Backend& backend,
                                  const std::vector<wsl::Distro>& distros);

}  // namespace quill::app
