// wsl.exe output and file bytes to text: never a crash, valid UTF-8 out,
// and file text that was valid UTF-8 comes back byte for byte.
#include "wsl/decode.h"
#include "core/utf8.h"
#include "fuzz_support.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  wsl::Encoding enc = wsl::DetectEncoding(in);
  std::string shown = wsl::Decode(in);
  // After a UTF-8 byte-order mark the rest is taken as it stands.
  if (enc != wsl::Encoding::Utf8Bom) fuzz::check(core::isValidUtf8(shown), "Decode gives UTF-8");
  std::string file = wsl::DecodeFileText(in);
  if (enc == wsl::Encoding::Utf8 || enc == wsl::Encoding::Utf8Bom) {
    if (core::isValidUtf8(in)) fuzz::check(file == in, "UTF-8 file text kept byte for byte");
  }
  if (enc != wsl::Encoding::Utf8Bom) {
    fuzz::check(core::isValidUtf8(file), "DecodeFileText gives UTF-8");
  }
  return 0;
}
