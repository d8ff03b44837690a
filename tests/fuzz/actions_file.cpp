// actions.json load -> save -> load through the library service, and the
// file format's own round trip: whatever decodes encodes to a text that
// decodes to the same list and encodes to the same bytes.
#include <fstream>

#include "actions/library_file.h"
#include "actions/service.h"
#include "core/files.h"
#include "fuzz_support.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  if (auto list = actions::decodeActions(in)) {
    std::string once = actions::encodeActions(*list);
    auto back = actions::decodeActions(once);
    fuzz::check(back && *back == *list, "an encoded list decodes to itself");
    fuzz::check(actions::encodeActions(*back) == once, "encoding is stable");
  }

  const std::filesystem::path dir = fuzz::scratch() / "actions";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "actions.json";
  std::ofstream(path, std::ios::binary).write(in.data(), static_cast<std::streamsize>(in.size()));

  actions::Service first(path);
  if (!first.Load()) return 0;
  std::vector<actions::Action> list = first.List();
  fuzz::check(static_cast<bool>(first.Save(list)), "a loaded library saves");
  auto bytes = core::readFile(path);
  fuzz::check(bytes && *bytes == actions::encodeActions(list), "the file is the encoding");
  actions::Service second(path);
  fuzz::check(static_cast<bool>(second.Load()), "a saved library loads");
  fuzz::check(second.List() == list, "a saved library loads back the same");
  return 0;
}
