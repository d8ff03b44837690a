#include "settings/store.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/format.h"
#include "core/json_decode.h"
#include "core/json_quote.h"
#include "core/paths.h"
#include "core/strings.h"
#include "theme/theme.h"

namespace quill::settings {

namespace {

using Json = nlohmann::ordered_json;
using core::quoteJSON;

// A number is named with its literal: "number 5.5".
Error typeError(const Json& value, std::string_view field, std::string_view want) {
  std::string got(core::jsonTypeName(value));
  if (value.is_number()) got.append(" ").append(value.dump());
  return core::jsonTypeMismatch(got, format("Settings.%s of type %s", field, want));
}

// A JSON null leaves a field as it is, like a missing key.
Status readString(const Json& value, std::string_view field, std::string& out) {
  if (value.is_null()) return ok();
  if (!value.is_string()) return fail(typeError(value, field, "string"));
  out = value.get<std::string>();
  return ok();
}

Status readBool(const Json& value, std::string_view field, bool& out) {
  if (value.is_null()) return ok();
  if (!value.is_boolean()) return fail(typeError(value, field, "bool"));
  out = value.get<bool>();
  return ok();
}

Status readInt(const Json& value, std::string_view field, int& out) {
  if (value.is_null()) return ok();
  int64_t n = 0;
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return fail(typeError(value, field, "int"));
    n = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    n = value.get<int64_t>();
  } else {
    return fail(typeError(value, field, "int"));
  }
  // Far out of range is as invalid as slightly out of range; keep it so.
  out = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
  return ok();
}

// Parses the file into a record that starts all zero, not from the defaults:
// a missing key must stay distinguishable so normalisation can fill it.
Result<Settings> decode(std::string_view text) {
  if (core::trimSpace(text).empty()) {
    return fail("unexpected end of JSON input", ErrorKind::InvalidArgument);
  }
  QUILL_ASSIGN_OR_RETURN(Json doc, core::parseJson(text));
  Settings s;
  if (doc.is_null()) return s;
  if (!doc.is_object()) return fail(core::jsonTypeMismatch(core::jsonTypeName(doc), "Settings"));
  for (const auto& item : doc.items()) {
    const std::string& key = item.key();
    const Json& value = item.value();
    if (core::equalFoldAscii(key, "language")) {
      QUILL_TRY(readString(value, "language", s.Language));
    } else if (core::equalFoldAscii(key, "theme")) {
      QUILL_TRY(readString(value, "theme", s.Theme));
    } else if (core::equalFoldAscii(key, "closeToTray")) {
      QUILL_TRY(readBool(value, "closeToTray", s.CloseToTray));
    } else if (core::equalFoldAscii(key, "terminalCommand")) {
      QUILL_TRY(readString(value, "terminalCommand", s.TerminalCommand));
    } else if (core::equalFoldAscii(key, "idePath")) {
      QUILL_TRY(readString(value, "idePath", s.IDEPath));
    } else if (core::equalFoldAscii(key, "pollSeconds")) {
      QUILL_TRY(readInt(value, "pollSeconds", s.PollSeconds));
    }
  }
  return s;
}

// Fills what an older or hand-edited file left out. A missing closeToTray
// stays off and the IDE command stays as read.
Settings normalise(Settings s) {
  if (s.Language.empty()) s.Language = "zh";
  s.Theme = std::string(theme::normalizeThemeValue(s.Theme));
  if (s.PollSeconds == 0) s.PollSeconds = 5;
  if (s.TerminalCommand.empty()) s.TerminalCommand = "auto";
  return s;
}

}  // namespace

std::string encode(const Settings& s) {
  std::string out = "{\n";
  out += "  \"language\": " + quoteJSON(s.Language) + ",\n";
  out += "  \"theme\": " + quoteJSON(s.Theme) + ",\n";
  out += std::string("  \"closeToTray\": ") + (s.CloseToTray ? "true" : "false") + ",\n";
  out += "  \"terminalCommand\": " + quoteJSON(s.TerminalCommand) + ",\n";
  out += "  \"idePath\": " + quoteJSON(s.IDEPath) + ",\n";
  out += "  \"pollSeconds\": " + std::to_string(s.PollSeconds) + "\n";
  out += "}\n";
  return out;
}

LoadResult Store::Load() const {
  // Like the other files the program keeps: a settings file is small, and a
  // huge one is refused rather than read whole at every start.
  auto data = core::readFile(Path, {.limit = 1 << 20, .tooLarge = "文件超过 1 MiB"});
  if (!data) {
    if (data.error().sysErrno() == ENOENT) return {Defaults(), std::nullopt};
    return {Defaults(), errorf("读取设置失败: %w", data.error())};
  }
  auto parsed = decode(*data);
  if (!parsed) {
    // Moved aside so the next save cannot overwrite what the user may want back.
    auto stamp = Now ? Now() : std::chrono::system_clock::now();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stamp.time_since_epoch());
    std::filesystem::path backup = Path;
    backup += core::pathFromUtf8(".corrupt-" + std::to_string(seconds.count()));
    auto moved = core::renameToUnusedName(Path, backup);
    if (!moved) {
      return {Defaults(), errorf("设置文件损坏且备份失败: %v; %w", moved.error(), parsed.error())};
    }
    return {Defaults(),
            errorf("设置文件损坏，已备份到 %s: %w", core::utf8FromPath(*moved), parsed.error())};
  }
  Settings s = normalise(*parsed);
  if (auto valid = s.Validate(); !valid) return {Defaults(), valid.error()};
  return {s, std::nullopt};
}

Status Store::Save(const Settings& s) const {
  QUILL_TRY(s.Validate());
  core::AtomicWriteOptions options;
  options.tempPrefix = ".settings-";
  options.tempSuffix = ".tmp";
  options.removeStaleTemps = true;
  options.createParents = true;
  return core::writeFileAtomic(Path, encode(s), options);
}

}  // namespace quill::settings
