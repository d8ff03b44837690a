// File helpers. Files the program rewrites are never written in place: a
// temporary file in the same folder, flushed, then renamed over the target.
// A target that is a symbolic link is written through it: the temporary file
// goes beside the link's target and replaces that, so the link stays.
// Whole files are read through one reader with an optional size limit.
// On POSIX, folders we create are owner-only (0700) and private files 0600;
// on Windows they live in the user's own profile, which is private already,
// so no permissions are set or checked there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/file.h"
#include "core/result.h"

#ifndef _WIN32
// POSIX code that still works on raw descriptors (the process runner, the
// simulator) includes this header for them.
#include "core/unique_fd.h"
#endif

namespace quill::core {

struct AtomicWriteOptions {
  // The temporary file is named prefix + six random letters or digits +
  // suffix, beside the target.
  std::string tempPrefix = ".quill-";
  std::string tempSuffix = ".tmp";
  // POSIX permission bits of the file. When not given, a file that exists
  // keeps its bits and owner (File::copyPermissionsFrom) and a new one gets
  // 0600. Windows ignores them.
  std::optional<unsigned> mode;
  // Removes what crashed writes of this target left behind: files in its
  // folder named by the same pattern and untouched for a minute (a live
  // writer's file exists only while it writes). Only for a prefix and suffix
  // that no other file in that folder is written with.
  bool removeStaleTemps = false;
  // Create missing parent folders (private) first.
  bool createParents = true;
  // Flush the data to the disk before the rename. Off only for files nobody
  // needs back after a crash (test hooks, timing logs).
  bool sync = true;
  // Runs after the temporary file is flushed and before the rename; an error
  // stops the write and removes the temporary file.
  std::function<Status()> beforeRename;
};

// Writes `data` to `path` atomically. On any failure the target is untouched
// and no temporary file is left behind. On Windows the target may be open
// elsewhere: our own readers share it for deletion, and a reader that does
// not gets a moment to let go before the write fails.
Status writeFileAtomic(const std::filesystem::path& path, std::string_view data,
                       const AtomicWriteOptions& options = {});

// Whether `name` (a file name, no folder) is `prefix` + six letters or
// digits + `suffix`: a temporary file writeFileAtomic makes.
bool isTempFileName(std::string_view name, std::string_view prefix, std::string_view suffix);

// Renames `from` to `to`, replacing `to` if it exists, with the same waiting
// for other readers as writeFileAtomic.
Status renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames `from` to `to`, or to `to` + "-2", "-3", ... when something is
// already there (a few names at most), so an earlier file of the same name
// survives; returns the name used.
Result<std::filesystem::path> renameToUnusedName(const std::filesystem::path& from,
                                                 const std::filesystem::path& to);

// Creates the one folder `dir`, private; AlreadyExists when something is
// there already, which is never taken over.
Status createPrivateDir(const std::filesystem::path& dir);
// Creates `dir` and its missing parents, private; an existing folder is fine.
Status createPrivateDirs(const std::filesystem::path& dir);

struct ReadFileOptions {
  // With `limit` > 0, a file larger than `limit` bytes fails with
  // ErrorKind::InvalidArgument without being read whole.
  uint64_t limit = 0;
  // The message of that error; "<path>: file too large" when empty.
  std::string tooLarge;
  // Runs on the opened file before anything is read; its error is returned
  // as it is. When set the file is opened without blocking, so a FIFO put in
  // the file's place cannot hang the open (POSIX).
  std::function<Status(const FileInfo&)> checkOpened;
};

// Reads a whole file.
Result<std::string> readFile(const std::filesystem::path& path, const ReadFileOptions& options);
Result<std::string> readFile(const std::filesystem::path& path, uint64_t limit = 0);

// Creates a new, uniquely named private folder whose name starts with
// `prefix` inside `parent` (the system temporary folder when empty).
Result<std::filesystem::path> makeTempDir(std::string_view prefix,
                                          const std::filesystem::path& parent = {});

// Creates a new file exclusively (fails when it exists), open for writing,
// with POSIX permission bits `mode`.
Result<File> createExclusive(const std::filesystem::path& path, unsigned mode = 0600);

}  // namespace quill::core
