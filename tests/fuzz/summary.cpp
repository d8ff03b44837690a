// The system summary's KEY=value lines: any bytes give a record marked live.
#include "fuzz_support.h"
#include "wsl/details.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wsl::FastfetchInfo info = wsl::ParseFastfetch(fuzz::text(data, size));
  fuzz::check(info.Live, "a parsed summary is live");
  return 0;
}
