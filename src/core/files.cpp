#include "core/files.h"

#include "core/paths.h"

namespace quill::core {

namespace fs = std::filesystem;

namespace {

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

Result<fs::path> renameToUnusedName(const fs::path& from, const fs::path& to) {
  constexpr int kNames = 20;
  fs::path candidate = to;
  for (int n = 2; n <= kNames + 1; ++n) {
    std::error_code ec;
    if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) {
      QUILL_TRY(renameFile(from, candidate));
      return candidate;
    }
    candidate = to;
    candidate += pathFromUtf8("-" + std::to_string(n));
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
  if (!parent.empty() && parent != dir) QUILL_TRY(createPrivateDirs(parent));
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
  fs::path dir = path.parent_path();
  if (options.createParents) QUILL_TRY(createPrivateDirs(dir));
  QUILL_ASSIGN_OR_RETURN(File file,
                         File::createTemp(dir.empty() ? fs::path(".") : dir, options.tempPrefix,
                                          options.tempSuffix, options.mode));
  const fs::path temp = file.path();
  auto discard = [&](Error e) {
    (void)file.close();
    removeQuietly(temp);
    return fail(std::move(e));
  };
  if (auto st = file.write(data); !st) return discard(st.error());
  if (options.sync) {
    if (auto st = file.sync(); !st) return discard(st.error());
  }
  if (auto st = file.close(); !st) return discard(st.error());
  if (options.beforeRename) {
    if (auto st = options.beforeRename(); !st) return discard(st.error());
  }
  if (auto st = renameFile(temp, path); !st) return discard(st.error());
  return ok();
}

Result<std::string> readFile(const fs::path& path, const ReadFileOptions& options) {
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
