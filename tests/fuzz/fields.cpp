// Structured field edits: UpdateFields succeeds exactly when every field
// validates and the text parses, and then each field reads back (the last of
// duplicates wins) while the text stays a document that round-trips.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>

#include "config/fields.h"
#include "config/ini.h"
#include "core/strings.h"
#include "fuzz_support.h"

using namespace quill;

namespace {

// The last pair lets a field fail validation by its name as well as by its value.
constexpr std::array<std::pair<const char*, const char*>, 10> kNames = {{
    {"wsl2", "memory"},
    {"wsl2", "swap"},
    {"wsl2", "processors"},
    {"wsl2", "networkingMode"},
    {"boot", "systemd"},
    {"interop", "enabled"},
    {"interop", "appendWindowsPath"},
    {"automount", "enabled"},
    {"user", "default"},
    {"wsl2", "kernelCommandLine"},  // not a structured field: refused
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Zero to three fields, each with a random name from kNames and a value of up to 24 bytes.
  // allValid records whether ValidateField accepted them all, and the remaining bytes become the
  // document text.
  std::vector<config::Field> fields(in.ConsumeIntegralInRange<size_t>(0, 3));
  bool allValid = true;
  for (config::Field& f : fields) {
    auto [section, key] = in.PickValueInArray(kNames);
    f = {section, key, in.ConsumeRandomLengthString(24)};
    allValid = allValid && config::ValidateField(f.Section, f.Key, f.Value);
  }
  std::string text = in.ConsumeRemainingBytesAsString();

  auto out = config::UpdateFields(text, fields);
  // Parsing the original text on its own tells whether a failure can be put down to the text.
  auto parsed = config::Document::Parse(text);
  // With no fields the text must come back unchanged even if it does not parse, so this case
  // returns before the exactness check.
  if (fields.empty()) {
    fuzz::check(out && *out == text, "no fields: the text comes back unchanged");
    return 0;
  }
  fuzz::check(static_cast<bool>(out) == (allValid && parsed.has_value()),
              "UpdateFields fails exactly on an invalid field or an unparsable text");
  if (!out) return 0;
  auto doc = config::Document::Parse(*out);
  fuzz::check(doc && doc->Bytes() == *out, "the new text round-trips");
  // Only the last occurrence of each section and key is checked, since a later write to the same
  // key replaces an earlier one. The value read back must equal the field's value with Unicode
  // space trimmed.
  for (size_t i = 0; i < fields.size(); ++i) {
    bool later = false;
    for (size_t j = i + 1; j < fields.size(); ++j) {
      later = later || (fields[j].Section == fields[i].Section && fields[j].Key == fields[i].Key);
    }
    if (later) continue;
    fuzz::check(doc->Get(fields[i].Section, fields[i].Key) ==
                    std::string(core::trimUnicodeSpace(fields[i].Value)),
                "every field reads back");
  }
  return 0;
}
