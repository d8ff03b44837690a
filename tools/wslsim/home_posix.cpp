// The home's lock (flock(2)) and the registrations file on POSIX.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "core/files.h"
#include "core/paths.h"
#include "core/unique_fd.h"
#include "wslsim/home.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

struct HomeLock::Held {
  core::UniqueFd fd;  // closing it releases the lock
};

HomeLock::HomeLock() = default;
HomeLock::HomeLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
HomeLock::HomeLock(HomeLock&&) noexcept = default;
HomeLock& HomeLock::operator=(HomeLock&&) noexcept = default;
HomeLock::~HomeLock() = default;

// The home and a given registrations path are made absolute when the Home is built, so a later
// change of working folder does not move them. The default is registry.txt in the home.
Home::Home(fs::path dir, std::string registry)
    : dir_(fs::absolute(dir).lexically_normal()),
      registry_(registry.empty() ? core::utf8FromPath(dir_ / "registry.txt")
                                 : core::utf8FromPath(fs::absolute(core::pathFromUtf8(registry)))) {
}

Result<HomeLock> Home::lock(bool exclusive) const {
  QUILL_TRY(core::createPrivateDirs(dir_));
  fs::path file = dir_ / ".lock";
  // Mode 0600 keeps the lock file to its owner. O_CLOEXEC keeps the descriptor, and with it the
  // lock, out of programs this process executes.
  core::UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return fail(systemError("open " + file.string(), errno));
  // flock blocks until the lock is granted. A wait cut short by a signal is retried; any other
  // error fails.
  while (::flock(fd.get(), exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    return fail(systemError("lock " + file.string(), errno));
  }
  return HomeLock(std::make_unique<HomeLock::Held>(HomeLock::Held{std::move(fd)}));
}

Status Home::writeRegistrations(const State& s) const {
  fs::path file = core::pathFromUtf8(registry_);
  std::string reg = registryText(s);
  auto old = core::readFile(file, 64u << 20);
  // Identical text is not rewritten. A read that fails, for example because the file is missing,
  // simply leads to the write.
  if (old && *old == reg) return ok();
  return core::writeFileAtomic(file, reg, {.tempPrefix = ".registry-", .mode = 0644});
}

}  // namespace quill::wslsim
