// Choosing and creating the folder where the program keeps settings.json,
// actions.json and mirrors.json: the -data-dir folder unchanged; else, with
// -demo, a fresh "quill-wsl-demo-*" folder in the system temporary folder,
// removed at a normal exit; else the user's configuration folder joined with
// "Quill WSL". Folders are created with parents, owner-only (0700). It reads
// and writes none of the files inside.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "entry/command_line.h"

namespace quill::entry {

// Where the system keeps things; tests pass their own.
struct Places {
  std::filesystem::path tempDir;
  Result<std::filesystem::path> configDir;  // an error when the system cannot tell

  static Places fromSystem();
};

class DataFolder {
 public:
  // Any error here is fatal for the program.
  [[nodiscard]] static Result<DataFolder> prepare(const Flags& flags, const Places& places);

  DataFolder(DataFolder&&) noexcept = default;
  DataFolder& operator=(DataFolder&&) noexcept = default;
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // True for the demo folder that cleanUp removes.
  bool temporary() const { return temporary_; }
  // At a normal exit: removes a temporary folder with everything in it
  // (best effort). Any other folder is left alone.
  void cleanUp();

 private:
  DataFolder(std::filesystem::path path, bool temporary)
      : path_(std::move(path)), temporary_(temporary) {}
  std::filesystem::path path_;
  bool temporary_ = false;
};

}  // namespace quill::entry
