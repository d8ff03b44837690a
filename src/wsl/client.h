// The WSL client: the only component that starts wsl.exe. Every invocation
// goes through `call`, which applies the time-out, decodes the output and
// turns failures into one classified text. On top of it: listing with
// registry identities, running commands inside a distribution, capability
// probing and identity checks, management operations, resource sampling and
// details. It keeps no distribution list of its own; every List asks afresh.
//
// It does not parse configuration files, schedule work or touch the UI; it
// never stops or shuts down a distribution on its own initiative.
//
// Members:
//   Runner     starts processes (platform::ExecRunner in the program, a
//              scripted fake in tests).
//   Registry   reads the registry registrations for IDs and paths; empty
//              means none are filled in.
//   Timeout    limit of every ordinary wsl.exe call (20 s from New).
//   BootTimeout
//              limit of a call that may start a distribution (120 s).
//   mu         guards the probe cache and the launcher settings.
//   probeMu    serialises capability probes, so one wsl.exe --help runs.
//   probed, idSupported, caps
//              the probe cache: filled by the first successful probe, kept
//              for the client's life, never filled by a failed one.
//   TerminalCommand, IDEPath
//              launcher settings, read and written under mu.
//
// Member functions live in the file of their concern: client.cpp (call,
// List, Exec), capabilities.cpp, manage.cpp, resources.cpp, details.cpp.
// Lower-case members are internal to src/wsl: other modules use the
// capitalised operations.
//
// THREAD-SAFETY: set Runner, Registry and the limits before sharing the client;
// after that every member function may be called from any thread at once.
// The only shared state is the probe cache and the launcher settings (under
// mu). Probe holds probeMu while wsl.exe --help runs (at most Timeout), so
// concurrent first callers wait for one probe instead of starting several.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/result.h"
#include "platform/executables.h"
#include "platform/registry.h"
#include "platform/runner.h"
#include "wsl/backup.h"
#include "wsl/capabilities.h"
#include "wsl/details.h"
#include "wsl/distro.h"
#include "wsl/manage.h"
#include "wsl/resources.h"

namespace quill::wsl {

inline constexpr std::chrono::seconds DefaultTimeout{20};
// A cold WSL 2 start boots the virtual machine, mounts the disk and, with
// systemd, waits for its boot target; on a slow disk that alone can pass a
// minute. Twice that still ends a start that hangs for good.
inline constexpr std::chrono::seconds DefaultBootTimeout{120};

// Which limit binds a wsl.exe call: Client::Timeout (Timed),
// Client::BootTimeout (Boot: starts, and runs inside a distribution not known
// to be running, which start it first) or none (Unlimited: installation,
// unregistration, import, export and management). Every call still ends at
// once on cancellation.
enum class CallLimit { Timed, Boot, Unlimited };

// The limit of a run inside a distribution in state `s`: only a distribution
// listed as running is sure not to boot first.
CallLimit ExecLimit(State s);

// Who runs a command inside a distribution.
enum class ExecUser { Default, Root };

// "发行版名称无效" unless the name is usable as one wsl.exe argument naming a
// distribution: not blank, no leading "-", no NUL, CR, LF, "/" or "\".
[[nodiscard]] Status ValidateName(std::string_view s);

// Whether a failed call is wsl.exe saying that no distribution is installed:
// on a machine with WSL but no distribution yet, its listings fail so
// (Wsl/WSL_E_DEFAULT_DISTRO_NOT_FOUND). Listings read that as an empty list.
bool IsNoDistributions(const Error& err);

class Client {
 public:
  using RegistryReader = std::function<Result<std::vector<platform::Registration>>()>;

  Client(std::shared_ptr<platform::Runner> runner, RegistryReader registry);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::shared_ptr<platform::Runner> Runner;
  RegistryReader Registry;
  Context::Clock::duration Timeout = DefaultTimeout;
  Context::Clock::duration BootTimeout = DefaultBootTimeout;

  // --- listing and commands (client.cpp) ---

  // Registered distributions in the order of `wsl.exe --list --quiet`, with
  // state, version and default from the verbose table, running state from the
  // running query and ID/Path from the registry.
  [[nodiscard]] Result<std::vector<Distro>> List(const Context& ctx);

  // Runs args[0] with the rest of args inside `d` and returns its decoded
  // standard output. Selects the distribution by GUID where supported. The
  // limit follows d.State (ExecLimit): a record not saying "running" may
  // boot the distribution first.
  [[nodiscard]] Result<std::string> Exec(const Context& ctx, const Distro& d, ExecUser user,
                                         std::string_view input,
                                         const std::vector<std::string>& args);

  // --- capabilities and identity (capabilities.cpp) ---

  // Options of the installed wsl.exe, probed once per client.
  [[nodiscard]] Result<Capabilities> Probe(const Context& ctx);
  // The distribution as currently listed (matchDistro over a fresh List).
  [[nodiscard]] Result<Distro> Resolve(const Context& ctx, const Distro& d);

  // --- management (manage.cpp) ---

  // Refuses before running anything unless every precondition holds; verifies
  // a move and a conversion against a fresh listing afterwards.
  [[nodiscard]] Status Manage(const Context& ctx, const Distro& d, ManageOp op,
                              std::string_view value);

  // --- resources (resources.cpp) ---

  // Samples `d` if it is running; "资源不可用：发行版未运行" otherwise.
  [[nodiscard]] Result<wsl::Resources> Resources(const Context& ctx, const Distro& d);
  // Samples every running distribution of `ds`, one after another, each only
  // while the running query still lists it; never fails, problems go into
  // the note. Stops quietly on cancellation.
  ResourceBatch BatchResources(const Context& ctx, const std::vector<Distro>& ds);

