// The simulator's home folder ($QUILL_WSLSIM_HOME) and the registrations
// file beside it ($QUILL_WSL_REGISTRY, else <home>/registry.txt).
//
// Layout of the home:
//   state.json       the State (state.h)
//   .lock            flock(2) target serialising every reader and writer
//   lib/busybox      one copy of busybox, hard-linked into every root
//   roots/<guid>/    each distribution's file system
//   base/<guid>/     base folders of distributions made without --location
//
// Every change rewrites state.json and the registrations file atomically
// (temporary file, flush, rename) while holding the exclusive lock, so the
// registrations file always matches the state a concurrent reader sees.
//
// THREAD-SAFETY: a Home is an immutable value; the lock serialises
// processes and threads alike (each lock opens its own descriptor).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "core/result.h"
#include "core/unique_fd.h"
#include "wslsim/state.h"

namespace quill::wslsim {

inline constexpr const char* HomeVariable = "QUILL_WSLSIM_HOME";
inline constexpr const char* RegistryVariable = "QUILL_WSL_REGISTRY";
inline constexpr const char* BusyboxVariable = "QUILL_WSLSIM_BUSYBOX";

// A held flock; released when destroyed (closing the descriptor releases
// it). Move-only.
class HomeLock {
 public:
  HomeLock() = default;
  explicit HomeLock(core::UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  core::UniqueFd fd_;
};

class Home {
 public:
  // From the environment; fails when QUILL_WSLSIM_HOME is unset or empty.
  [[nodiscard]] static Result<Home> fromEnvironment();
  // An explicit home; an empty `registry` means <home>/registry.txt.
  Home(std::filesystem::path dir, std::filesystem::path registry = {});

  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& registryFile() const { return registry_; }
  std::filesystem::path stateFile() const { return dir_ / "state.json"; }
  std::filesystem::path rootsDir() const { return dir_ / "roots"; }
  std::filesystem::path baseDir() const { return dir_ / "base"; }
  std::filesystem::path libDir() const { return dir_ / "lib"; }
  // True when `p` lies strictly inside roots/ (guards every recursive removal).
  bool ownsRoot(const std::filesystem::path& p) const;

  [[nodiscard]] Result<HomeLock> lockShared() const;
  [[nodiscard]] Result<HomeLock> lockExclusive() const;

  // Reads the state under a shared lock; a home without state.json is empty.
  [[nodiscard]] Result<State> snapshot() const;
  // Reads, changes and saves the state under the exclusive lock. Nothing is
  // saved when `change` fails.
  [[nodiscard]] Status update(const std::function<Status(State&)>& change) const;

  // Without locking; callers hold a lock.
  [[nodiscard]] Result<State> load() const;
  [[nodiscard]] Status save(const State& s) const;

 private:
  [[nodiscard]] Result<HomeLock> lock(int op) const;

  std::filesystem::path dir_;
  std::filesystem::path registry_;
};

// The registrations file text: per distribution, in registration order,
// "[" GUID "]", "DistributionName=" name, "BasePath=" folder, each on its own
// line, records separated by a blank line.
std::string registryText(const State& s);

}  // namespace quill::wslsim
