/*
 * Creates an empty dynamic VHDX of a given virtual size with a fixed layout. The file identifier
 * sits at 0, the two headers at 64 and 128 KiB, and the region table twice at 192 and 256 KiB.
 * Metadata follows at 2 MiB and the BAT at 3 MiB. Only these structures are written; the gaps and
 * the BAT stay zero, and the file is sized to end with the BAT. Everything goes to a temporary
 * file that is renamed into place only after every step succeeded. crc32c supplies the structures'
 * checksums, and parseDiskSize turns texts such as "256GB" into byte counts.
 */
#include "wslsim/vhdx.h"

#include <array>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"

namespace quill::wslsim {

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

constexpr uint64_t kHeader1 = 64 * KiB;
constexpr uint64_t kHeader2 = 128 * KiB;
constexpr uint64_t kRegionTable1 = 192 * KiB;
constexpr uint64_t kRegionTable2 = 256 * KiB;
// The log region is reserved here but never written.
constexpr uint64_t kLogOffset = 1 * MiB;
constexpr uint64_t kLogLength = 1 * MiB;
constexpr uint64_t kMetadataOffset = 2 * MiB;
constexpr uint64_t kMetadataLength = 1 * MiB;
constexpr uint64_t kBatOffset = 3 * MiB;

constexpr uint32_t kBlockSize = 32 * MiB;
constexpr uint32_t kLogicalSector = 512;
constexpr uint32_t kPhysicalSector = 4096;

// Metadata entry flags.
constexpr uint32_t kIsVirtualDisk = 1u << 1;
constexpr uint32_t kIsRequired = 1u << 2;

using Guid = std::array<uint8_t, 16>;

// Stores a GUID written "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in its on-disk
// form: the first three groups little-endian, the rest as written.
constexpr Guid guid(const char (&s)[37]) {
  // The | 0x20 maps upper-case hex letters to lower case, so either case reads.
  auto hex = [](char c) -> uint8_t {
    return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  auto byteAt = [&](int pos) -> uint8_t {
    return static_cast<uint8_t>(hex(s[pos]) << 4 | hex(s[pos + 1]));
  };
  Guid g{};
  // Text positions of each stored byte.
  constexpr int pos[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 16; ++i) g[static_cast<size_t>(i)] = byteAt(pos[i]);
  return g;
}

constexpr Guid kBatRegion = guid("2DC27766-F623-4200-9D64-115E9BFD4A08");
constexpr Guid kMetadataRegion = guid("8B7CA206-4790-4B9A-B8FE-575F050F886E");
constexpr Guid kFileParameters = guid("CAA16737-FA36-4D43-B3B6-33F0AA44E76B");
constexpr Guid kVirtualDiskSize = guid("2FA54224-CD1B-4876-B211-5DBED83BF4B8");
constexpr Guid kVirtualDiskId = guid("BECA12AB-B2E6-4523-93EF-C309E000C746");
constexpr Guid kLogicalSectorSize = guid("8141BF1D-A96F-4709-BA47-F233A8FAAB5F");
constexpr Guid kPhysicalSectorSize = guid("CDA348C7-445D-4471-9CC9-E9885251C556");

class Buffer {
 public:
  explicit Buffer(size_t size) : bytes_(size, 0) {}
  void put(size_t at, const void* p, size_t n) { std::memcpy(bytes_.data() + at, p, n); }
  void u16(size_t at, uint16_t v) { le(at, v, 2); }
  void u32(size_t at, uint32_t v) { le(at, v, 4); }
  void u64(size_t at, uint64_t v) { le(at, v, 8); }
  void guid(size_t at, const Guid& g) { put(at, g.data(), g.size()); }
  void text(size_t at, std::string_view s) { put(at, s.data(), s.size()); }
  // Fills the checksum field at `at` with the CRC-32C of the whole buffer.
  void seal(size_t at) {
    u32(at, 0);
    u32(at, crc32c(bytes_.data(), bytes_.size()));
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // Little-endian: the low byte goes first.
  void le(size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
      bytes_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> bytes_;
};

Guid randomGuid() {
  Guid g{};
  std::random_device random;
  for (auto& b : g) b = static_cast<uint8_t>(random());
  // Sets the version-4 and variant bits. Stored byte 7 is the high byte of the third group in the
  // text form, so the text reads "4xxx" there.
  g[7] = static_cast<uint8_t>((g[7] & 0x0f) | 0x40);
  g[8] = static_cast<uint8_t>((g[8] & 0x3f) | 0x80);
  return g;
}

uint64_t roundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// BAT entries of a disk without a parent: one per data block plus one
// sector-bitmap entry interleaved after every chunk of data blocks.
uint64_t batBytes(uint64_t virtualBytes) {
  // 2^23 sectors of 512 bytes over 32 MiB blocks give 128 data blocks per sector-bitmap entry.
  const uint64_t chunkRatio = (uint64_t{1} << 23) * kLogicalSector / kBlockSize;
  uint64_t dataBlocks = (virtualBytes + kBlockSize - 1) / kBlockSize;
  // Example: 1 TiB is 32768 data blocks, plus 32767 / 128 = 255 bitmap entries. The total of 33023
  // * 8 bytes is rounded up to 1 MiB. virtualBytes > 0, checked by writeVhdx, keeps dataBlocks - 1
  // from wrapping.
  uint64_t entries = dataBlocks + (dataBlocks - 1) / chunkRatio;
  return roundUp(entries * 8, MiB);
}

// The two headers differ only in their sequence number. The CRC at offset 4 covers the whole 4
// KiB.
Buffer header(uint64_t sequence, const Guid& fileWrite, const Guid& dataWrite) {
  Buffer h(4 * KiB);
  h.text(0, "head");
  h.u64(8, sequence);
  h.guid(16, fileWrite);
  h.guid(32, dataWrite);
  // LogGuid stays zero: there is no log to replay.
  h.u16(64, 0);  // log version
  h.u16(66, 1);  // format version
  h.u32(68, static_cast<uint32_t>(kLogLength));
  h.u64(72, kLogOffset);
  h.seal(4);
  return h;
}

// Two entries, for the BAT and the metadata, each flagged required. The same table is written at
// both table offsets.
Buffer regionTable(uint64_t batLength) {
  Buffer r(64 * KiB);
  r.text(0, "regi");
  r.u32(8, 2);  // entry count
  r.guid(16, kBatRegion);
  r.u64(32, kBatOffset);
  r.u32(40, static_cast<uint32_t>(batLength));
  r.u32(44, 1);  // required
  r.guid(48, kMetadataRegion);
  r.u64(64, kMetadataOffset);
  r.u32(72, static_cast<uint32_t>(kMetadataLength));
  r.u32(76, 1);
  r.seal(4);
  return r;
}

// The table lists five items with 32-byte entries from offset 32. The items are packed from 64 KiB
// on, at region offsets 0, 8, 16, 32 and 36, matching the writes below.
Buffer metadata(uint64_t virtualBytes) {
  // Only the table and the items are written; the rest of the region is a hole.
  Buffer m(64 * KiB + 64);
  m.text(0, "metadata");
  struct Item {
    const Guid& id;
    uint32_t length;
    uint32_t flags;
  };
  const Item items[] = {
      {kFileParameters, 8, kIsRequired},
      {kVirtualDiskSize, 8, kIsVirtualDisk | kIsRequired},
      {kVirtualDiskId, 16, kIsVirtualDisk | kIsRequired},
      {kLogicalSectorSize, 4, kIsVirtualDisk | kIsRequired},
      {kPhysicalSectorSize, 4, kIsVirtualDisk | kIsRequired},
  };
  m.u16(10, static_cast<uint16_t>(std::size(items)));
  uint32_t itemOffset = 64 * KiB;
  size_t entry = 32;
  for (const Item& it : items) {
    m.guid(entry, it.id);
    m.u32(entry + 16, itemOffset);
    m.u32(entry + 20, it.length);
    m.u32(entry + 24, it.flags);
    entry += 32;
    itemOffset += it.length;
  }
  size_t at = 64 * KiB;
  m.u32(at, kBlockSize);  // file parameters: block size, no flags
  m.u32(at + 4, 0);
  m.u64(at + 8, virtualBytes);
  m.guid(at + 16, randomGuid());
  m.u32(at + 32, kLogicalSector);
  m.u32(at + 36, kPhysicalSector);
  return m;
}

// Writes each block at its offset; what lies between stays a hole.
Status writeBlocks(const std::filesystem::path& file,
                   const std::vector<std::pair<const Buffer*, uint64_t>>& blocks) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const auto& [b, offset] : blocks) {
    if (!out) break;
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(reinterpret_cast<const char*>(b->bytes().data()),
              static_cast<std::streamsize>(b->bytes().size()));
  }
  out.close();
  if (!out) return fail("write " + core::utf8FromPath(file) + " failed", ErrorKind::Io);
  return ok();
}

}  // namespace

// Reflected CRC-32C: the table is built once on first use, and the register starts and ends XORed
// with all ones.
uint32_t crc32c(const void* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

Status writeVhdx(const std::filesystem::path& file, uint64_t virtualBytes) {
  // A 1 TiB request passes here; "1B" from parseDiskSize is refused here, not there.
  if (virtualBytes == 0 || virtualBytes % kLogicalSector != 0 || virtualBytes > MaxDiskBytes) {
    return fail("virtual disk size must be a positive multiple of 512 bytes up to 64 TiB",
                ErrorKind::InvalidArgument);
  }
  std::filesystem::path temp = file;
  temp += ".tmp-" + std::to_string(std::random_device()());

  auto identifier = Buffer(64 * KiB);
  identifier.text(0, "vhdxfile");
  // The UTF-16 creator text is copied in the host's byte order.
  std::u16string creator = u"Quill WSL simulator";
  identifier.put(8, creator.data(), creator.size() * 2);

  Guid fileWrite = randomGuid();
  Guid dataWrite = randomGuid();
  // Computed once so the region table and the final file size agree.
  uint64_t batLength = batBytes(virtualBytes);
  Buffer regions = regionTable(batLength);
  Buffer header1 = header(1, fileWrite, dataWrite);
  Buffer header2 = header(2, fileWrite, dataWrite);
  Buffer meta = metadata(virtualBytes);

  Status st = writeBlocks(temp, {{&identifier, 0},
                                 {&header1, kHeader1},
                                 {&header2, kHeader2},
                                 {&regions, kRegionTable1},
                                 {&regions, kRegionTable2},
                                 {&meta, kMetadataOffset}});
  std::error_code ec;
  if (st) {
    // Extends the file to the end of the BAT, whose entries stay zero: 1 TiB gives a 4 MiB file.
    std::filesystem::resize_file(temp, kBatOffset + batLength, ec);
    if (ec) st = fail(systemError("truncate " + core::utf8FromPath(temp), ec));
  }
  // The rename runs only after every step succeeded. On any failure the temporary file is removed
  // and an error from the removal is ignored.
  if (st) st = core::renameFile(temp, file);
  if (!st) std::filesystem::remove(temp, ec);
  return st;
}

Result<uint64_t> parseDiskSize(std::string_view text) {
  // The digits must directly precede a unit. "256GB" and "256 g" read, "256" with no unit does
  // not, and " 1 GB" fails on its inner space.
  std::string s = core::toUpperAscii(core::trimSpace(text));
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  std::string_view unit = std::string_view(s).substr(digits);
  uint64_t shift = 0;
  if (unit == "B")
    shift = 0;
  else if (unit == "K" || unit == "KB")
    shift = 10;
  else if (unit == "M" || unit == "MB")
    shift = 20;
  else if (unit == "G" || unit == "GB")
    shift = 30;
  else if (unit == "T" || unit == "TB")
    shift = 40;
  else
    digits = 0;
  // A leading zero is refused, and at most 19 digits keep stoull below 2^64.
  if (digits == 0 || digits > 19 || s[0] == '0') {
    return fail("invalid size: " + std::string(text), ErrorKind::InvalidArgument);
  }
  uint64_t n = std::stoull(s.substr(0, digits));
  // Comparing with the maximum shifted down keeps n << shift within it: "256GB" gives 256 << 30 =
  // 274877906944.
  if (n > (MaxDiskBytes >> shift)) {
    return fail("size too large: " + std::string(text), ErrorKind::InvalidArgument);
  }
  return n << shift;
}

}  // namespace quill::wslsim
