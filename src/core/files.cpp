#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/paths.h"

namespace quill::core {

namespace fs = std::filesystem;

Status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("write", errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

Status createPrivateDirs(const fs::path& dir) {
  if (dir.empty()) return ok();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return ok();
  fs::path parent = dir.parent_path();
  if (!parent.empty() && parent != dir) QUILL_TRY(createPrivateDirs(parent));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(systemError("mkdir " + dir.string(), errno));
  }
  if (!fs::is_directory(dir, ec)) {
    return fail(Error("mkdir " + dir.string() + ": not a directory", ErrorKind::AlreadyExists));
  }
  return ok();
}

Status writeFileAtomic(const fs::path& path, std::string_view data,
                       const AtomicWriteOptions& options) {
  fs::path dir = path.parent_path();
  if (options.createParents) QUILL_TRY(createPrivateDirs(dir));
  std::string pattern =
      (dir.empty() ? fs::path(".") : dir) / (options.tempPrefix + "XXXXXX" + options.tempSuffix);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(::mkostemps(name.data(), static_cast<int>(options.tempSuffix.size()), O_CLOEXEC));
  if (!fd) return fail(systemError("create temporary file in " + dir.string(), errno));
  std::string tempPath(name.data());
  auto cleanup = [&](Error e) {
    fd.reset();
    ::unlink(tempPath.c_str());
    return fail(std::move(e));
  };
  if (::fchmod(fd.get(), options.mode) != 0)
    return cleanup(systemError("chmod " + tempPath, errno));
  if (auto st = writeAll(fd.get(), data); !st) return cleanup(st.error());
  if (options.sync && ::fsync(fd.get()) != 0)
    return cleanup(systemError("sync " + tempPath, errno));
  if (int e = fd.close(); e != 0) return cleanup(systemError("close " + tempPath, e));
  if (options.beforeRename) {
    if (auto st = options.beforeRename(); !st) {
      ::unlink(tempPath.c_str());
      return st;
    }
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tempPath.c_str());
    return fail(systemError("rename " + tempPath + " -> " + path.string(), e));
  }
  return ok();
}

Result<std::string> readFile(const fs::path& path, const ReadFileOptions& options) {
  const int flags = O_RDONLY | O_CLOEXEC | (options.checkOpened ? O_NONBLOCK : 0);
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd) return fail(systemError("open " + path.string(), errno));
  if (options.checkOpened) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(systemError("stat " + path.string(), errno));
    QUILL_TRY(options.checkOpened(st));
  }
  auto tooLarge = [&] {
    return fail(
        Error(options.tooLarge.empty() ? path.string() + ": file too large" : options.tooLarge,
              ErrorKind::InvalidArgument));
  };
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(systemError("read " + path.string(), errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (options.limit > 0 && out.size() > options.limit) return tooLarge();
  }
  return out;
}

Result<std::string> readFile(const fs::path& path, uint64_t limit) {
  return readFile(path, ReadFileOptions{.limit = limit});
}

Result<fs::path> makeTempDir(std::string_view prefix, const fs::path& parent) {
  fs::path base = parent.empty() ? tempDir() : parent;
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    return fail(systemError("create temporary folder in " + base.string(), errno));
  }
  return fs::path(name.data());
}

Result<UniqueFd> createExclusive(const fs::path& path, mode_t mode) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return fail(systemError("open " + path.string(), errno));
  return fd;
}

}  // namespace quill::core
