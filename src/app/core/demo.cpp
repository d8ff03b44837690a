/*
 * Implements the demo backend over an in-memory list of distributions guarded by mu. Clone,
 * Import, Install, Lifecycle and Manage lock mu and edit ds through findLocked and appendStopped,
 * so List shows their changes next time. The other operations answer fixed values without locking,
 * and the cancellation tokens are ignored here. SystemInfo formats FetchFastfetch's summary
 * through systemInfoText.
 */
#include "app/core/demo.h"

#include <algorithm>

#include "wsl/lifecycle.h"

namespace quill::app {

namespace {

// Sample values of the demo's system summary; any plausible values do.
constexpr std::string_view DemoUser = "quill";
constexpr std::string_view DemoLocalIP = "172.24.160.2";

}  // namespace

// Only archlinux is default, and Debian is the one stopped entry, which Resources and
// FetchFastfetch answer with an error.
Demo::Demo()
    : ds{
          {.Name = "archlinux",
           .ID = "demo-arch",
           .Path = R"(D:\linux\archlinux)",
           .State = wsl::State::Running,
           .Version = 2,
           .Default = true},
          {.Name = "Ubuntu",
           .ID = "demo-ubuntu",
           .Path = R"(D:\linux\ubuntu)",
           .State = wsl::State::Running,
           .Version = 2,
           .Default = false},
          {.Name = "Debian",
           .ID = "demo-debian",
           .Path = R"(D:\linux\debian)",
           .State = wsl::State::Stopped,
           .Version = 2,
           .Default = false},
      } {}

std::shared_ptr<Demo> NewDemo() { return std::make_shared<Demo>(); }

// Caller holds mu. The linear search by exact name returns the first match or null, and the
// pointer stays valid only until ds next grows or shrinks.
wsl::Distro* Demo::findLocked(std::string_view name) {
  auto it =
      std::find_if(ds.begin(), ds.end(), [&](const wsl::Distro& d) { return d.Name == name; });
  return it == ds.end() ? nullptr : &*it;
}

// The new entry carries only a name, the stopped state and version 2. Duplicate names are not
// refused, and findLocked then reaches only the first.
void Demo::appendStopped(std::string_view name) {
  ds.push_back({.Name = std::string(name), .State = wsl::State::Stopped, .Version = 2});
}

Status Demo::Clone(const Context&, const wsl::Distro&, std::string_view name, const std::string&) {
  // The empty-name check needs no list, so it runs before locking.
  if (name.empty()) return fail("演示模式：名称不能为空", ErrorKind::InvalidArgument);
  std::lock_guard lock(mu);
  appendStopped(name);
  return ok();
}

Status Demo::Export(const Context&, const wsl::Distro&, const std::string& path,
                    wsl::ExistingFile) {
  // Nothing is written; only an empty path is refused, and the existing-file choice is ignored.
  if (path.empty()) return fail("演示模式：路径不能为空", ErrorKind::InvalidArgument);
  return ok();
}

Status Demo::Import(const Context&, std::string_view name, const std::string&, const std::string&) {
  if (name.empty()) return fail("演示模式：名称不能为空", ErrorKind::InvalidArgument);
  std::lock_guard lock(mu);
  appendStopped(name);
  return ok();
}

// Unlike Clone and Import, Install accepts an empty name.
Status Demo::Install(const Context&, std::string_view name) {
  std::lock_guard lock(mu);
  appendStopped(name);
  return ok();
}

Status Demo::Launch(const Context&, std::string_view, const wsl::Distro&, std::string_view) {
  return ok();
}

Status Demo::Lifecycle(const Context&, std::string_view op, const wsl::Distro& d) {
  std::lock_guard lock(mu);
  // Shutdown ignores d and stops every running entry, so it works with the empty target that
  // ConfirmRun passes.
  if (op == wsl::LifecycleShutdown) {
    for (wsl::Distro& x : ds) {
      if (x.State == wsl::State::Running) x.State = wsl::State::Stopped;
    }
    return ok();
  }
  // Every other op needs the named entry, and an unknown name fails with NotFound before op is
  // even checked.
  wsl::Distro* target = findLocked(d.Name);
  if (target == nullptr) return fail("演示模式中不存在该发行版", ErrorKind::NotFound);
  if (op == wsl::LifecycleStop) {
    target->State = wsl::State::Stopped;
  } else if (op == wsl::LifecycleStart || op == wsl::LifecycleRestart) {
    target->State = wsl::State::Running;
  } else if (op == wsl::LifecycleDefault) {
    // Assigning by address comparison leaves exactly one default: the target.
    for (wsl::Distro& x : ds) x.Default = &x == target;
  } else if (op == wsl::LifecycleUnregister) {
    // The iterator is rebuilt from the pointer's offset into ds; target must not be used after the
    // erase.
    ds.erase(ds.begin() + (target - ds.data()));
  } else {
    // Any other op is refused as unsupported, with the op's name in the message.
    return fail("演示模式未实现: " + std::string(op), ErrorKind::Unsupported);
  }
  return ok();
}

// The copy is taken under the lock, so callers never see later edits.
Result<std::vector<wsl::Distro>> Demo::List(const Context&) {
  std::lock_guard lock(mu);
  return ds;
}

Result<std::vector<wsl::Online>> Demo::Online(const Context&) {
  return std::vector<wsl::Online>{{"Ubuntu-24.04", "Ubuntu 24.04 LTS"},
                                  {"Debian", "Debian GNU/Linux"}};
}

Result<std::string> Demo::ReadDistroConfig(const Context&, const wsl::Distro&) {
  return std::string("[boot]\nsystemd = true\n");
}

Result<wsl::Resources> Demo::Resources(const Context&, const wsl::Distro& d) {
  // Only d.State as passed in is checked, so a stale copy of a stopped entry fails even after that
  // entry was started.
  if (d.State != wsl::State::Running) return fail("演示模式：未运行");
  // Shaped like a real sample, so that the meters show what they would.
  return wsl::Resources{
      .Memory = std::string(DemoMemory), .Disk = std::string(DemoDisk), .Load = "0.10 0.20 0.15"};
}

Result<std::string> Demo::RunAction(const Context&, const actions::Action& a, const wsl::Distro&) {
  return "演示模式：未执行 " + a.Command;
}

Result<std::string> Demo::WriteDistroConfig(const Context&, const wsl::Distro&, std::string_view) {
  return std::string("/etc/wsl.conf.bak-demo（演示，未写入）");
}

Result<wsl::Capabilities> Demo::Capabilities(const Context&) {
  return wsl::Capabilities{.DistributionID = true,
                           .Move = true,
                           .Resize = true,
                           .DefaultUser = true,
                           .Convert = true,
                           .Format = false,
                           .Sparse = true};
}

std::pair<wsl::DetailInfo, Status> Demo::Details(const Context&, const wsl::Distro& d) {
  wsl::DetailInfo info;
  info.ID = d.ID;
  info.Path = d.Path;
  info.WSLVersion = "WSL 版本: 3.0.5.0\n内核版本: 6.18.58.1-1\nWindows 版本: 10.0.22621.5335";
  info.VHDBytes = 16106127360;  // 15 GiB
  info.VHDKnown = true;
  info.VHDCapacity = 1099511627776;  // 1 TiB
  info.VHDCapacityKnown = true;
  return {std::move(info), ok()};
}

Status Demo::Manage(const Context&, const wsl::Distro& d, wsl::ManageOp op,
                    std::string_view value) {
  std::lock_guard lock(mu);
  wsl::Distro* target = findLocked(d.Name);
  if (target == nullptr) return fail("演示目标不存在", ErrorKind::NotFound);
  if (op == wsl::ManageOp::Move) {
    // Move stores value as the new path; any op other than Move and Version succeeds without
    // changing anything.
    target->Path = std::string(value);
  } else if (op == wsl::ManageOp::Version) {
    // Any value other than "1" selects version 2; for example, "3" gives 2.
    target->Version = value == "1" ? 1 : 2;
  }
  return ok();
}

Result<std::string> Demo::SystemInfo(const Context& ctx, const wsl::Distro& d) {
  QUILL_ASSIGN_OR_RETURN(auto info, FetchFastfetch(ctx, d));
  return systemInfoText(info);
}

Result<wsl::FastfetchInfo> Demo::FetchFastfetch(const Context&, const wsl::Distro& d) {
  if (d.State != wsl::State::Running) return fail("演示模式：未运行");
  // Every name other than archlinux, Debian included, gets the Ubuntu values.
  const bool arch = d.Name == "archlinux";
  return wsl::FastfetchInfo{
      .User = std::string(DemoUser),
      .Host = d.Name,
      .OS = arch ? "Arch Linux x86_64" : "Ubuntu 24.04.1 LTS x86_64",
      .OSID = arch ? "arch" : "ubuntu",
      .Kernel = "6.18.58.1-1-microsoft-standard-WSL2",
      .Uptime = "2 hours, 14 mins",
      .Shell = "zsh 5.9",
      .CPU = "AMD Ryzen 7 7840HS (16) @ 5.14 GHz",
      .LocalIP = std::string(DemoLocalIP),
      .Packages = arch ? "614 (pacman)" : "842 (dpkg)",
      .Live = true,
  };
}

}  // namespace quill::app
