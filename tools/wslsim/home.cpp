#include "wslsim/home.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdlib>

#include "core/files.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

Result<Home> Home::fromEnvironment() {
  const char* dir = std::getenv(HomeVariable);
  if (dir == nullptr || *dir == '\0') {
    return fail(std::string(HomeVariable) + " is not set: the simulated WSL has no home folder",
                ErrorKind::InvalidArgument);
  }
  const char* reg = std::getenv(RegistryVariable);
  return Home(dir, reg == nullptr ? fs::path() : fs::path(reg));
}

Home::Home(fs::path dir, fs::path registry)
    : dir_(fs::absolute(dir).lexically_normal()),
      registry_(registry.empty() ? dir_ / "registry.txt" : fs::absolute(registry)) {}

bool Home::ownsRoot(const fs::path& p) const {
  fs::path rel = p.lexically_normal().lexically_relative(rootsDir());
  if (rel.empty() || rel == ".") return false;
  return *rel.begin() != "..";
}

Result<HomeLock> Home::lock(int op) const {
  QUILL_TRY(core::createPrivateDirs(dir_));
  fs::path file = dir_ / ".lock";
  core::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return fail(systemError("open " + file.string(), errno));
  while (::flock(fd.get(), op) != 0) {
    if (errno == EINTR) continue;
    return fail(systemError("lock " + file.string(), errno));
  }
  return HomeLock(std::move(fd));
}

Result<HomeLock> Home::lockShared() const { return lock(LOCK_SH); }
Result<HomeLock> Home::lockExclusive() const { return lock(LOCK_EX); }

Result<State> Home::load() const {
  auto text = core::readFile(stateFile(), 64u << 20);
  if (!text) {
    if (text.error().is(ErrorKind::NotFound)) return State{};
    return fail(text.error());
  }
  return stateFromJson(*text);
}

Status Home::save(const State& s) const {
  QUILL_TRY(core::writeFileAtomic(stateFile(), toJson(s), {.tempPrefix = ".state-"}));
  std::string reg = registryText(s);
  auto old = core::readFile(registry_, 64u << 20);
  if (old && *old == reg) return ok();
  return core::writeFileAtomic(registry_, reg, {.tempPrefix = ".registry-", .mode = 0644});
}

Result<State> Home::snapshot() const {
  QUILL_ASSIGN_OR_RETURN(HomeLock held, lockShared());
  return load();
}

Status Home::update(const std::function<Status(State&)>& change) const {
  QUILL_ASSIGN_OR_RETURN(HomeLock held, lockExclusive());
  QUILL_ASSIGN_OR_RETURN(State s, load());
  QUILL_TRY(change(s));
  return save(s);
}

std::string registryText(const State& s) {
  std::string out;
  for (const auto& d : s.distros) {
    if (!out.empty()) out += "\n";
    out += "[" + d.id + "]\n";
    out += "DistributionName=" + d.name + "\n";
    out += "BasePath=" + d.basePath + "\n";
  }
  return out;
}

}  // namespace quill::wslsim
