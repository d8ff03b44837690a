// settings.json load -> save -> load: loading any bytes gives a valid record,
// saving it writes exactly its encoding, and loading that gives the same
// record without an error.
#include <fstream>

#include "core/files.h"
#include "fuzz_support.h"
#include "settings/store.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path dir = fuzz::scratch() / "settings";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  settings::Store store{dir / "settings.json",
                        [] { return std::chrono::system_clock::time_point{}; }};
  std::ofstream(store.Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  settings::LoadResult first = store.Load();
  fuzz::check(static_cast<bool>(first.Record.Validate()), "a loaded record is valid");
  fuzz::check(static_cast<bool>(store.Save(first.Record)), "a loaded record saves");
  auto bytes = core::readFile(store.Path);
  fuzz::check(bytes && *bytes == settings::encode(first.Record), "the file is the encoding");
  settings::LoadResult second = store.Load();
  fuzz::check(!second.Err && second.Record == first.Record, "a saved record loads back");
  return 0;
}
