// A fake backend that also offers the details/management and fastfetch
// extensions, recording calls like FakeBackend. Management can be held open
// by a gate so a test can try a second operation while the first runs.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/core/backend.h"
#include "app_fakes.h"

namespace quill::app::test {

// Every override except SystemInfo calls FakeBackend's record, so tests count calls by text such
// as "Manage Arch resize 256GB".
class AdvancedFakeBackend : public FakeBackend, public AdvancedBackend, public FastfetchBackend {
 public:
  // Public fields let a test change the next answer, e.g. setting caps to fail(...) makes
  // Capabilities fail.
  Result<wsl::Capabilities> caps =
      wsl::Capabilities{.Move = true, .Resize = true, .DefaultUser = true, .Convert = true};
  // Template for every Details answer; WSLVersion is multi-line text that the app parses into WSL,
  // kernel and Windows versions. VHDBytes is 15 × 2^30 and VHDCapacity is 2^40.
  wsl::DetailInfo details{
      .WSLVersion = "WSL 版本: 2.3.26.0\n内核版本: 5.15.167.4-1\nWindows 版本: 10.0.22631.4602",
      .VHDBytes = 16106127360,  // 15 GiB
      .VHDKnown = true,
      .VHDCapacity = 1099511627776,  // 1 TiB
      .VHDCapacityKnown = true};
  // Returned alongside the filled record, so a failing Details still hands back the gathered info.
  Status detailsErr = ok();
  // Live = true marks this as a summary taken from a running distribution.
  Result<wsl::FastfetchInfo> fetch = wsl::FastfetchInfo{.User = "dev",
                                                        .Host = "forge",
                                                        .OS = "Arch Linux x86_64",
                                                        .OSID = "arch",
                                                        .Kernel = "6.6.36-microsoft-standard-WSL2",
                                                        .Uptime = "3 hours, 2 mins",
                                                        .Shell = "zsh",
                                                        .CPU = "Ryzen 7",
                                                        .LocalIP = "172.20.1.5",
                                                        .Packages = "614 (pacman)",
                                                        .Live = true};
  // Management answers through this when set (it may block); ok() otherwise.
  std::function<Status(const Context&, const wsl::Distro&, wsl::ManageOp op,
                       std::string_view value)>
      manage;

  Result<wsl::Capabilities> Capabilities(const Context&) override {
    record("Capabilities");
    return caps;
  }
  std::pair<wsl::DetailInfo, Status> Details(const Context&, const wsl::Distro& d) override {
    record("Details " + d.Name);
    // The template is copied and then given the distro's identity, so each result can be matched
    // to the installation it was loaded for.
    wsl::DetailInfo info = details;
    info.ID = d.ID;
    info.Path = d.Path;
    // E.g. Path "C:\WSL\Arch" gives "C:\WSL\Arch\ext4.vhdx".
    info.VHDPath = d.Path + "\\ext4.vhdx";
    return {info, detailsErr};
  }
  Status Manage(const Context& ctx, const wsl::Distro& d, wsl::ManageOp op,
                std::string_view value) override {
    // Records the value exactly as passed, so "Manage Debian user  Alice" keeps the double space.
    record("Manage " + d.Name + " " + std::string(toName(op)) + " " + std::string(value));
    // Runs on the caller's thread; a manage hook waiting on a gate keeps that operation in flight.
    return manage ? manage(ctx, d, op, value) : ok();
  }
  Result<std::string> SystemInfo(const Context&, const wsl::Distro&) override {
    // Not recorded, and always an empty string.
    return std::string();
  }
  Result<wsl::FastfetchInfo> FetchFastfetch(const Context&, const wsl::Distro& d) override {
    record("FetchFastfetch " + d.Name);
    // Hands back fetch as set, success or failure.
    return fetch;
  }
};

}  // namespace quill::app::test
