// The three wsl.exe listings over decoded text. The input up to its first
// three line feeds (when it has them) is the quiet listing whose names split
// the verbose rows, as the client does it.
#include "fuzz_support.h"
#include "wsl/decode.h"
#include "wsl/parse.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  std::string_view quiet;
  if (size_t cut = in.find("\n\n\n"); cut != std::string_view::npos) {
    quiet = in.substr(0, cut);
    in.remove_prefix(cut + 3);
  }
  std::vector<std::string> names = wsl::Names(wsl::Decode(quiet));
  for (const std::string& n : names) fuzz::check(!n.empty(), "no empty name");
  std::string text = wsl::Decode(in);
  for (const wsl::Distro& d : wsl::ParseVerbose(text, names)) {
    fuzz::check(!d.Name.empty(), "verbose rows have a name");
    fuzz::check(d.Version == 1 || d.Version == 2, "verbose rows have version 1 or 2");
  }
  (void)wsl::ParseVerbose(text);
  (void)wsl::Names(text);
  (void)wsl::ParseOnline(text);
  return 0;
}
