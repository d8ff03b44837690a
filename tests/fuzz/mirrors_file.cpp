// mirrors.json load -> save -> load: a file that loads without an error saves,
// and the saved file loads back the same configuration without an error; a
// file that does not load falls back to the built-in configuration.
#include <fstream>

#include "core/files.h"
#include "fuzz_support.h"
#include "mirror/config.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  const std::filesystem::path dir = fuzz::scratch() / "mirrors";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "mirrors.json";
  std::ofstream(path, std::ios::binary).write(in.data(), static_cast<std::streamsize>(in.size()));

  auto [config, status] = mirror::Load(path);
  if (!status) {
    fuzz::check(config == mirror::BuiltinConfig(), "an unusable file gives the built-in one");
    auto bytes = core::readFile(path);
    fuzz::check(bytes && *bytes == in, "loading never changes the file");
    return 0;
  }
  fuzz::check(static_cast<bool>(mirror::Save(path, config)), "a loaded configuration saves");
  auto [again, againStatus] = mirror::Load(path);
  fuzz::check(static_cast<bool>(againStatus), "a saved configuration loads");
  fuzz::check(again == config, "a saved configuration loads back the same");
  fuzz::check(again.JSON() == config.JSON(), "its JSON is stable");
  return 0;
}
