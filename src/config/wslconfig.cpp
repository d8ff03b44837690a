/*
 * Loads and saves the user's global `.wslconfig`. LoadFile reads at most MaxConfigBytes and parses
 * the bytes into a Document; a missing file becomes an empty document with Existed false.
 * SaveFileChecked compares the file on disk with what was loaded, then saveFile copies the
 * previous bytes to a timestamped backup, writes the new bytes through a temporary file, and runs
 * the same comparison again just before the rename. If the atomic write fails, the backup just
 * made is deleted, so a failed save leaves no new backup.
 */
#include "config/wslconfig.h"

#include <chrono>
#include <optional>

#include "config/fields.h"
#include "core/files.h"
#include "core/format.h"
#include "core/paths.h"

namespace quill::config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kConflict = "配置已被外部修改，请重新读取后合并";

// The file's bytes, or nothing when it does not exist.
Result<std::optional<std::string>> readIfExists(const fs::path& path) {
  auto data = core::readFile(path);
  if (data) return std::optional<std::string>(std::move(*data));
  // Absence becomes an empty optional, so callers can tell a missing file from an empty one; any
  // other read error is passed on.
  if (data.error().is(ErrorKind::NotFound)) return std::optional<std::string>();
  return fail(data.error());
}

std::string nowNanos() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds since the system clock's epoch; only the suffix that keeps successive backup names
  // apart.
  return std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// Writes the previous content to the backup file (0600), itself atomically so
// a failed backup leaves nothing behind.
Status writeBackup(const fs::path& backup, std::string_view data) {
  core::AtomicWriteOptions options;
  // Names of its own, apart from the file's temporary files, so what a
  // crashed backup write left is cleared by the next backup.
  options.tempPrefix = ".wslconfig-bak-";
  options.tempSuffix = ".tmp";
  options.removeStaleTemps = true;
  options.mode = 0600;
  // saveFile has already created the directory before any backup is written.
  options.createParents = false;
  return core::writeFileAtomic(backup, data, options);
}

void removeQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::string WSLConfigPath(std::string_view home) {
  return core::utf8FromPath(core::pathFromUtf8(home) / ".wslconfig");
}

Result<LoadedFile> LoadFile(const fs::path& path) {
  auto data = core::readFile(path, MaxConfigBytes);
  if (!data) {
    const Error& err = data.error();
    // A default LoadedFile: an empty Document with Existed false.
    if (err.is(ErrorKind::NotFound)) return LoadedFile{};
    // readFile reports a file over the limit as InvalidArgument.
    if (err.is(ErrorKind::InvalidArgument)) {
      return fail(format("%s: 配置超过 1 MiB，拒绝载入", core::utf8FromPath(path)),
                  ErrorKind::InvalidArgument);
    }
    return fail(errorf("读取 %s: %w", core::utf8FromPath(path), err));
  }
  auto doc = Document::Parse(*data);
  if (!doc) return fail(errorf("%s: %w", core::utf8FromPath(path), doc.error()));
  return LoadedFile{std::move(*doc), true};
}

Status checkUnchanged(const fs::path& path, std::string_view original, bool existed) {
  QUILL_ASSIGN_OR_RETURN(auto current, readIfExists(path));
  bool exists = current.has_value();
  // A file that is still absent reads as empty bytes, so only existence tells the cases apart. For
  // example, if the file was loaded as absent (existed false, original empty) and someone creates
  // an empty file, exists is true and the check fails.
  if (exists != existed || current.value_or(std::string()) != original) {
    return fail(std::string(kConflict), ErrorKind::Conflict);
  }
  return ok();
}

Result<std::string> SaveFileChecked(const fs::path& path, const Document& doc,
                                    std::string_view original, bool existed) {
  // Checking first means a conflict is caught before any backup or temporary file exists; the
  // lambda repeats the check right before the rename.
  QUILL_TRY(checkUnchanged(path, original, existed));
  return saveFile(path, doc, [&] { return checkUnchanged(path, original, existed); });
}

Result<std::string> saveFile(const fs::path& path, const Document& doc,
                             const std::function<Status()>& precheck) {
  QUILL_TRY(core::createPrivateDirs(path.parent_path()));
  std::string data = doc.Bytes();
  // The limit applies to the serialised bytes and is checked before the backup, so an oversized
  // document writes nothing.
  if (data.size() > MaxConfigBytes) return fail("配置超过 1 MiB", ErrorKind::InvalidArgument);

  QUILL_ASSIGN_OR_RETURN(auto previous, readIfExists(path));
  std::string backup;
  if (previous) {
    backup = core::utf8FromPath(path) + ".bak-" + nowNanos();
    if (auto st = writeBackup(core::pathFromUtf8(backup), *previous); !st) {
      return fail(errorf("备份失败: %w", st.error()));
    }
  }

  core::AtomicWriteOptions options;
  options.tempPrefix = ".wslconfig-";
  options.tempSuffix = ".tmp";
  options.removeStaleTemps = true;
  options.createParents = false;
  options.beforeRename = precheck;
  if (auto st = core::writeFileAtomic(path, data, options); !st) {
    // Keeps the header's promise that a failed save leaves no new backup; a failure to delete it
    // is ignored.
    if (!backup.empty()) removeQuietly(core::pathFromUtf8(backup));
    return fail(st.error());
  }
  // The backup's path, or an empty string when no previous file existed.
  return backup;
}

}  // namespace quill::config
