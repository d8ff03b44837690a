// Reads and writes the preferences file `settings.json`. Loading always
// yields a valid record: a missing file gives the defaults, a corrupt one is
// moved aside under a time-stamped name, and a record with invalid values is
// replaced whole by the defaults; the error that comes with it is a message
// for the user. Saving validates first and replaces the file atomically.
//
// It keeps no state beyond its path and never merges concurrent writers.
//
// THREAD-SAFETY: none needed and none given; the interface thread owns it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/error.h"
#include "core/result.h"
#include "settings/settings.h"

namespace quill::settings {

struct LoadResult {
  Settings Record;  // always valid and usable
  std::optional<Error> Err;
};

struct Store {
  std::filesystem::path Path;  // the full path of settings.json
  // Names the backup of a corrupt file; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> Now;

  LoadResult Load() const;
  // Writes `s` (0600, folder 0700) or, on any error, leaves the file as it was.
  [[nodiscard]] Status Save(const Settings& s) const;
};

// The exact file contents for `s`: the six keys in order, two-space indent,
// a final newline.
std::string encode(const Settings& s);

}  // namespace quill::settings
