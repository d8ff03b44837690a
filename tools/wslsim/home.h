// The simulator's home folder ($QUILL_WSLSIM_HOME) and where the
// registrations go: on POSIX a file ($QUILL_WSL_REGISTRY, else
// <home>/registry.txt), on Windows a key under HKEY_CURRENT_USER
// ($QUILL_WSL_REGISTRY_KEY, else the real Lxss key).
//
// Layout of the home:
//   state.json       the State (state.h)
//   .lock            lock target serialising every reader and writer
//                    (flock(2) on POSIX, LockFileEx on Windows)
//   lib/busybox      one copy of busybox, hard-linked into every root (Linux)
//   roots/<guid>/    each distribution's file system
//   base/<guid>/     base folders of distributions made without --location
//
// Every change rewrites state.json atomically (temporary file, flush,
// rename) and brings the registrations in step while holding the exclusive
// lock, so the registrations always match the state a concurrent reader sees.
//
// THREAD-SAFETY: a Home is an immutable value; the lock serialises
// processes and threads alike (each lock opens its own handle).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "wslsim/state.h"

namespace quill::wslsim {

inline constexpr const char* HomeVariable = "QUILL_WSLSIM_HOME";
inline constexpr const char* RegistryVariable = "QUILL_WSL_REGISTRY";
inline constexpr const char* RegistryKeyVariable = "QUILL_WSL_REGISTRY_KEY";
inline constexpr const char* BusyboxVariable = "QUILL_WSLSIM_BUSYBOX";
// The key real WSL keeps its registrations under, below HKEY_CURRENT_USER.
inline constexpr const char* LxssKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";

// A held lock on the home; released when destroyed. Move-only.
class HomeLock {
 public:
  struct Held;  // the system's lock handle (home_posix.cpp, home_windows.cpp)

  HomeLock();
  explicit HomeLock(std::unique_ptr<Held> held);
  HomeLock(HomeLock&&) noexcept;
  HomeLock& operator=(HomeLock&&) noexcept;
  ~HomeLock();

 private:
  std::unique_ptr<Held> held_;
};

class Home {
 public:
  // From the environment; fails when QUILL_WSLSIM_HOME is unset or empty.
  [[nodiscard]] static Result<Home> fromEnvironment();
  // An explicit home. `registry` is the registrations file (POSIX) or key
  // (Windows) as UTF-8; empty means the default.
  Home(std::filesystem::path dir, std::string registry = {});

  const std::filesystem::path& dir() const { return dir_; }
  // The registrations file (POSIX, absolute) or HKEY_CURRENT_USER subkey
  // (Windows), as UTF-8.
  const std::string& registry() const { return registry_; }
  std::filesystem::path stateFile() const { return dir_ / "state.json"; }
  std::filesystem::path rootsDir() const { return dir_ / "roots"; }
  std::filesystem::path baseDir() const { return dir_ / "base"; }
  std::filesystem::path libDir() const { return dir_ / "lib"; }
  // True when `p` lies strictly inside roots/ (guards every recursive removal).
  bool ownsRoot(const std::filesystem::path& p) const;

  [[nodiscard]] Result<HomeLock> lockShared() const { return lock(false); }
  [[nodiscard]] Result<HomeLock> lockExclusive() const { return lock(true); }

  // Reads the state under a shared lock; a home without state.json is empty.
  // Both this and update apply the idle stop first (settleIdle), saving
  // what it changed.
  [[nodiscard]] Result<State> snapshot() const;
  // Reads, changes and saves the state under the exclusive lock. Nothing is
  // saved when `change` fails.
  [[nodiscard]] Status update(const std::function<Status(State&)>& change) const;

  // Without locking (callers hold a lock) and without the idle stop.
  [[nodiscard]] Result<State> load() const;
  [[nodiscard]] Status save(const State& s) const;

 private:
  [[nodiscard]] Result<HomeLock> lock(bool exclusive) const;
  // Brings the registrations file or key in step with `s`.
  [[nodiscard]] Status writeRegistrations(const State& s) const;

  std::filesystem::path dir_;
  std::string registry_;
};

// The registrations file text: per distribution, in registration order,
// "[" GUID "]", "DistributionName=" name, "BasePath=" folder (or
// "BasePath(expand)=" for an expandable one), each on its own line, then the
// half-installed subkeys with the values they have ("State=" in decimal);
// records separated by a blank line.
std::string registryText(const State& s);

// BasePath as the registrations hold it (Distro::registeredBase).
inline const std::string& registeredBase(const Distro& d) {
  return d.registeredBase.empty() ? d.basePath : d.registeredBase;
}

}  // namespace quill::wslsim
