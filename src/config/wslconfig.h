// Loading and saving the user's global `.wslconfig`.
//
// A save never writes the file in place: the previous content goes to a
// timestamped backup beside it (".bak-" + nanoseconds since 1970), the new
// content to a flushed temporary file ".wslconfig-*.tmp" that is renamed over
// the target. Whether another writer changed the file since it was loaded is
// checked twice: before anything is written and again right before the
// rename. Nothing serialises two saves; that byte comparison is the only
// coordination with other writers. Backups are never pruned. Both reading and
// writing refuse more than MaxConfigBytes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "config/ini.h"
#include "core/result.h"

namespace quill::config {

// `home` joined with ".wslconfig"; an empty home gives the bare name.
std::string WSLConfigPath(std::string_view home);

struct LoadedFile {
  Document Doc;          // empty when the file did not exist
  bool Existed = false;  // whether the file existed when it was read
};

// Reads and parses the file; a missing file is an empty document, not an error.
[[nodiscard]] Result<LoadedFile> LoadFile(const std::filesystem::path& path);

// Saves `doc` over `path` unless the file changed since it was loaded:
// `original` and `existed` are what LoadFile saw (`original` is the loaded
// document's bytes). Returns the backup's path, empty when no previous file
// existed. On any failure the file is untouched and no new backup is left.
[[nodiscard]] Result<std::string> SaveFileChecked(const std::filesystem::path& path,
                                                  const Document& doc, std::string_view original,
                                                  bool existed);

// The conflict check SaveFileChecked runs twice: fails with ErrorKind::Conflict
// when the file's existence differs from `existed`, or its bytes from
// `original` (a file still absent compares as empty bytes).
[[nodiscard]] Status checkUnchanged(const std::filesystem::path& path, std::string_view original,
                                    bool existed);

// The save itself: backup, temporary file, `precheck` (when given) right
// before the rename, rename. Exposed so tests can act between the content
// reaching the disk and the rename.
[[nodiscard]] Result<std::string> saveFile(const std::filesystem::path& path, const Document& doc,
                                           const std::function<Status()>& precheck);

}  // namespace quill::config
