// The VHDX reader over files built from the input: its pieces land where a
// VHDX keeps the file type identifier, both region tables, the usual
// metadata region and its Virtual Disk Size item, so mutations reach every
// step of the walk without megabyte inputs. The file is sparse.
#include <array>
#include <fstream>

#include "fuzz_support.h"
#include "wsl/vhdx.h"

using namespace quill;

namespace {

struct Window {
  uint64_t offset;
  size_t size;
};

constexpr std::array<Window, 5> kWindows = {{
    {0, 16},
    {196608, 128},
    {262144, 128},
    {1 << 20, 256},
    {(1 << 20) + 65536, 16},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in = fuzz::text(data, size);
  const std::filesystem::path path = fuzz::scratch() / "disk.vhdx";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Window& w : kWindows) {
      if (in.empty()) break;
      std::string_view piece = in.substr(0, w.size);
      in.remove_prefix(piece.size());
      out.seekp(static_cast<std::streamoff>(w.offset));
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    // Whatever is left extends the file past the last window.
    out.write(in.data(), static_cast<std::streamsize>(in.size()));
  }
  if (auto capacity = wsl::VHDXCapacity(path)) {
    fuzz::check(*capacity >= 0 && *capacity <= wsl::maxVHDXCapacity, "capacity within limits");
  }
  return 0;
}
