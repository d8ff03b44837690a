/*
 * Keeps the action library in memory and in one file, guarded by two mutexes: `mu` for the list
 * and the refused-file flag, `writeMu` for whole saves. Load fills the list from the file, and
 * Save writes a validated list before swapping it in. Import and ExportTo go through the same
 * reader, encoder and atomic writer. A file that Load refused is marked, so the next Save first
 * moves it aside instead of overwriting it.
 */
#include "actions/service.h"

#include <cerrno>
#include <chrono>
#include <string>

#include "actions/library_file.h"
#include "core/files.h"
#include "core/format.h"
#include "core/paths.h"

namespace quill::actions {

namespace {

namespace fs = std::filesystem;

// New files are private (0600); a file replaced keeps its permissions.
core::AtomicWriteOptions privateWrite(std::string tempPrefix, bool removeStaleTemps) {
  core::AtomicWriteOptions o;
  o.tempPrefix = std::move(tempPrefix);
  o.tempSuffix = ".tmp";
  o.removeStaleTemps = removeStaleTemps;
  o.createParents = true;
  return o;
}

// Moves a file that failed to load out of the way of the next save, so the
// user's only copy of a library they may want to repair survives.
Status moveAside(const std::filesystem::path& path) {
  // The suffix is whole seconds since the clock's epoch: with 42 seconds, "actions.json" becomes
  // "actions.json.corrupt-42".
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  fs::path aside = path;
  aside += core::pathFromUtf8(".corrupt-" + std::to_string(seconds));
  if (auto moved = core::renameToUnusedName(path, aside); !moved) {
    // The refused file vanished meanwhile, so the save can go ahead.
    if (moved.error().sysErrno() == ENOENT) return ok();  // nothing left to protect
    return fail(moved.error());
  }
  return ok();
}

}  // namespace

Service::Service(std::filesystem::path path) : Path(std::move(path)) {}

std::shared_ptr<Service> NewService(std::filesystem::path path) {
  return std::make_shared<Service>(std::move(path));
}

Status Service::Load() {
  std::lock_guard lock(mu);
  auto data = readLimited(Path);
  if (!data) {
    // The first start has no file yet.
    if (data.error().sysErrno() == ENOENT) {
      Actions.clear();
      unloadedFile = false;
      return ok();
    }
    // Any read failure other than a missing file marks the file as refused, so the next Save moves
    // it aside first.
    unloadedFile = true;
    return fail(data.error());
  }
  auto list = decodeActions(*data);
  // The flag is set before decoding and cleared only after validation, so a decode or validation
  // failure leaves it set and the list untouched.
  unloadedFile = true;
  if (!list) return fail(errorf("动作配置损坏: %w", list.error()));
  QUILL_TRY(ValidateAll(*list));
  Actions = std::move(*list);
  unloadedFile = false;
  return ok();
}

Status Service::Save(const std::vector<Action>& list) {
  // Validation, encoding and the copy all happen before any lock, so a refused list starts no file
  // operation.
  QUILL_TRY(ValidateAll(list));
  const std::string text = encodeActions(list);
  std::vector<Action> next = list;

  // Held from the flag check through the swap: a second saver waits, so the last file written and
  // the last list swapped are the same library.
  std::lock_guard writer(writeMu);
  bool unloaded = false;
  {
    std::lock_guard lock(mu);
    unloaded = unloadedFile;
  }
  if (unloaded) {
    QUILL_TRY(moveAside(Path));
    std::lock_guard lock(mu);
    // Cleared once the file is aside, so a later failing write does not try to move it again.
    unloadedFile = false;
  }
  QUILL_TRY(core::writeFileAtomic(Path, text, privateWrite(".actions-", true)));
  std::lock_guard lock(mu);
  Actions = std::move(next);
  return ok();
}

std::vector<Action> Service::List() const {
  std::lock_guard lock(mu);
  return Actions;
}

Status Service::ExportTo(const std::filesystem::path& path) const {
  if (!path.is_absolute()) return fail("导出路径必须是绝对路径", ErrorKind::InvalidArgument);
  // Copies under `mu` and then writes without it, so workers reading the list are not held up by
  // the file write.
  const std::vector<Action> list = List();
  QUILL_TRY(ValidateAll(list));
  return core::writeFileAtomic(path, encodeActions(list), privateWrite(".actions-export-", false));
}

Status Service::Import(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail("导入路径必须是绝对路径", ErrorKind::InvalidArgument);
  QUILL_ASSIGN_OR_RETURN(std::string data, readLimited(path));
  auto list = decodeActions(data);
  if (!list) return fail(errorf("动作文件解析失败: %w", list.error()));
  QUILL_TRY(ValidateAll(*list));
  return Save(*list);
}

}  // namespace quill::actions
