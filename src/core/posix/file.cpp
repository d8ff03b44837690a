// core::File and the folder and rename primitives over POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/file.h"
#include "core/files.h"
#include "core/paths.h"

namespace quill::core {

namespace fs = std::filesystem;

namespace {

// File stores its handle in a wider integer; on POSIX that value is the descriptor.
int fdOf(intptr_t native) { return static_cast<int>(native); }

// Messages read as the operation followed by the path, such as "open /x/y", with errno as the
// code.
Error pathError(std::string_view what, const fs::path& path, int err) {
  return systemError(std::string(what) + " " + path.native(), err);
}

// Keeps only whether it is a regular file and its size in bytes.
FileInfo infoOf(const struct stat& st) {
  return FileInfo{.regular = S_ISREG(st.st_mode), .size = static_cast<uint64_t>(st.st_size)};
}

}  // namespace

// Any error from close(2) is dropped here; close() is the call that reports it.
void File::reset() {
  if (native_ != kNone) ::close(fdOf(native_));
  native_ = kNone;
}

Result<File> File::createNew(const fs::path& path, unsigned mode) {
  // O_EXCL makes this fail with EEXIST when anything, even a dangling link, already has the name;
  // O_CLOEXEC keeps the descriptor out of child processes.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return fail(pathError("open", path, errno));
  return File(fd, path);
}

Result<File> File::createTemp(const fs::path& dir, std::string_view prefix, std::string_view suffix,
                              unsigned mode) {
  // For example, prefix "a-" and suffix ".json" give "dir/a-XXXXXX.json"; the suffix length passed
  // to mkostemps tells it where the six X's end.
  std::string pattern = (dir / (std::string(prefix) + "XXXXXX" + std::string(suffix))).native();
  // mkostemps writes the chosen name into the buffer, so it needs a mutable NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) return fail(pathError("create temporary file in", dir, errno));
  // The File is made before the chmod, so that the failure path can close it through reset.
  File file(fd, fs::path(name.data()));
  // mkostemps makes the file 0600 whatever was asked for.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    Error e = pathError("chmod", file.path(), errno);
    // Closes and unlinks, so a failed create leaves no file behind.
    file.reset();
    ::unlink(name.data());
    return fail(std::move(e));
  }
  return file;
}

Result<File> File::openRead(const fs::path& path, bool nonBlocking) {
  // O_NONBLOCK lets the open return at once on something like a FIFO that has no writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (nonBlocking ? O_NONBLOCK : 0));
  if (fd < 0) return fail(pathError("open", path, errno));
  return File(fd, path);
}

Status File::write(std::string_view data) {
  // write(2) may take only part of the data; the loop resumes after what it took and retries after
  // EINTR.
  while (!data.empty()) {
    ssize_t n = ::write(fdOf(native_), data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(pathError("write", path_, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

Result<size_t> File::read(char* buffer, size_t size) {
  for (;;) {
    // A single read: the count may be short, and 0 means end of file.
    ssize_t n = ::read(fdOf(native_), buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail(pathError("read", path_, errno));
  }
}

Result<FileInfo> File::info() const {
  struct stat st {};
  if (::fstat(fdOf(native_), &st) != 0) return fail(pathError("stat", path_, errno));
  return infoOf(st);
}

Status File::sync() {
  if (::fsync(fdOf(native_)) != 0) return fail(pathError("sync", path_, errno));
  return ok();
}

// `like` is stat'ed through links; when it does not exist nothing is copied and this succeeds.
Status File::copyPermissionsFrom(const fs::path& like) {
  struct stat st {};
  if (::stat(like.c_str(), &st) != 0) {
    if (errno == ENOENT) return ok();
    return fail(pathError("stat", like, errno));
  }
  // The owner first: a change of owner clears the set-id bits, which the
  // mode then puts back. Without privileges only the group can change, and
  // only to one of ours; what cannot be given stays ours.
  const int fd = fdOf(native_);
  struct stat mine {};
  // When this fstat fails, ownership is skipped and the mode is still copied.
  if (::fstat(fd, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
    // When the full change is refused, a second call tries the group alone.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && mine.st_gid != st.st_gid) {
      (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
  }
  // The mask keeps the permission, set-id and sticky bits and drops the file-type bits.
  if (::fchmod(fd, st.st_mode & 07777) != 0) return fail(pathError("chmod", path_, errno));
  return ok();
}

Status File::close() {
  // The handle is emptied before the close, so a failing close still leaves no descriptor and a
  // second call returns ok.
  const int fd = fdOf(std::exchange(native_, kNone));
  if (fd < 0 || ::close(fd) == 0) return ok();
  return fail(pathError("close", path_, errno));
}

Result<FileInfo> statFile(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return fail(pathError("stat", path, errno));
  return infoOf(st);
}

// Walks the link chain with lstat and readlink. It returns the first path that is not a link, or
// that does not exist, so a dangling link yields its target.
Result<fs::path> resolveLinks(const fs::path& path) {
  // As many hops as the system itself follows before giving up (ELOOP).
  constexpr int kMaxHops = 40;
  fs::path current = path;
  // Counting from 0 through kMaxHops allows 40 links to be followed before ELOOP.
  for (int hop = 0; hop <= kMaxHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current;
      return fail(pathError("stat", current, errno));
    }
    if (!S_ISLNK(st.st_mode)) return current;
    // st_size is the target's length, but can be 0, in which case PATH_MAX is used. The extra byte
    // lets a full buffer signal truncation.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return fail(pathError("readlink", current, errno));
    // readlink neither NUL-terminates nor reports truncation; filling the whole buffer means the
    // target may be longer.
    if (static_cast<size_t>(n) >= target.size()) {
      return fail(pathError("readlink", current, ENAMETOOLONG));
    }
    fs::path next(std::string(target.data(), static_cast<size_t>(n)));
    // A relative target is taken from the link's own folder: /a/b pointing to "c" gives /a/c.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return fail(pathError("resolve", path, ELOOP));
}

Status renameFile(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return fail(systemError("rename " + from.native() + " " + to.native(), errno));
  }
  return ok();
}

Status createPrivateDir(const fs::path& dir) {
  // Fails with EEXIST when the folder is already there.
  if (::mkdir(dir.c_str(), 0700) != 0) return fail(pathError("mkdir", dir, errno));
  return ok();
}

Result<fs::path> makeTempDir(std::string_view prefix, const fs::path& parent) {
  // An empty `parent` means the system temporary folder.
  fs::path base = parent.empty() ? tempDir() : parent;
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).native();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    return fail(pathError("create temporary folder in", base, errno));
  }
  return fs::path(name.data());
}

}  // namespace quill::core
