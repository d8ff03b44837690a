// Real: the backend over the WSL client. It forwards each operation to the
// client (capabilities through Probe, wsl.conf through the config module's
// access over the client), and offers all five extensions.
//
// RunAction re-identifies its target against a fresh listing before running
// anything, so an action chosen for one installation never runs in another
// that took the same name meanwhile.
//
// THREAD-SAFETY: as the client: every operation may run on any thread at
// once. `Client` is set at construction and never changed.
#pragma once

#include <memory>

#include "app/core/backend.h"
#include "wsl/client.h"

namespace quill::app {

class Real final : public Backend,
                   public AdvancedBackend,
                   public FastfetchBackend,
                   public BatchResourcesBackend,
                   public ImportTargetBackend,
                   public CheckedConfigBackend {
 public:
  explicit Real(std::shared_ptr<wsl::Client> client) : Client(std::move(client)) {}

  const std::shared_ptr<wsl::Client> Client;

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
  [[nodiscard]] Result<wsl::Resources> Resources(const Context& ctx, const wsl::Distro& d) override;
  // Fails with "目标发行版身份已变化" when no listed distribution has d's name
  // and (when d has one) its ID.
  [[nodiscard]] Result<std::string> RunAction(const Context& ctx, const actions::Action& a,
                                              const wsl::Distro& d) override;
  // Parses `text` first; a parse error is returned as is.
  [[nodiscard]] Result<std::string> WriteDistroConfig(const Context& ctx, const wsl::Distro& d,
                                                      std::string_view text) override;

  // AdvancedBackend
  [[nodiscard]] Result<wsl::Capabilities> Capabilities(const Context& ctx) override;
  [[nodiscard]] std::pair<wsl::DetailInfo, Status> Details(const Context& ctx,
                                                           const wsl::Distro& d) override;
  [[nodiscard]] Status Manage(const Context& ctx, const wsl::Distro& d, wsl::ManageOp op,
                              std::string_view value) override;
  // The fastfetch summary as text; refuses a stopped distribution.
  [[nodiscard]] Result<std::string> SystemInfo(const Context& ctx, const wsl::Distro& d) override;

  // FastfetchBackend
  [[nodiscard]] Result<wsl::FastfetchInfo> FetchFastfetch(const Context& ctx,
                                                          const wsl::Distro& d) override;

  // BatchResourcesBackend
  wsl::ResourceBatch BatchResources(const Context& ctx,
                                    const std::vector<wsl::Distro>& ds) override;

  // ImportTargetBackend
  [[nodiscard]] Status ValidateImportTarget(const Context& ctx, std::string_view name,
                                            const std::string& dir) override;

  // CheckedConfigBackend
  [[nodiscard]] Result<std::string> WriteDistroConfigChecked(const Context& ctx,
                                                             const wsl::Distro& d,
                                                             std::string_view text,
                                                             std::string_view original) override;
};

}  // namespace quill::app
