/*
 * Reads, checks and writes the mirror installer's source configuration as JSON, and supplies
 * built-in sources and the publisher's digest list. Load reads the file, Parse turns the text into
 * a Config through readConfig and readSource, and Validate checks it. When any of these steps
 * fails, Load falls back to BuiltinConfig and still returns the failure. Save runs Validate before
 * touching the disk, copies the current file to a .bak sibling, then writes JSON() atomically.
 * Keys are matched without ASCII case when reading, while JSON() writes one spelling, so a saved
 * file parses back into the same fields.
 */
#include "mirror/config.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "core/files.h"
#include "core/format.h"
#include "core/strings.h"
#include "mirror/digest_list.h"
#include "platform/http_client.h"

namespace quill::mirror {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using core::isBlankUnicode;

namespace {

constexpr std::string_view kReleaseFolder = "/wsl/releases/24.04/current/";
constexpr std::string_view kMirrorFolder = "/ubuntu-cloud-images/wsl/releases/24.04/current/";
constexpr std::string_view kImageFile = "ubuntu-noble-wsl-amd64-wsl.rootfs.tar.gz";
// 1 << 20 is 1 MiB, the byte limit Load passes to core::readFile.
constexpr uint64_t kMaxFileBytes = 1 << 20;

// Either letter case passes. An empty string also passes, which is why Validate checks for length
// 64 first.
bool isHex(std::string_view s) {
  for (char c : s) {
    bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit) return false;
  }
  return true;
}

// Rejects text ParseUrl cannot split, a missing host, user info, a fragment, and any scheme other
// than "http" or "https" as ParseUrl reports it.
bool acceptableUrl(const std::string& url) {
  auto parts = platform::ParseUrl(url);
  if (!parts) return false;
  if (parts->Host.empty() || parts->HasUserInfo || parts->HasFragment) return false;
  return parts->Scheme == "http" || parts->Scheme == "https";
}

// Copies a JSON value into a field. null leaves the field as it is (an
// explicit null means "not set"); any other type mismatch throws the JSON
// library's own type_error, which Parse reports.
void readText(const Json& value, std::string& field) {
  if (!value.is_null()) field = value.get<std::string>();
}

void readBool(const Json& value, bool& field) {
  if (!value.is_null()) field = value.get<bool>();
}

// Throws the library's own type_error, so Parse's catch of Json::exception reports it like any
// other mismatch.
void requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw Json::type_error::create(
        302, std::string(what) + " must be an object, but is " + value.type_name(), &value);
  }
}

// A null array element yields a default Source, which Validate then rejects for its blank id.
// Unknown keys are ignored.
Source readSource(const Json& value) {
  Source s;
  if (value.is_null()) return s;
  requireObject(value, "source");
  for (const auto& [key, item] : value.items()) {
    if (core::equalFoldAscii(key, "id")) {
      readText(item, s.ID);
    } else if (core::equalFoldAscii(key, "name")) {
      readText(item, s.Name);
    } else if (core::equalFoldAscii(key, "url")) {
      readText(item, s.URL);
    } else if (core::equalFoldAscii(key, "enabled")) {
      readBool(item, s.Enabled);
    }
  }
  return s;
}

Config readConfig(const Json& doc) {
  Config c;
  requireObject(doc, "configuration");
  // Keys are applied in document order, so of two spellings of one key the
  // later wins.
  for (const auto& [key, item] : doc.items()) {
    if (core::equalFoldAscii(key, "image")) {
      readText(item, c.Image);
    } else if (core::equalFoldAscii(key, "sha256")) {
      readText(item, c.SHA256);
    } else if (core::equalFoldAscii(key, "installRoot")) {
      readText(item, c.InstallRoot);
    } else if (core::equalFoldAscii(key, "sources")) {
      // The list is cleared first, so a second spelling of "sources" replaces the list rather than
      // appending to it. A null leaves the list empty, which Validate rejects.
      c.Sources.clear();
      if (item.is_null()) continue;
      if (!item.is_array()) {
        throw Json::type_error::create(
            302, std::string("sources must be an array, but is ") + item.type_name(), &item);
      }
      for (const auto& entry : item) c.Sources.push_back(readSource(entry));
    }
  }
  return c;
}

}  // namespace

