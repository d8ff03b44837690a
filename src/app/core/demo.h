// Demo: the backend of the -demo switch. It keeps three simulated
// distributions in memory and answers every operation at once (only the
// simulated mirror run is paced, so a person can watch it), without starting
// a process, reading the registry, touching a file or the network. Changes
// last only as long as the object.
//
// It offers AdvancedBackend, FastfetchBackend, MirrorServiceBackend (a
// simulated probe and download, demo_mirror.cpp: the demo never touches the
// network) and ResourcePastBackend (a made-up past for the charts) and none of the other
// extensions, so callers exercise their fallbacks (one-by-one resource sampling, no import-target
// check, plain wsl.conf writes). Distributions are looked up by exact name; with duplicate names
// the first one counts.
//
// THREAD-SAFETY: every operation may be called from any thread at once; `mu`
// guards the list.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "app/core/backend.h"

namespace quill::app {

// The resource sample of every running demo distribution, in the shape of
// /proc/meminfo and `df -h /`: 1.2 GiB of 7.8 GiB memory, 12 GiB of 64 GiB disk.
inline constexpr std::string_view DemoMemory =
    "MemTotal:        8151212 kB\nMemAvailable:    6892921 kB";
inline constexpr std::string_view DemoDisk =
    "Filesystem      Size  Used Avail Use% Mounted on\n/dev/sdc         64G   12G   49G  20% /";

class Demo final : public Backend,
                   public AdvancedBackend,
                   public FastfetchBackend,
                   public MirrorServiceBackend,
                   public ResourcePastBackend {
 public:
  // archlinux (running, default), Ubuntu (running), Debian (stopped).
  Demo();

  // Paces the simulated mirror run so a person can watch it: waits `d` or
  // until `ctx` ends (its error). Tests put in one that returns at once.
  std::function<Status(const Context& ctx, std::chrono::milliseconds d)> Pause = &waitOrEnd;

  // Backend
  [[nodiscard]] Status Clone(const Context& ctx, const wsl::Distro& d, std::string_view name,
                             const std::string& dir) override;
  [[nodiscard]] Status Export(const Context& ctx, const wsl::Distro& d, const std::string& path,
                              wsl::ExistingFile existing) override;
  [[nodiscard]] Status Import(const Context& ctx, std::string_view name, const std::string& dir,
                              const std::string& archive) override;
  [[nodiscard]] Status Install(const Context& ctx, std::string_view name) override;
  [[nodiscard]] Status Launch(const Context& ctx, std::string_view kind, const wsl::Distro& d,
                              std::string_view cmd) override;
  [[nodiscard]] Status Lifecycle(const Context& ctx, std::string_view op,
                                 const wsl::Distro& d) override;
  [[nodiscard]] Result<std::vector<wsl::Distro>> List(const Context& ctx) override;
  [[nodiscard]] Result<std::vector<wsl::Online>> Online(const Context& ctx) override;
  [[nodiscard]] Result<std::string> ReadDistroConfig(const Context& ctx,
                                                     const wsl::Distro& d) override;
  // Judged by d.State as passed in, not by the stored state.
  [[nodiscard]] Result<wsl::Resources> Resources(const Context& ctx, const wsl::Distro& d) override;
  [[nodiscard]] Result<std::string> RunAction(const Context& ctx, const actions::Action& a,
                                              const wsl::Distro& d) override;
  [[nodiscard]] Result<std::string> WriteDistroConfig(const Context& ctx, const wsl::Distro& d,
                                                      std::string_view text) override;

  // AdvancedBackend
  [[nodiscard]] Result<wsl::Capabilities> Capabilities(const Context& ctx) override;
  [[nodiscard]] std::pair<wsl::DetailInfo, Status> Details(const Context& ctx,
                                                           const wsl::Distro& d) override;
  [[nodiscard]] Status Manage(const Context& ctx, const wsl::Distro& d, wsl::ManageOp op,
                              std::string_view value) override;
  [[nodiscard]] Result<std::string> SystemInfo(const Context& ctx, const wsl::Distro& d) override;

  // FastfetchBackend
  [[nodiscard]] Result<wsl::FastfetchInfo> FetchFastfetch(const Context& ctx,
                                                          const wsl::Distro& d) override;

  // MirrorServiceBackend: plausible latencies and throughputs made up from
  // each source's ID, a paced download of a fixed size, the configured digest
  // (or a made-up one) reported verified, then Import.
  std::vector<mirror::ProbeResult> ProbeMirrors(const Context& ctx,
                                                const std::vector<mirror::Source>& sources,
                                                const mirror::ResultCallback& report) override;
  [[nodiscard]] Status InstallFromMirrors(const Context& ctx, const mirror::Config& config,
                                          std::string_view name, const std::string& dir,
                                          const mirror::ResultCallback& result,
                                          const mirror::ProgressCallback& progress) override;

  // ResourcePastBackend: half an hour that wanders around today's sample
  // and arrives at it (demo_history.cpp).
  std::vector<ResourceSample> PastResources(const wsl::Distro& d,
                                            SampleClock::time_point until) override;

 private:
  static Status waitOrEnd(const Context& ctx, std::chrono::milliseconds d);
  void appendStopped(std::string_view name);  // mu held
  wsl::Distro* findLocked(std::string_view name);

  std::mutex mu;
  std::vector<wsl::Distro> ds;  // guarded by mu
};

std::shared_ptr<Demo> NewDemo();

}  // namespace quill::app
