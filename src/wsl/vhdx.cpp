/*
 * Reads a VHDX file's virtual size through a chain of bounded reads. VHDXCapacity checks the file
 * identifier, tries each region table offset in turn, looks up the metadata region by its GUID
 * text and passes it to readVHDXVirtualSize, which scans the metadata entries for the virtual-size
 * item. Every read goes through readAt, which seeks, reads a fixed count on the shared stream and
 * resets the stream's state, so the calls can follow one another on one ifstream in any order.
 * Integers are decoded little-endian by le, and GUIDs are compared as the text guidString
 * produces.
 */
#include "wsl/vhdx.h"

#include <array>
#include <limits>
#include <vector>

namespace quill::wsl {
namespace {

// Reads exactly n bytes at `offset`; false on any short or failed read.
bool readAt(std::ifstream& file, uint64_t offset, char* out, size_t n) {
  // Offsets beyond the range of streamoff are refused before the cast could turn them negative.
  if (offset > static_cast<uint64_t>(std::numeric_limits<std::streamoff>::max())) return false;
  // A previous short read leaves eof or fail set, which would make seekg fail. Clearing first lets
  // each read stand alone.
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  if (!file) return false;
  file.read(out, static_cast<std::streamsize>(n));
  // gcount is checked as well, because a read that hits end of file returns fewer bytes.
  bool complete = file && static_cast<size_t>(file.gcount()) == n;
  // The stream is cleared again so that a failed read here does not break the next caller's seek.
  file.clear();
  return complete;
}

uint64_t le(const char* p, size_t n) {
  uint64_t v = 0;
  // The loop walks from the last byte to the first, so p[0] ends up lowest. Example: bytes 01 02
  // give 0x0201.
  for (size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

}  // namespace

std::string guidString(std::string_view b) {
  if (b.size() < 16) return {};
  // Each entry indexes a stored byte, and -1 inserts a dash. Sixteen bytes give 32 hex digits and
  // four dashes, which is the 36 characters reserved.
  static constexpr int order[] = {3,  2, 1, 0,  -1, 5,  4,  -1, 7,  6,
                                  -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (int i : order) {
    if (i < 0) {
      out += '-';
      continue;
    }
    auto byte = static_cast<unsigned char>(b[static_cast<size_t>(i)]);
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
  }
  return out;
}

std::optional<std::map<std::string, vhdxRegion>> readVHDXRegionTable(std::ifstream& file,
                                                                     uint64_t offset) {
  std::array<char, 16> header;
  if (!readAt(file, offset, header.data(), header.size())) return std::nullopt;
  if (std::string_view(header.data(), 4) != "regi") return std::nullopt;
  // The count is the 4 bytes at offset 8 of the 16-byte header. Zero, or anything above the cap,
  // is refused before count x 32 bytes are allocated, so a table read is at most 64 KiB.
  auto count = static_cast<uint32_t>(le(header.data() + 8, 4));
  if (count < 1 || count > maxVHDXRegionEntries) return std::nullopt;

  std::vector<char> entries(count * vhdxRegionEntrySize);
  if (!readAt(file, offset + header.size(), entries.data(), entries.size())) return std::nullopt;
  std::map<std::string, vhdxRegion> regions;
  for (uint32_t i = 0; i < count; ++i) {
    const char* e = entries.data() + i * vhdxRegionEntrySize;
    vhdxRegion r;
    // Each 32-byte entry holds its GUID in bytes 0 to 15, the offset as 8 bytes at byte 16, and
    // the length as 4 bytes at byte 24.
    r.offset = static_cast<int64_t>(le(e + 16, 8));
    r.length = static_cast<int64_t>(le(e + 24, 4));
    regions[guidString(std::string_view(e, 16))] = r;
  }
  if (regions.empty()) return std::nullopt;
  return regions;
}

std::optional<int64_t> readVHDXVirtualSize(std::ifstream& file, const vhdxRegion& region) {
  // A negative offset, or a region smaller than the 32-byte metadata header, cannot hold the
  // table.
  if (region.offset < 0 || region.length < static_cast<int64_t>(vhdxMetadataHeader)) {
    return std::nullopt;
  }
  const auto base = static_cast<uint64_t>(region.offset);
  std::array<char, vhdxMetadataHeader> header;
  if (!readAt(file, base, header.data(), header.size())) return std::nullopt;
  if (std::string_view(header.data(), 8) != "metadata") return std::nullopt;
  // The entry count is the 2 bytes at offset 10 of the header, and the entries start right after
  // the 32-byte header.
  auto count = static_cast<uint32_t>(le(header.data() + 10, 2));
  if (count < 1 || count > maxVHDXMetadataEntries) return std::nullopt;

  std::vector<char> entries(count * vhdxMetadataEntrySize);
  if (!readAt(file, base + header.size(), entries.data(), entries.size())) return std::nullopt;
  for (uint32_t i = 0; i < count; ++i) {
    const char* e = entries.data() + i * vhdxMetadataEntrySize;
    // Only the first entry with the virtual-size GUID decides. If its item is out of range or
    // unreadable, the function returns nothing without trying later entries.
    if (guidString(std::string_view(e, 16)) != vhdxVirtualSizeGUID) continue;
    // The item offset is relative to the region start, so the 8-byte value must end within
    // region.length.
    uint64_t itemOffset = le(e + 16, 4);
    uint64_t itemLength = le(e + 20, 4);
    if (itemLength < 8 || itemOffset + 8 > static_cast<uint64_t>(region.length)) {
      return std::nullopt;
    }
    std::array<char, 8> value;
    if (!readAt(file, base + itemOffset, value.data(), value.size())) return std::nullopt;
    uint64_t size = le(value.data(), 8);
    // Zero, and anything above 2^50 bytes, is refused, which also keeps the cast to int64_t in
    // range.
    if (size < 1 || size > static_cast<uint64_t>(maxVHDXCapacity)) return std::nullopt;
    return static_cast<int64_t>(size);
  }
  return std::nullopt;
}

std::optional<int64_t> VHDXCapacity(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::array<char, 8> ident;
  if (!readAt(file, 0, ident.data(), ident.size())) return std::nullopt;
  if (std::string_view(ident.data(), ident.size()) != "vhdxfile") return std::nullopt;
  // The second table offset is tried when the first table is unreadable, lacks the metadata region
  // or yields no size.
  for (uint64_t offset : vhdxRegionTableOffsets) {
    auto regions = readVHDXRegionTable(file, offset);
    if (!regions) continue;
    auto meta = regions->find(std::string(vhdxMetadataRegionGUID));
    if (meta == regions->end()) continue;
    if (auto size = readVHDXVirtualSize(file, meta->second)) return size;
  }
  return std::nullopt;
}

}  // namespace quill::wsl
