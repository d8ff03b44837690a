// Builds small VHDX files for tests: the file type identifier, both region
// tables, a metadata table and the Virtual Disk Size item, at offsets a test
// can then corrupt byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace quill::wsl::testing {

struct VhdxImage {
  static constexpr uint64_t kRegionTable1 = 196608;
  static constexpr uint64_t kRegionTable2 = 262144;
  static constexpr uint64_t kMetadata = 1 << 20;
  static constexpr uint32_t kMetadataLength = 1 << 20;
  static constexpr uint32_t kSizeItemOffset = 65536;

  std::string bytes;

  explicit VhdxImage(uint64_t capacity) {
    bytes.assign(kMetadata + kSizeItemOffset + 8, '\0');
    put(0, "vhdxfile");
    for (uint64_t table : {kRegionTable1, kRegionTable2}) {
      put(table, "regi");
      putLE(table + 8, 2, 4);
      // A BAT region first, so the metadata entry is not simply the first.
      put(table + 16,
          std::string("\x66\x77\xC2\x2D\x23\xF6\x00\x42\x9D\x64\x11\x5E\x9B\xFD\x4A\x08", 16));
      putLE(table + 16 + 16, 2 << 20, 8);
      putLE(table + 16 + 24, 1 << 20, 4);
      put(table + 48,
          std::string("\x06\xA2\x7C\x8B\x90\x47\x9A\x4B\xB8\xFE\x57\x5F\x05\x0F\x88\x6E", 16));
      putLE(table + 48 + 16, kMetadata, 8);
      putLE(table + 48 + 24, kMetadataLength, 4);
    }
    put(kMetadata, "metadata");
    putLE(kMetadata + 10, 2, 2);
    // File Parameters item, then Virtual Disk Size.
    put(kMetadata + 32,
        std::string("\x37\x67\xA1\xCA\x36\xFA\x43\x4D\xB3\xB6\x33\xF0\xAA\x44\xE7\x6B", 16));
    putLE(kMetadata + 32 + 16, kSizeItemOffset - 8, 4);
    putLE(kMetadata + 32 + 20, 8, 4);
    put(kMetadata + 64,
        std::string("\x24\x42\xA5\x2F\x1B\xCD\x76\x48\xB2\x11\x5D\xBE\xD8\x3B\xF4\xB8", 16));
    putLE(kMetadata + 64 + 16, kSizeItemOffset, 4);
    putLE(kMetadata + 64 + 20, 8, 4);
    putLE(kMetadata + kSizeItemOffset, capacity, 8);
  }

  void put(uint64_t at, const std::string& s) { bytes.replace(at, s.size(), s); }
  void putLE(uint64_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  void write(const std::filesystem::path& p) const {
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

}  // namespace quill::wsl::testing
