/*
 * writeFileAtomic resolves links, writes into a File::createTemp sibling, then closes and renames
 * it over the target; on any failure its discard step closes and deletes the temporary.
 * isTempFileName recognises those temporaries, so removeStaleTemps can delete old ones after a
 * successful write. createPrivateDirs builds folders from the top down, and readFile reads in 64
 * KiB chunks while enforcing an optional limit.
 */
#include "core/files.h"

#include <algorithm>
#include <chrono>

#include "core/paths.h"

namespace quill::core {

namespace fs = std::filesystem;

namespace {

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Temporary files of a crashed write. Their age tells them from a live
// writer's, not the process that made them: process ids come back after a
// restart, and another machine or container sharing the folder has its own.
// A write keeps its file for the time of one write and flush, far below a
// minute.
void removeStaleTemps(const fs::path& dir, std::string_view prefix, std::string_view suffix) {
  // A matching file last written more than a minute before now is taken as left by a crashed
  // write.
  constexpr auto kStale = std::chrono::minutes(1);
  const auto before = fs::file_time_type::clock::now() - kStale;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!isTempFileName(utf8FromPath(it->path().filename()), prefix, suffix)) continue;
    std::error_code statEc;
    // is_regular_file follows links, so a link to a regular file passes it; the is_symlink test
    // keeps links out, and a stat error skips the entry.
    if (!it->is_regular_file(statEc) || it->is_symlink(statEc)) continue;
    const auto written = fs::last_write_time(it->path(), statEc);
    if (!statEc && written < before) removeQuietly(it->path());
  }
}

bool isTempChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isTempFileName(std::string_view name, std::string_view prefix, std::string_view suffix) {
  constexpr size_t kRandom = 6;
  // With the default ".quill-" and ".tmp", a match is exactly 7 + 6 + 4 = 17 characters long.
  if (name.size() != prefix.size() + kRandom + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  const std::string_view random = name.substr(prefix.size(), kRandom);
  return std::all_of(random.begin(), random.end(), isTempChar);
}

Result<fs::path> renameToUnusedName(const fs::path& from, const fs::path& to) {
  constexpr int kNames = 20;
  fs::path candidate = to;
  // n runs from 2 to 21: the first pass tries `to` itself and later passes try `to`-2 up to
  // `to`-20, so at most kNames names are tried. A name counts as free only when symlink_status
  // finds nothing there, so a dangling link is not replaced.
  for (int n = 2; n <= kNames + 1; ++n) {
    std::error_code ec;
    if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) {
      QUILL_TRY(renameFile(from, candidate));
      return candidate;
    }
    std::string suffix = "-";
    suffix += std::to_string(n);
    candidate = to;
    candidate += pathFromUtf8(suffix);
  }
  return fail(Error("rename " + utf8FromPath(from) + " " + utf8FromPath(to) +
                        ": every name of that form is taken",
                    ErrorKind::AlreadyExists));
}

Status createPrivateDirs(const fs::path& dir) {
  if (dir.empty()) return ok();
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return ok();
  fs::path parent = dir.parent_path();
  // Parents are made first; the parent != dir test stops the recursion at a root, whose
  // parent_path is itself.
  if (!parent.empty() && parent != dir) QUILL_TRY(createPrivateDirs(parent));
  // AlreadyExists is tolerated because the folder may appear in between; the check below then
  // insists that what is there is a folder.
  if (auto made = createPrivateDir(dir); !made && !made.error().is(ErrorKind::AlreadyExists)) {
    return made;
  }
  if (!fs::is_directory(dir, ec)) {
    return fail(
        Error("mkdir " + utf8FromPath(dir) + ": not a directory", ErrorKind::AlreadyExists));
  }
  return ok();
}

Status writeFileAtomic(const fs::path& path, std::string_view data,
                       const AtomicWriteOptions& options) {
  if (options.createParents) QUILL_TRY(createPrivateDirs(path.parent_path()));
  // Renaming over a link would put a plain file in its place.
  QUILL_ASSIGN_OR_RETURN(const fs::path target, resolveLinks(path));
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  QUILL_ASSIGN_OR_RETURN(File file, File::createTemp(dir, options.tempPrefix, options.tempSuffix,
                                                     options.mode.value_or(0600)));
  const fs::path temp = file.path();
  auto discard = [&](Error e) {
    (void)file.close();
    removeQuietly(temp);
    return fail(std::move(e));
  };
  // Copying is skipped when a mode was given, so an explicit mode wins over the existing file's
  // bits.
  if (!options.mode) {
    if (auto st = file.copyPermissionsFrom(target); !st) return discard(st.error());
  }
  if (auto st = file.write(data); !st) return discard(st.error());
  if (options.sync) {
    if (auto st = file.sync(); !st) return discard(st.error());
  }
  // Closing before beforeRename and the rename reports write errors that only show at close, while
  // the target is still untouched.
  if (auto st = file.close(); !st) return discard(st.error());
  if (options.beforeRename) {
    if (auto st = options.beforeRename(); !st) return discard(st.error());
  }
  if (auto st = renameFile(temp, target); !st) return discard(st.error());
  if (options.removeStaleTemps) removeStaleTemps(dir, options.tempPrefix, options.tempSuffix);
  return ok();
}

Result<std::string> readFile(const fs::path& path, const ReadFileOptions& options) {
  // The non-blocking open is tied to checkOpened being set, so a FIFO in the file's place reaches
  // the check instead of hanging the open.
  QUILL_ASSIGN_OR_RETURN(File file, File::openRead(path, static_cast<bool>(options.checkOpened)));
  if (options.checkOpened) {
    QUILL_ASSIGN_OR_RETURN(FileInfo info, file.info());
    QUILL_TRY(options.checkOpened(info));
  }
  std::string out;
  char buf[65536];
  for (;;) {
    QUILL_ASSIGN_OR_RETURN(size_t n, file.read(buf, sizeof buf));
    if (n == 0) break;
    out.append(buf, n);
    // The check runs after each chunk, so with limit 100 a 150-byte file fails after its first
    // read.
    if (options.limit > 0 && out.size() > options.limit) {
      return fail(Error(
          options.tooLarge.empty() ? utf8FromPath(path) + ": file too large" : options.tooLarge,
          ErrorKind::InvalidArgument));
    }
  }
  return out;
}

Result<std::string> readFile(const fs::path& path, uint64_t limit) {
  return readFile(path, ReadFileOptions{.limit = limit});
}

Result<File> createExclusive(const fs::path& path, unsigned mode) {
  return File::createNew(path, mode);
}

}  // namespace quill::core
