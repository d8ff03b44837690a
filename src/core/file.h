// An open file the program owns: one class over a POSIX descriptor or a
// Windows handle, closed when the owner is closed, assigned to or destroyed.
// Errors name the file's path.
//
// On Windows files are opened with every sharing mode (read, write, delete),
// so a file we hold open can still be replaced by an atomic rename.
//
// THREAD-SAFETY: one owner per file; an owner is not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace quill::core {

// What the opened file is.
struct FileInfo {
  bool regular = false;  // a plain file (not a folder, FIFO, device, ...)
  uint64_t size = 0;
};

class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Creates `path` exclusively (AlreadyExists when it exists) for writing,
  // with POSIX permission bits `mode` (Windows has none to set: the files
  // we write live in the user's own profile).
  static Result<File> createNew(const std::filesystem::path& path, unsigned mode = 0600);
  // Creates a new file named prefix + random characters + suffix in `dir`,
  // as createNew does.
  static Result<File> createTemp(const std::filesystem::path& dir, std::string_view prefix,
                                 std::string_view suffix, unsigned mode = 0600);
  // Opens `path` for reading. `nonBlocking`: on POSIX, a FIFO without a
  // writer does not block the open.
  static Result<File> openRead(const std::filesystem::path& path, bool nonBlocking = false);

  explicit operator bool() const { return native_ != kNone; }
  const std::filesystem::path& path() const { return path_; }

  // Writes all of `data`.
  Status write(std::string_view data);
  // Reads up to `size` bytes; 0 at the end of the file.
  Result<size_t> read(char* buffer, size_t size);
  Result<FileInfo> info() const;
  // Flushes what was written to the disk.
  Status sync();
  // Gives this file the permission bits and the owner of the existing file
  // `like`, so a replacement looks like what it replaces. The owner goes as
  // far as an unprivileged process may take it (its own groups); an owner it
  // cannot give is left as it is. Nothing when `like` does not exist, and
  // nothing on Windows, where a new file takes its folder's access rules.
  Status copyPermissionsFrom(const std::filesystem::path& like);
  // Closes now and reports the error (some write errors only show here); the
  // owner is empty afterwards. Closing an empty owner is fine.
  Status close();

 private:
  // A POSIX descriptor or a Windows HANDLE; -1 is "none" to both
  // (INVALID_HANDLE_VALUE).
  static constexpr intptr_t kNone = -1;
  File(intptr_t native, std::filesystem::path path) : native_(native), path_(std::move(path)) {}
  void reset();

  intptr_t native_ = kNone;
  std::filesystem::path path_;
};

// The status of the file `path` names, links followed.
Result<FileInfo> statFile(const std::filesystem::path& path);

// What `path` names once the symbolic links of its last part are followed
// (a chain of them too), so a write meant for a link reaches the link's
// target; `path` itself when it is no link. On POSIX a link to a file that
// does not exist yet gives the name it points at; Windows follows only
// symbolic links (not junctions or other reparse points), and one that
// leads nowhere is an error there.
Result<std::filesystem::path> resolveLinks(const std::filesystem::path& path);

}  // namespace quill::core
