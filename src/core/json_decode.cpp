/*
 * Turns nlohmann JSON values and parse failures into InvalidArgument errors with Go-like texts.
 */
#include "core/json_decode.h"

#include "core/format.h"

namespace quill::core {

using Json = nlohmann::ordered_json;

std::string_view jsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::null: return "null";
    // Anything not listed, including all three numeric value types, is named number.
    default: return "number";
  }
}

Error jsonTypeMismatch(std::string_view found, std::string_view target) {
  return Error(format("json: cannot unmarshal %s into %s", found, target),
               ErrorKind::InvalidArgument);
}

Result<Json> parseJson(std::string_view text) {
  try {
    // Parse errors come back as Result failures instead of propagating as exceptions.
    return Json::parse(text);
  } catch (const Json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view what = e.what();
    // Only the text after the first "] " is kept; a message without that tag passes unchanged.
    if (auto tag = what.find("] "); tag != std::string_view::npos) what.remove_prefix(tag + 2);
    return fail(std::string(what), ErrorKind::InvalidArgument);
  }
}

}  // namespace quill::core
