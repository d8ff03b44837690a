// The action library: the user's actions in file order, kept in memory and
// in one JSON file (actions.json in the data folder). Load replaces the list
// from the file; Save, Import and ExportTo write whole files through a
// temporary file beside the target that is flushed and renamed, so a failure
// never leaves a half-written file, and the list in memory changes only after
// the new file is in place. Import replaces the whole library; nothing is
// merged. No backup of the previous file is kept, with one exception: a file
// that failed to load is not in the list, so the first save after that moves
// it aside to "<path>.corrupt-<seconds since 1970>" instead of overwriting
// the user's only copy.
//
// It does not run actions (run.h) and does not watch the file for changes
// made by others.
//
// THREAD-SAFETY: every member may be called from any thread at once (the
// interface thread edits, imports and exports; workers read the list).
// `mu` guards Actions and unloadedFile: List holds it to copy, Load holds it
// throughout its read, Save only briefly, never across a file operation.
// `writeMu` serialises Save (and so Import) from the file write to the swap,
// so that with several writers the file and the list still end with the same
// library. Lock order: writeMu, then mu; no lock is held while any caller's
// code runs.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "actions/action.h"
#include "core/result.h"

namespace quill::actions {

class Service {
 public:
  // An empty library kept in the file `path` (nothing is read yet).
  explicit Service(std::filesystem::path path);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const std::filesystem::path Path;

  // Replaces the list with the file's. A missing file is an empty library;
  // on any other failure the list stays as it was. Errors: readLimited's,
  // "动作配置损坏: <reader's message>", ValidateAll's.
  [[nodiscard]] Status Load();

  // Validates `list`, writes it as the new file (folder created 0700, file
  // 0600) and only then makes it the library. On failure neither the file
  // nor the list changes, except that a file the last Load refused may
  // already have been moved aside.
  [[nodiscard]] Status Save(const std::vector<Action>& list);

  // A copy of the library, in file order.
  std::vector<Action> List() const;

  // Writes the library to the absolute `path`, replacing a file there
  // ("导出路径必须是绝对路径" for a relative one).
  [[nodiscard]] Status ExportTo(const std::filesystem::path& path) const;

  // Replaces the library with the file at the absolute `path` and saves it.
  // Errors: "导入路径必须是绝对路径" (before anything is read), readLimited's,
  // "动作文件解析失败: <reader's message>", ValidateAll's, Save's.
  [[nodiscard]] Status Import(const std::filesystem::path& path);

 private:
  mutable std::mutex mu;
  std::mutex writeMu;
  std::vector<Action> Actions;  // guarded by mu
  // The file at Path is one the last Load refused; guarded by mu.
  bool unloadedFile = false;
};

// A shared library for the file `path`, empty until Load.
std::shared_ptr<Service> NewService(std::filesystem::path path);

}  // namespace quill::actions
