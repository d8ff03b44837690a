// File helpers. Files the program rewrites are never written in place: a
// temporary file in the same folder, flushed, then renamed over the target.
// Whole files are read through one reader with an optional size limit.
// Folders we create are owner-only (0700), private files 0600.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"

namespace quill::core {

struct AtomicWriteOptions {
  // The temporary file is named prefix + random + suffix, beside the target.
  std::string tempPrefix = ".quill-";
  std::string tempSuffix = ".tmp";
  mode_t mode = 0600;
  // Create missing parent folders (0700) first.
  bool createParents = true;
  // Flush the data to the disk before the rename. Off only for files nobody
  // needs back after a crash (test hooks, timing logs).
  bool sync = true;
  // Runs after the temporary file is flushed and before the rename; an error
  // stops the write and removes the temporary file.
  std::function<Status()> beforeRename;
};

// Writes `data` to `path` atomically. On any failure the target is untouched
// and no temporary file is left behind.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view data,
                       const AtomicWriteOptions& options = {});

// Creates `dir` and its missing parents with mode 0700; an existing folder is fine.
Status createPrivateDirs(const std::filesystem::path& dir);

struct ReadFileOptions {
  // With `limit` > 0, a file larger than `limit` bytes fails with
  // ErrorKind::InvalidArgument without being read whole.
  uint64_t limit = 0;
  // The message of that error; "<path>: file too large" when empty.
  std::string tooLarge;
  // Runs on the opened file's status before anything is read; its error is
  // returned as it is. When set the file is opened without blocking, so a
  // FIFO put in the file's place cannot hang the open.
  std::function<Status(const struct stat&)> checkOpened;
};

// Reads a whole file.
Result<std::string> readFile(const std::filesystem::path& path, const ReadFileOptions& options);
Result<std::string> readFile(const std::filesystem::path& path, uint64_t limit = 0);

// Creates a new, uniquely named folder (0700) whose name starts with `prefix`
// inside `parent` (the system temporary folder when empty).
Result<std::filesystem::path> makeTempDir(std::string_view prefix,
                                          const std::filesystem::path& parent = {});

// Creates a new file exclusively (fails when it exists), mode `mode`, open
// for writing.
Result<UniqueFd> createExclusive(const std::filesystem::path& path, mode_t mode = 0600);

// write(2) until everything is written, retrying on EINTR.
Status writeAll(int fd, std::string_view data);

}  // namespace quill::core
