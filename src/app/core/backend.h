// The backend: every WSL operation the interface can ask for, behind one
// interface, so the program runs the same over the real WSL client (Real,
// real.h) and over simulated data (Demo, demo.h).
//
// Some operations are optional extensions, each a separate abstract
// interface that a backend may also implement. Callers discover them at the
// call site with `extension<T>(backend)` and take their own fallback when it
// answers null; nothing here decides the fallbacks.
//
// Every operation takes a cancellation token first and returns its error as a
// value. Distribution records are plain values; implementations copy what
// they keep.
//
// THREAD-SAFETY: implementations must allow every operation to be called from
// several threads at once (asynchronous calls, tasks and the poller share one
// backend).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/action.h"
#include "app/core/resource_history.h"
#include "core/context.h"
#include "core/result.h"
#include "mirror/config.h"
#include "mirror/downloader.h"
#include "wsl/backup.h"
#include "wsl/capabilities.h"
#include "wsl/details.h"
#include "wsl/distro.h"
#include "wsl/manage.h"
#include "wsl/resources.h"

namespace quill::app {

class Backend {
 public:
  virtual ~Backend() = default;

  [[nodiscard]] virtual Status Clone(const Context& ctx, const wsl::Distro& d,
                                     std::string_view name, const std::string& dir) = 0;
  // `existing`: what happens to a file already at `path` (wsl/backup.h).
  [[nodiscard]] virtual Status Export(const Context& ctx, const wsl::Distro& d,
                                      const std::string& path, wsl::ExistingFile existing) = 0;
  [[nodiscard]] virtual Status Import(const Context& ctx, std::string_view name,
                                      const std::string& dir, const std::string& archive) = 0;
  [[nodiscard]] virtual Status Install(const Context& ctx, std::string_view name) = 0;
  // kind: "terminal", "explorer" or "ide"; cmd may be empty.
  [[nodiscard]] virtual Status Launch(const Context& ctx, std::string_view kind,
                                      const wsl::Distro& d, std::string_view cmd) = 0;
  // op: "start", "default", "stop", "restart", "unregister" or "shutdown".
  [[nodiscard]] virtual Status Lifecycle(const Context& ctx, std::string_view op,
                                         const wsl::Distro& d) = 0;
  [[nodiscard]] virtual Result<std::vector<wsl::Distro>> List(const Context& ctx) = 0;
  [[nodiscard]] virtual Result<std::vector<wsl::Online>> Online(const Context& ctx) = 0;
  [[nodiscard]] virtual Result<std::string> ReadDistroConfig(const Context& ctx,
                                                             const wsl::Distro& d) = 0;
  [[nodiscard]] virtual Result<wsl::Resources> Resources(const Context& ctx,
                                                         const wsl::Distro& d) = 0;
  // The action's captured output.
  [[nodiscard]] virtual Result<std::string> RunAction(const Context& ctx, const actions::Action& a,
                                                      const wsl::Distro& d) = 0;
  // Returns the backup path the write reports.
  [[nodiscard]] virtual Result<std::string> WriteDistroConfig(const Context& ctx,
                                                              const wsl::Distro& d,
                                                              std::string_view text) = 0;
};

// Details, management and system information of a distribution.
class AdvancedBackend {
 public:
  virtual ~AdvancedBackend() = default;
  [[nodiscard]] virtual Result<wsl::Capabilities> Capabilities(const Context& ctx) = 0;
  // What was gathered comes back beside the error, as the client does it.
  [[nodiscard]] virtual std::pair<wsl::DetailInfo, Status> Details(const Context& ctx,
                                                                   const wsl::Distro& d) = 0;
  [[nodiscard]] virtual Status Manage(const Context& ctx, const wsl::Distro& d, wsl::ManageOp op,
                                      std::string_view value) = 0;
  // A text summary of the system; nothing in the program shows it yet.
  [[nodiscard]] virtual Result<std::string> SystemInfo(const Context& ctx,
                                                       const wsl::Distro& d) = 0;
};

// The fastfetch-style summary of a running distribution.
class FastfetchBackend {
 public:
  virtual ~FastfetchBackend() = default;
  [[nodiscard]] virtual Result<wsl::FastfetchInfo> FetchFastfetch(const Context& ctx,
                                                                  const wsl::Distro& d) = 0;
};

// Samples every running distribution of a list in one go. Never fails:
// problems go into the note.
class BatchResourcesBackend {
 public:
  virtual ~BatchResourcesBackend() = default;
  virtual wsl::ResourceBatch BatchResources(const Context& ctx,
                                            const std::vector<wsl::Distro>& ds) = 0;
};

// An early check of a new distribution's name and folder.
class ImportTargetBackend {
 public:
  virtual ~ImportTargetBackend() = default;
  [[nodiscard]] virtual Status ValidateImportTarget(const Context& ctx, std::string_view name,
                                                    const std::string& dir) = 0;
};

// Mirror probes and installations served by the backend in place of the
// downloader: the demo simulates them without any network.
class MirrorServiceBackend {
 public:
  virtual ~MirrorServiceBackend() = default;
  // As mirror::Downloader::Probe: the enabled sources' results, each also
  // handed to `report` as it comes.
  virtual std::vector<mirror::ProbeResult> ProbeMirrors(const Context& ctx,
                                                        const std::vector<mirror::Source>& sources,
                                                        const mirror::ResultCallback& report) = 0;
  // As mirror::Downloader::Install, importing `name` into `dir` through this
  // backend's Import.
  [[nodiscard]] virtual Status InstallFromMirrors(const Context& ctx, const mirror::Config& config,
                                                  std::string_view name, const std::string& dir,
                                                  const mirror::ResultCallback& result,
                                                  const mirror::ProgressCallback& progress) = 0;
};

// Writes wsl.conf only if it still holds `original`; returns the backup path.
class CheckedConfigBackend {
 public:
  virtual ~CheckedConfigBackend() = default;
  [[nodiscard]] virtual Result<std::string> WriteDistroConfigChecked(const Context& ctx,
                                                                     const wsl::Distro& d,
                                                                     std::string_view text,
                                                                     std::string_view original) = 0;
};

// What the distributions used before the first sample: the demo's made-up
// past, so its charts are not empty. Answers at once, without any I/O, so
// the UI thread may ask.
class ResourcePastBackend {
 public:
  virtual ~ResourcePastBackend() = default;
  // Samples of `d` in time order, all before `until`.
  virtual std::vector<ResourceSample> PastResources(const wsl::Distro& d,
                                                    SampleClock::time_point until) = 0;
};

// The extension `Ext` of `b`, or null when `b` does not offer it.
template <class Ext>
Ext* extension(Backend& b) {
  return dynamic_cast<Ext*>(&b);
}
template <class Ext>
Ext* extension(Backend* b) {
  return b == nullptr ? nullptr : dynamic_cast<Ext*>(b);
}

// "User: ...", "Host: ..." lines of the filled fields of a summary, the text
// SystemInfo returns.
std::string systemInfoText(const wsl::FastfetchInfo& info);

}  // namespace quill::app
