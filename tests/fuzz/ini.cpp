// The INI document: parsing and writing back gives the input's bytes, and a
// value Set accepts reads back with Get, survives a parse of the new bytes,
// and setting it again changes nothing (the line does not grow).
#include <fuzzer/FuzzedDataProvider.h>

#include "config/ini.h"
#include "core/strings.h"
#include "fuzz_support.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string section = in.ConsumeRandomLengthString(16);
  std::string key = in.ConsumeRandomLengthString(16);
  std::string value = in.ConsumeRandomLengthString(32);
  std::string bytes = in.ConsumeRemainingBytesAsString();

  auto doc = config::Document::Parse(bytes);
  if (!doc) return 0;
  fuzz::check(doc->Bytes() == bytes, "Bytes(Parse(x)) == x");
  for (size_t n : doc->NotUnderstoodLines()) (void)doc->LineText(n);
  (void)doc->Get(section, key);

  if (!doc->Set(section, key, value)) {
    fuzz::check(doc->Bytes() == bytes, "a refused Set changes nothing");
    return 0;
  }
  const std::string want(core::trimUnicodeSpace(value));
  fuzz::check(doc->Get(section, key) == want, "Get reads back what Set accepted");
  const std::string once = doc->Bytes();
  auto again = config::Document::Parse(once);
  fuzz::check(again && again->Bytes() == once, "the new bytes round-trip");
  fuzz::check(again->Get(section, key) == want, "the new bytes read back the value");
  fuzz::check(static_cast<bool>(again->Set(section, key, value)), "the same Set is accepted again");
  fuzz::check(again->Bytes() == once, "setting the same value again changes nothing");
  return 0;
}
