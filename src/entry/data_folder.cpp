/*
 * Picks the data folder in priority order and creates it with createPrivateDirs before wrapping it
 * in a DataFolder. Only the demo branch marks it temporary.
 */
#include "entry/data_folder.h"

#include "core/files.h"
#include "core/paths.h"

namespace quill::entry {

namespace fs = std::filesystem;

Places Places::fromSystem() { return Places{core::tempDir(), core::userConfigDir()}; }

Result<DataFolder> DataFolder::prepare(const Flags& flags, const Places& places) {
  fs::path path;
  bool temporary = false;
  if (!flags.DataDir.empty()) {
    path = core::pathFromUtf8(flags.DataDir);
  } else if (flags.Demo) {
    QUILL_ASSIGN_OR_RETURN(path, core::makeTempDir("quill-wsl-demo-", places.tempDir));
    temporary = true;
  } else {
    // A missing configuration folder is fatal only when neither flag chose a folder.
    if (!places.configDir) return fail(places.configDir.error());
    path = *places.configDir / "Quill WSL";
  }
  QUILL_TRY(core::createPrivateDirs(path));
  return DataFolder(std::move(path), temporary);
}

void DataFolder::cleanUp() {
  if (!temporary_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  // Cleared so a second call removes nothing, even when removal partly failed.
  temporary_ = false;
}

}  // namespace quill::entry
