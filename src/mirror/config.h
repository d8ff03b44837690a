// The mirror configuration: which root-filesystem image to install, the
// SHA-256 digest every copy must match (empty: the publisher's current one,
// digest_list.h), the default installation root and the download sources in
// the user's order. Reads, validates and writes "mirrors.json"; the built-in
// configuration stands in whenever the file is missing or unusable.
//
// It does not probe or download anything (downloader.h) and does not decide
// where the file lives (the application's data folder does).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quill::mirror {

struct Source {
  std::string ID;
  std::string Name;
  std::string URL;
  bool Enabled = false;

  friend bool operator==(const Source&, const Source&) = default;
};

struct Config {
  std::string Image;
  std::string SHA256;
  std::string InstallRoot;
  std::vector<Source> Sources;

  // The first rule the configuration breaks, with the text users see. An
  // empty SHA256 is valid: Install then reads the publisher's digest.
  [[nodiscard]] Status Validate() const;
  // Two-space indented JSON, keys in field order, no trailing newline.
  std::string JSON() const;

  friend bool operator==(const Config&, const Config&) = default;
};

inline constexpr size_t MaxSources = 12;

// The image and sources the program ships with; no digest of its own.
Config BuiltinConfig();

// Reads `text` into a fresh Config (keys matched ignoring case, unknown keys
// ignored, a missing "enabled" meaning disabled). A JSON error comes back
// alone; otherwise the Config comes back with its validation result.
[[nodiscard]] std::pair<Config, Status> Parse(std::string_view text);

// The configuration stored at `path`: the built-in one with no error when
// the file does not exist, the built-in one with the error when the file
// cannot be read or is invalid. The file is never changed.
[[nodiscard]] std::pair<Config, Status> Load(const std::filesystem::path& path);

// Validates and writes `config` to `path`: the previous file's bytes go to
// path + ".bak" first, then a flushed temporary ".mirrors-*" file replaces
// `path`. On failure `path` keeps its old content.
[[nodiscard]] Status Save(const std::filesystem::path& path, const Config& config);

}  // namespace quill::mirror
