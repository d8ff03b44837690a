/*
 * Each backend operation is forwarded to the shared WSL client, and every call passes the caller's
 * context through unchanged. Two operations do more. RunAction lists the distributions again,
 * finds the record matching the target by name and, when the target has one, by ID, and runs the
 * action against that fresh record. Config reads and writes go through the config module with an
 * executor built over the same client. A plain write parses its text first. SystemInfo fetches the
 * fastfetch data and turns it into text.
 */
#include "app/core/real.h"

#include "actions/run.h"
#include "config/distroconfig.h"
#include "config/ini.h"

namespace quill::app {

Status Real::Clone(const Context& ctx, const wsl::Distro& d, std::string_view name,
                   const std::string& dir) {
  return Client->Clone(ctx, d, name, dir);
}

Status Real::Export(const Context& ctx, const wsl::Distro& d, const std::string& path,
                    wsl::ExistingFile existing) {
  return Client->Export(ctx, d, path, existing);
}

Status Real::Import(const Context& ctx, std::string_view name, const std::string& dir,
                    const std::string& archive) {
  return Client->Import(ctx, name, dir, archive);
}

Status Real::Install(const Context& ctx, std::string_view name) {
  return Client->Install(ctx, name);
}

Status Real::Launch(const Context& ctx, std::string_view kind, const wsl::Distro& d,
                    std::string_view cmd) {
  return Client->Launch(ctx, kind, d, cmd);
}

Status Real::Lifecycle(const Context& ctx, std::string_view op, const wsl::Distro& d) {
  return Client->Lifecycle(ctx, op, d);
}

Result<std::vector<wsl::Distro>> Real::List(const Context& ctx) { return Client->List(ctx); }

Result<std::vector<wsl::Online>> Real::Online(const Context& ctx) { return Client->Online(ctx); }

Result<std::string> Real::ReadDistroConfig(const Context& ctx, const wsl::Distro& d) {
  // The config module reads the file through an executor that wraps the client, so it runs
  // commands the same way the other operations do.
  return config::ReadDistroText(ctx, config::ClientExecutor(Client), d);
}

Result<wsl::Resources> Real::Resources(const Context& ctx, const wsl::Distro& d) {
  return Client->Resources(ctx, d);
}

Result<std::string> Real::RunAction(const Context& ctx, const actions::Action& a,
                                    const wsl::Distro& d) {
  // The listing is taken at call time, so a listing failure is returned as is and no action runs.
  QUILL_ASSIGN_OR_RETURN(auto listed, Client->List(ctx));
  for (const wsl::Distro& fresh : listed) {
    if (fresh.Name != d.Name) continue;
    // A target with an empty ID matches any installation that has its name; otherwise both name
    // and ID must agree.
    if (!d.ID.empty() && fresh.ID != d.ID) continue;
    // The fresh record is passed rather than `d`, so the action sees the current state. Only the
    // first match runs.
    return actions::Run(ctx, *Client, a, fresh);
  }
  // This Conflict is returned both when the name is gone and when it now belongs to an
  // installation with another ID.
  return fail("目标发行版身份已变化", ErrorKind::Conflict);
}

Result<std::string> Real::WriteDistroConfig(const Context& ctx, const wsl::Distro& d,
                                            std::string_view text) {
  // A parse error returns here, before any command reaches the distribution.
  QUILL_ASSIGN_OR_RETURN(auto doc, config::Document::Parse(text));
  return config::WriteDistroConfig(ctx, config::ClientExecutor(Client), d, doc);
}

Result<wsl::Capabilities> Real::Capabilities(const Context& ctx) { return Client->Probe(ctx); }

std::pair<wsl::DetailInfo, Status> Real::Details(const Context& ctx, const wsl::Distro& d) {
  return Client->Details(ctx, d);
}

Status Real::Manage(const Context& ctx, const wsl::Distro& d, wsl::ManageOp op,
                    std::string_view value) {
  return Client->Manage(ctx, d, op, value);
}

Result<std::string> Real::SystemInfo(const Context& ctx, const wsl::Distro& d) {
  // A fastfetch failure is returned unchanged; only a successful result is formatted.
  QUILL_ASSIGN_OR_RETURN(auto info, Client->FetchFastfetch(ctx, d));
  return systemInfoText(info);
}

Result<wsl::FastfetchInfo> Real::FetchFastfetch(const Context& ctx, const wsl::Distro& d) {
  return Client->FetchFastfetch(ctx, d);
}

wsl::ResourceBatch Real::BatchResources(const Context& ctx, const std::vector<wsl::Distro>& ds) {
  return Client->BatchResources(ctx, ds);
}

Status Real::ValidateImportTarget(const Context& ctx, std::string_view name,
                                  const std::string& dir) {
  return Client->ValidateImportTarget(ctx, name, dir);
}

Result<std::string> Real::WriteDistroConfigChecked(const Context& ctx, const wsl::Distro& d,
                                                   std::string_view text,
                                                   std::string_view original) {
  return config::WriteDistroChecked(ctx, config::ClientExecutor(Client), d, text, original);
}

}  // namespace quill::app