  // --- details (details.cpp) ---

  // Disk file, capacity and WSL version. Only a folder that exists but cannot
  // be listed is an error; it comes back beside what was gathered before it.
  [[nodiscard]] std::pair<DetailInfo, Status> Details(const Context& ctx, const Distro& d);
  // The system summary of a running distribution; refuses a stopped one.
  [[nodiscard]] Result<FastfetchInfo> FetchFastfetch(const Context& ctx, const Distro& d);

  // --- lifecycle, catalogue, launchers, archives (lifecycle.cpp, install.cpp,
  //     launch.cpp, backup.cpp) ---

  // Looks a program up on the executable search path; Launch asks it whether
  // wt.exe exists for the "auto" terminal. Set before sharing the client.
  std::function<Result<std::string>(std::string_view)> FindExecutable = platform::findExecutable;

  // op is one of the Lifecycle* names (lifecycle.h). Unregister re-identifies
  // the distribution against a fresh listing first and has no time-out.
  [[nodiscard]] Status Lifecycle(const Context& ctx, std::string_view op, const Distro& d);
  // The online catalogue; "在线列表为空或格式无法识别" when it has no entry.
  [[nodiscard]] Result<std::vector<wsl::Online>> Online(const Context& ctx);
  // Installs the catalogue entry named exactly `name`, without launching it.
  [[nodiscard]] Status Install(const Context& ctx, std::string_view name);
  // Stores the launcher settings unchanged; they are trimmed when used.
  void ConfigureLaunchers(std::string terminal, std::string ide);
  // kind is one of the Launch* names (launch.h); `command` (may be empty)
  // runs through "sh -lc" in a terminal. Reports only a failure to start.
  [[nodiscard]] Status Launch(const Context& ctx, std::string_view kind, const Distro& d,
                              std::string_view command);
  // Early check of a new distribution's name (ValidateNewName, free in any
  // letter case) and folder (before a download).
  [[nodiscard]] Status ValidateImportTarget(const Context& ctx, std::string_view name,
                                            const std::string& dir);
  // Registers `archive` as a new WSL 2 distribution with its files in the new
  // folder `dir` (created 0700 with missing parents). When wsl.exe fails,
  // the folders made here go again while empty, unless cancelled.
  [[nodiscard]] Status Import(const Context& ctx, std::string_view name, const std::string& dir,
                              const std::string& archive);
  // Writes `d` to the new file `path` (claimed exclusively, 0600); the format
  // follows the extension. wsl.exe writes a partial file beside it that
  // replaces the claim once complete. On failure both go; after a
  // cancellation the partial file stays and the error names it.
  // An existing file is refused unless `existing` is Replace.
  [[nodiscard]] Status Export(const Context& ctx, const Distro& d, const std::string& path,
                              ExistingFile existing = ExistingFile::Keep);
  // Copies `d` as `name` in the new folder `dir` through a temporary archive,
  // after the checks of ValidateImportTarget.
  [[nodiscard]] Status Clone(const Context& ctx, const Distro& d, std::string_view name,
                             const std::string& dir);

  // --- internal to src/wsl ---

  // Runs wsl.exe with `args` and `input` on standard input. Success is exit 0
  // with no run error; anything else becomes "<kind> (exit=N): ..." with both
  // outputs. A run error is wrapped, so err.is(Canceled / DeadlineExceeded /
  // NotFound) still answers for it.
  [[nodiscard]] Result<std::string> call(const Context& ctx, CallLimit limit,
                                         std::string_view input, std::vector<std::string> args);
  // Exec with the limit given, whatever d.State says.
  [[nodiscard]] Result<std::string> exec(const Context& ctx, CallLimit limit, const Distro& d,
                                         ExecUser user, std::string_view input,
                                         const std::vector<std::string>& args);
  // Whether commands may select a distribution by --distribution-id.
  bool capabilities(const Context& ctx);
  // The selector for Exec and launchers: "--distribution-id" ID when
  // supported and known, else "-d" Name.
  std::vector<std::string> target(const Context& ctx, const Distro& d);
  // Samples a distribution known to be running.
  [[nodiscard]] Result<wsl::Resources> resourcesRunning(const Context& ctx, const Distro& d);
  // The error shown for a failed management command.
  Error manageFailure(const Context& ctx, ManageOp op, const Distro& d, const Distro& before,
                      std::string_view value, const Error& cause);
  // The full check Import makes before it creates anything.
  [[nodiscard]] Status validateImport(const Context& ctx, std::string_view name,
                                      const std::string& dir, const std::string& archive);
  // The --format arguments the extension of `path` asks for (none for tar).
  [[nodiscard]] Result<std::vector<std::string>> exportFormat(const Context& ctx,
                                                              std::string_view path);
  // "--format" and `format` ("tar.gz", "tar.xz") when wsl.exe supports it.
  [[nodiscard]] Result<std::vector<std::string>> formatArgs(const Context& ctx,
                                                            std::string_view format);

 private:
  std::mutex mu;
  std::mutex probeMu;
  bool probed = false;          // guarded by mu
  bool idSupported = false;     // guarded by mu
  Capabilities caps;            // guarded by mu
  std::string TerminalCommand;  // guarded by mu
  std::string IDEPath;          // guarded by mu
};

// A client over `runner` that reads the registry with platform::Registrations
// and limits ordinary calls to 20 seconds, those that may boot to 120.
std::shared_ptr<Client> New(std::shared_ptr<platform::Runner> runner);

}  // namespace quill::wsl
