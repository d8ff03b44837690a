// Reads the virtual capacity of a VHDX disk from its headers (file type
// identifier, region table, metadata region, Virtual Disk Size item), as laid
// out by the published VHDX format. Read only; checksums are not verified.
//
// Nothing read from the file is trusted beyond fixed limits: entry counts are
// capped at 2048, tables are read as count x 32 bytes at a time, capacities
// above 1 PiB are refused. Any file that does not fit, including a legacy .vhd,
// a truncated or a corrupted one, gives "no capacity" and no message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quill::wsl {

inline constexpr uint64_t vhdxRegionTableOffsets[] = {196608, 262144};
inline constexpr uint64_t vhdxRegionEntrySize = 32;
inline constexpr uint32_t maxVHDXRegionEntries = 2048;
inline constexpr std::string_view vhdxMetadataRegionGUID = "8B7CA206-4790-4B9A-B8FE-575F050F886E";
inline constexpr uint64_t vhdxMetadataHeader = 32;
inline constexpr uint64_t vhdxMetadataEntrySize = 32;
inline constexpr uint32_t maxVHDXMetadataEntries = 2048;
inline constexpr std::string_view vhdxVirtualSizeGUID = "2FA54224-CD1B-4876-B211-5DBED83BF4B8";
inline constexpr int64_t maxVHDXCapacity = int64_t{1} << 50;

struct vhdxRegion {
  int64_t offset = 0;
  int64_t length = 0;
};

// The virtual size in bytes, or nothing.
std::optional<int64_t> VHDXCapacity(const std::filesystem::path& path);

// Region table at `offset`: GUID text -> region (a repeated GUID keeps the last).
std::optional<std::map<std::string, vhdxRegion>> readVHDXRegionTable(std::ifstream& file,
                                                                     uint64_t offset);
std::optional<int64_t> readVHDXVirtualSize(std::ifstream& file, const vhdxRegion& region);

// Upper-case mixed-endian GUID text of 16 stored bytes; "" for fewer bytes.
std::string guidString(std::string_view bytes);

}  // namespace quill::wsl
