/*
 * Locates the simulator's home from the environment and keeps every read and write of state.json
 * under the home's lock. update takes the exclusive lock, loads, applies the idle stop, runs the
 * caller's change and saves. snapshot reads under the shared lock and goes through update only
 * when the idle stop would change something, so that change is saved before the state is returned.
 * save writes the JSON first and the registrations second, while the caller's lock is held.
 */
#include "wslsim/home.h"

#include "core/files.h"
#include "core/paths.h"
#include "wslsim/host.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

// An unset or empty home variable fails with InvalidArgument. A missing registry variable becomes
// an empty string, which the constructor turns into the default.
Result<Home> Home::fromEnvironment() {
  auto dir = environmentValue(HomeVariable);
  if (!dir || dir->empty()) {
    return fail(std::string(HomeVariable) + " is not set: the simulated WSL has no home folder",
                ErrorKind::InvalidArgument);
  }
#ifdef _WIN32
  const char* registryVariable = RegistryKeyVariable;
#else
  const char* registryVariable = RegistryVariable;
#endif
  return Home(core::pathFromUtf8(*dir), environmentValue(registryVariable).value_or(""));
}

bool Home::ownsRoot(const fs::path& p) const {
  // The check is lexical, with no links resolved. roots/abc/x gives abc/x, whose first part is not
  // "..", so it is owned. roots itself gives "." and base/x gives ../base/x, and both are refused.
  fs::path rel = p.lexically_normal().lexically_relative(rootsDir());
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

Result<State> Home::load() const {
  auto text = core::readFile(stateFile(), 64u << 20);
  if (!text) {
    // A home with no state file yet starts from an empty State. Any other read error is returned.
    if (text.error().is(ErrorKind::NotFound)) return State{};
    return fail(text.error());
  }
  return stateFromJson(*text);
}

Status Home::save(const State& s) const {
  QUILL_TRY(core::writeFileAtomic(stateFile(), toJson(s), {.tempPrefix = ".state-"}));
  return writeRegistrations(s);
}

Result<State> Home::snapshot() const {
  {
    QUILL_ASSIGN_OR_RETURN(HomeLock held, lockShared());
    QUILL_ASSIGN_OR_RETURN(State s, load());
    // If the idle stop is off, or settling a copy changes nothing, the loaded state is returned as
    // it is. The shared lock is released at the end of this block.
    if (s.switches.idleStopMs <= 0) return s;
    State settled = s;
    if (!settleIdle(settled, simNowMs(s.switches), sessionAlive)) return s;
  }
  // The idle stop changed something: saved, so every reader agrees on when
  // a distribution became idle.
  State out;
  // The shared lock is gone before update takes the exclusive one. update settles again, so
  // anything another process saved in between is included.
  QUILL_TRY(update([&](State& s) -> Status {
    out = s;
    return ok();
  }));
  return out;
}

Status Home::update(const std::function<Status(State&)>& change) const {
  QUILL_ASSIGN_OR_RETURN(HomeLock held, lockExclusive());
  QUILL_ASSIGN_OR_RETURN(State s, load());
  settleIdle(s, simNowMs(s.switches), sessionAlive);
  QUILL_TRY(change(s));
  return save(s);
}

std::string registryText(const State& s) {
  std::string out;
  for (const auto& d : s.distros) {
    if (!out.empty()) out += "\n";
    out += "[" + d.id + "]\n";
    out += "DistributionName=" + d.name + "\n";
    out += (d.registeredExpandable ? "BasePath(expand)=" : "BasePath=") + registeredBase(d) + "\n";
  }
  for (const auto& k : s.halfInstalled) {
    if (!out.empty()) out += "\n";
    out += "[" + k.id + "]\n";
    if (k.name) out += "DistributionName=" + *k.name + "\n";
    if (k.basePath) out += "BasePath=" + *k.basePath + "\n";
    if (k.state) out += "State=" + std::to_string(*k.state) + "\n";
  }
  return out;
}

}  // namespace quill::wslsim