// SHA256 and InstallRoot stay empty and every source is enabled. The official source uses
// kReleaseFolder; the other three use kMirrorFolder.
Config BuiltinConfig() {
  auto source = [](std::string id, std::string name, std::string_view host,
                   std::string_view folder) {
    return Source{std::move(id), std::move(name),
                  "https://" + std::string(host) + std::string(folder) + std::string(kImageFile),
                  true};
  };
  Config c;
  c.Image = "Ubuntu 24.04 LTS (amd64)";
  // No digest of its own: the image is republished, so the publisher's
  // current one is read at install time (PublishedDigestList).
  c.Sources = {
      source("official", "Ubuntu official", QUILL_MIRROR_HOST_OFFICIAL, kReleaseFolder),
      source("ustc", "USTC", QUILL_MIRROR_HOST_USTC, kMirrorFolder),
      source("sjtu", "SJTUG", QUILL_MIRROR_HOST_SJTU, kMirrorFolder),
      source("tuna", "TUNA", QUILL_MIRROR_HOST_TUNA, kMirrorFolder),
  };
  return c;
}

// Takes the SHA256SUMS file from the folder the official source downloads from, and names
// kImageFile as the line to use.
DigestList PublishedDigestList() {
  return DigestList{"https://" + std::string(QUILL_MIRROR_HOST_OFFICIAL) +
                        std::string(kReleaseFolder) + "SHA256SUMS",
                    std::string(kImageFile)};
}

// The first failing check is returned, in this order: image, digest, source count, then each
// source in list order. Ids are compared exactly, so "ustc" and "USTC" count as distinct.
Status Config::Validate() const {
  if (isBlankUnicode(Image)) return fail("image name is required");
  if (!SHA256.empty() && (SHA256.size() != 64 || !isHex(SHA256))) {
    return fail("sha256 must contain 64 hexadecimal characters");
  }
  if (Sources.empty() || Sources.size() > MaxSources) {
    return fail("configure between 1 and 12 sources");
  }
  std::set<std::string> seen;
  for (const Source& s : Sources) {
    if (isBlankUnicode(s.ID) || !seen.insert(s.ID).second || isBlankUnicode(s.Name)) {
      return fail("each source needs a unique id and a name");
    }
    if (!acceptableUrl(s.URL)) {
      return fail(
          format("source %s needs an HTTP(S) URL without credentials or fragments", s.Name));
    }
  }
  return ok();
}

// ordered_json keeps insertion order: image, sha256, installRoot, sources. Empty fields are still
// written as "".
std::string Config::JSON() const {
  Json sources = Json::array();
  for (const Source& s : Sources) {
    Json item;
    item["id"] = s.ID;
    item["name"] = s.Name;
    item["url"] = s.URL;
    item["enabled"] = s.Enabled;
    sources.push_back(std::move(item));
  }
  Json doc;
  doc["image"] = Image;
  doc["sha256"] = SHA256;
  doc["installRoot"] = InstallRoot;
  doc["sources"] = std::move(sources);
  // Invalid UTF-8 in a field built by code becomes U+FFFD instead of an
  // exception.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

// A syntax or type error returns a default Config. A validation failure returns the parsed Config
// together with the failure.
std::pair<Config, Status> Parse(std::string_view text) {
  Config c;
  try {
    c = readConfig(Json::parse(text));
  } catch (const Json::exception& e) {
    return {Config{}, fail(e.what())};
  }
  Status valid = c.Validate();
  return {std::move(c), std::move(valid)};
}

// Only a missing file counts as success, returning BuiltinConfig with ok().
std::pair<Config, Status> Load(const fs::path& path) {
  auto text = core::readFile(path, kMaxFileBytes);
  if (!text) {
    if (text.error().sysErrno() == ENOENT) return {BuiltinConfig(), ok()};
    return {BuiltinConfig(), fail(text.error())};
  }
  auto [config, status] = Parse(*text);
  if (!status) return {BuiltinConfig(), std::move(status)};
  return {std::move(config), ok()};
}

// Nothing is written if Validate fails or the existing file cannot be read. A failed backup stops
// the save, leaving the old file in place.
Status Save(const fs::path& path, const Config& config) {
  QUILL_TRY(config.Validate());
  fs::path dir = path.parent_path();
  QUILL_TRY(core::createPrivateDirs(dir));

  auto previous = core::readFile(path);
  if (previous) {
    fs::path backup = path;
    backup += ".bak";
    // Its own temporary names, so cleaning up after the file's own writes
    // never takes the backup's, and what a crashed backup write left goes too.
    QUILL_TRY(core::writeFileAtomic(
        backup, *previous,
        {.tempPrefix = ".mirrors-bak-", .tempSuffix = "", .mode = 0600, .removeStaleTemps = true}));
  } else if (previous.error().sysErrno() != ENOENT) {
    return fail(previous.error());
  }
  return core::writeFileAtomic(
      path, config.JSON() + "\n",
      {.tempPrefix = ".mirrors-", .tempSuffix = "", .removeStaleTemps = true});
}

}  // namespace quill::mirror
