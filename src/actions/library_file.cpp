/*
 * Converts action lists to and from the JSON text of action files, and reads such files under size
 * limits. decodeActions parses with nlohmann's ordered_json, and readAction applies each object's
 * keys in document order through readText, readBool and readNames. Those helpers treat null as
 * "keep the default" and report type mismatches with a target description. encodeActions builds
 * the text by hand with quoteJSON, which fixes the layout and key order. readLimited applies
 * checkSize both to the status query and to the opened file.
 */
#include "actions/library_file.h"

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/format.h"
#include "core/json_decode.h"
#include "core/json_quote.h"
#include "core/strings.h"

namespace quill::actions {

namespace {

using Json = nlohmann::ordered_json;
using core::quoteJSON;

// The error names the JSON type found and the expected target. A number under "id" is reported
// against "Action.id of type string".
Error mismatch(const Json& value, std::string_view target) {
  return core::jsonTypeMismatch(core::jsonTypeName(value), target);
}

Status readText(const Json& v, std::string_view key, std::string& out) {
  // Null leaves the field as the Action was constructed: an empty string here, false in readBool.
  if (v.is_null()) return ok();
  if (!v.is_string()) return fail(mismatch(v, format("Action.%s of type string", key)));
  out = v.get<std::string>();
  return ok();
}

Status readBool(const Json& v, std::string_view key, bool& out) {
  if (v.is_null()) return ok();
  if (!v.is_boolean()) return fail(mismatch(v, format("Action.%s of type bool", key)));
  out = v.get<bool>();
  return ok();
}

Status readNames(const Json& v, std::vector<std::string>& out) {
  // Clearing first means a later "distros" key replaces an earlier one instead of appending to it.
  // Null items become empty names: ["a", null] gives {"a", ""}.
  out.clear();
  if (v.is_null()) return ok();
  if (!v.is_array()) return fail(mismatch(v, "Action.distros of type []string"));
  for (const auto& item : v) {
    std::string name;
    if (!item.is_null() && !item.is_string()) {
      return fail(mismatch(item, "Action.distros of type string"));
    }
    if (item.is_string()) name = item.get<std::string>();
    out.push_back(std::move(name));
  }
  return ok();
}

Result<Action> readAction(const Json& v) {
  Action a;
  // A null array element becomes a default Action with a blank id, which only ValidateAll will
  // refuse.
  if (v.is_null()) return a;
  if (!v.is_object()) return fail(mismatch(v, "Action"));
  // Keys apply in document order, so of two spellings of one key the later wins.
  for (const auto& [key, item] : v.items()) {
    // "ID", "Id" and "id" all select the id field. Keys matching none of the names fall through
    // every branch and are ignored.
    auto is = [&key](std::string_view name) { return core::equalFoldAscii(key, name); };
    if (is("id")) {
      QUILL_TRY(readText(item, "id", a.ID));
    } else if (is("name")) {
      QUILL_TRY(readText(item, "name", a.Name));
    } else if (is("command")) {
      QUILL_TRY(readText(item, "command", a.Command));
    } else if (is("scope")) {
      QUILL_TRY(readText(item, "scope", a.Scope));
    } else if (is("distros")) {
      QUILL_TRY(readNames(item, a.Distros));
    } else if (is("pattern")) {
      QUILL_TRY(readText(item, "pattern", a.Pattern));
    } else if (is("runInTerminal")) {
      QUILL_TRY(readBool(item, "runInTerminal", a.RunInTerminal));
    } else if (is("confirm")) {
      QUILL_TRY(readBool(item, "confirm", a.Confirm));
    } else if (is("requiresStopped")) {
      QUILL_TRY(readBool(item, "requiresStopped", a.RequiresStopped));
    } else if (is("requiresSudo")) {
      QUILL_TRY(readBool(item, "requiresSudo", a.RequiresSudo));
    }
  }
  return a;
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// Appends one object with no trailing comma or newline; encodeActions adds the separator.
// requiresSudo is always written last without a comma, so leaving out the optional fields never
// leaves a dangling comma.
void encodeAction(const Action& a, std::string& out) {
  out += "  {\n";
  out += "    \"id\": " + quoteJSON(a.ID) + ",\n";
  out += "    \"name\": " + quoteJSON(a.Name) + ",\n";
  out += "    \"command\": " + quoteJSON(a.Command) + ",\n";
  out += "    \"scope\": " + quoteJSON(a.Scope) + ",\n";
  // An empty Distros list is omitted, and decoding a missing key leaves the list empty, so the
  // field survives a round trip unchanged.
  if (!a.Distros.empty()) {
    out += "    \"distros\": [\n";
    for (size_t i = 0; i < a.Distros.size(); ++i) {
      out += "      " + quoteJSON(a.Distros[i]) + (i + 1 < a.Distros.size() ? ",\n" : "\n");
    }
    out += "    ],\n";
  }
  if (!a.Pattern.empty()) out += "    \"pattern\": " + quoteJSON(a.Pattern) + ",\n";
  out += std::string("    \"runInTerminal\": ") + boolText(a.RunInTerminal) + ",\n";
  out += std::string("    \"confirm\": ") + boolText(a.Confirm) + ",\n";
  out += std::string("    \"requiresStopped\": ") + boolText(a.RequiresStopped) + ",\n";
  out += std::string("    \"requiresSudo\": ") + boolText(a.RequiresSudo) + "\n";
  out += "  }";
}

// Used twice: on the stat result before opening, and by readFile on the opened file.
Status checkSize(const core::FileInfo& info) {
  if (!info.regular) return fail("必须是普通文件", ErrorKind::InvalidArgument);
  if (info.size == 0) return fail("文件为空", ErrorKind::InvalidArgument);
  // Exactly 1,048,576 bytes is allowed; 1,048,577 is refused.
  if (info.size > MaxFileBytes) {
    return fail("文件超过 1 MiB", ErrorKind::InvalidArgument);
  }
  return ok();
}

}  // namespace

std::string encodeActions(const std::vector<Action>& list) {
  if (list.empty()) return "[]\n";
  std::string out = "[\n";
  for (size_t i = 0; i < list.size(); ++i) {
    encodeAction(list[i], out);
    // A comma follows every element except the last.
    out += i + 1 < list.size() ? ",\n" : "\n";
  }
  out += "]\n";
  return out;
}

Result<std::vector<Action>> decodeActions(std::string_view text) {
  QUILL_ASSIGN_OR_RETURN(Json doc, core::parseJson(text));
  std::vector<Action> list;
  // A document holding only null is an empty library.
  if (doc.is_null()) return list;
  if (!doc.is_array()) return fail(mismatch(doc, "[]Action"));
  list.reserve(doc.size());
  for (const auto& item : doc) {
    // The first element that fails to decode aborts the whole decode; earlier elements are
    // discarded.
    QUILL_ASSIGN_OR_RETURN(Action a, readAction(item));
    list.push_back(std::move(a));
  }
  return list;
}

// An error from statFile is returned as it comes. The limit passed to readFile also bounds how
// much is read if the file grows.
Result<std::string> readLimited(const std::filesystem::path& path) {
  QUILL_ASSIGN_OR_RETURN(core::FileInfo info, core::statFile(path));
  QUILL_TRY(checkSize(info));
  // Checked again on the open file: it may have been swapped (for a FIFO,
  // say) after the first look, and it may still grow while it is read.
  return core::readFile(
      path, {.limit = MaxFileBytes, .tooLarge = "文件超过 1 MiB", .checkOpened = checkSize});
}

}  // namespace quill::actions
