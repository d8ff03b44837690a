/*
 * Reads the simulator's outputs for its tests without using the simulator's code: UTF-16LE and
 * line splitting for captured text, a VHDX walk that checks every checksum on the way to the
 * virtual size, and the registrations from the simulator's file or, on Windows, its registry key.
 * The VHDX walk goes identifier, both headers, both region tables, metadata table and size item,
 * using readAt for positioned reads, le for little-endian fields and checksumOk for each block.
 * Any mismatch yields nullopt rather than a partial answer.
 */
#include "sim_test_util.h"

#ifdef _WIN32
#include <windows.h>

#include "core/windows/win32.h"
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/utf8.h"
#include "support/wslsim_fixture.h"

namespace quill::test {

namespace {

// Bit by bit, deliberately unlike the simulator's table-driven version.
uint32_t crc32cBitwise(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant is
    // XORed in only then, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0x82F63B78u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Unsigned little-endian value of the n bytes starting at at, built from the highest byte down:
// bytes 01 02 with n = 2 give 0x0201.
uint64_t le(const std::string& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The block arrives by copy, so zeroing its 4-byte checksum field leaves the caller's data intact.
// The checksum is computed over the whole block with that field as zero, then compared with what
// was stored there.
bool checksumOk(std::string block, size_t field) {
  uint32_t stored = static_cast<uint32_t>(le(block, field, 4));
  std::memset(block.data() + field, 0, 4);
  return crc32cBitwise(reinterpret_cast<const uint8_t*>(block.data()), block.size()) == stored;
}

std::optional<std::string> readAt(std::ifstream& f, uint64_t offset, size_t n) {
  std::string b(n, '\0');
  // A failed earlier read leaves failbit set, and seekg does nothing on a failed stream, so the
  // state is cleared first.
  f.clear();
  f.seekg(static_cast<std::streamoff>(offset));
  if (!f.read(b.data(), static_cast<std::streamsize>(n))) return std::nullopt;
  return b;
}

// GUIDs in their stored byte order.
const std::string kMetadataRegion(
    "\x06\xA2\x7C\x8B\x90\x47\x9A\x4B\xB8\xFE\x57\x5F\x05\x0F\x88\x6E", 16);
const std::string kVirtualDiskSize(
    "\x24\x42\xA5\x2F\x1B\xCD\x76\x48\xB2\x11\x5D\xBE\xD8\x3B\xF4\xB8", 16);

}  // namespace

std::string fromUtf16le(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t u = static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8;
    // A high surrogate joins the next unit into one code point: D83D then DE00 give 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600. An odd final byte is never read.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t lo = static_cast<uint8_t>(bytes[i + 2]) | static_cast<uint8_t>(bytes[i + 3]) << 8;
      u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      i += 2;
    }
    core::appendUtf8(out, u);
  }
  return out;
}

std::vector<std::string> crlfLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      break;
    }
    // A bare line feed fails the test but still ends a line, so the rest of the text is split as
    // usual.
    EXPECT_TRUE(lf > start && text[lf - 1] == '\r') << "bare line feed in " << text;
    size_t end = lf > start && text[lf - 1] == '\r' ? lf - 1 : lf;
    out.emplace_back(text.substr(start, end - start));
    start = lf + 1;
  }
  return out;
}

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

std::vector<std::string> words(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::optional<uint64_t> vhdxVirtualSize(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  auto id = readAt(f, 0, 8);
  if (!id || *id != "vhdxfile") return std::nullopt;
  // Both headers must be intact here; the current one has the higher sequence.
  for (uint64_t at : {64u * 1024, 128u * 1024}) {
    auto h = readAt(f, at, 4096);
    // Both header copies, at 64 KiB and 128 KiB, must carry the head signature and a valid
    // checksum at offset 4.
    if (!h || h->substr(0, 4) != "head" || !checksumOk(*h, 4)) return std::nullopt;
  }
  std::optional<uint64_t> size;
  for (uint64_t at : {192u * 1024, 256u * 1024}) {
    auto table = readAt(f, at, 64 * 1024);
    if (!table || table->substr(0, 4) != "regi" || !checksumOk(*table, 4)) return std::nullopt;
    uint32_t count = static_cast<uint32_t>(le(*table, 8, 4));
    std::optional<uint64_t> found;
    // Entries are 32 bytes from offset 16: a 16-byte identifier, then the region's file offset.
    // The bound keeps a large stored count from reading past the 64 KiB table.
    for (uint32_t i = 0; i < count && 16 + (i + 1) * 32 <= table->size(); ++i) {
      size_t e = 16 + i * 32;
      if (table->substr(e, 16) != kMetadataRegion) continue;
      uint64_t region = le(*table, e + 16, 8);
      auto meta = readAt(f, region, 64 * 1024 + 64);
      if (!meta || meta->substr(0, 8) != "metadata") return std::nullopt;
      // The item count is the 2-byte field at offset 10. Items are 32 bytes from offset 32, each
      // with its value's offset from the region start at +16.
      uint16_t items = static_cast<uint16_t>(le(*meta, 10, 2));
      for (uint16_t k = 0; k < items; ++k) {
        size_t m = 32 + static_cast<size_t>(k) * 32;
        if (meta->substr(m, 16) != kVirtualDiskSize) continue;
        uint32_t offset = static_cast<uint32_t>(le(*meta, m + 16, 4));
        auto value = readAt(f, region + offset, 8);
        if (value) found = le(*value, 0, 8);
      }
    }
    // Each region table must yield a size, and the second must equal the first.
    if (!found || (size && *size != *found)) return std::nullopt;  // the copies must agree
    size = found;
  }
  return size;
}

#ifdef _WIN32

std::vector<RegistryRecord> readRegistry(const WslSim& sim) {
  auto wide = [](std::string_view s) { return core::wideFromUtf8(s); };
  auto narrow = [](std::wstring_view s) { return core::utf8FromWide(s); };
  std::vector<RegistryRecord> out;
  HKEY lxss = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(sim.registryKey()).c_str(), 0, KEY_READ, &lxss) !=
      ERROR_SUCCESS) {
    return out;
  }
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD len = 256;
    // len is in characters and comes back as the name's length. Enumeration stops at the first
    // index that does not succeed.
    if (::RegEnumKeyExW(lxss, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    auto value = [&](const wchar_t* v) {
      wchar_t buf[1024];
      DWORD size = sizeof buf;
      LSTATUS rc = ::RegGetValueW(lxss, name, v, RRF_RT_REG_SZ, nullptr, buf, &size);
      // A missing value fails the test and yields an empty string, so the record is still
      // returned.
      EXPECT_EQ(rc, ERROR_SUCCESS) << narrow(name) << " has no " << narrow(v);
      return rc == ERROR_SUCCESS ? narrow(buf) : std::string();
    };
    out.push_back(
        {narrow(std::wstring(name, len)), value(L"DistributionName"), value(L"BasePath")});
  }
  ::RegCloseKey(lxss);
  return out;
}

#else

std::vector<RegistryRecord> readRegistry(const WslSim& sim) {
  std::ifstream f(sim.registryFile());
  std::vector<RegistryRecord> out;
  std::string line;
  // field counts the lines read of the current record: 1 after the bracketed id, 2 after
  // DistributionName, 3 after BasePath. Blank lines are allowed only at 3.
  int field = 0;
  while (std::getline(f, line)) {
    if (line.empty()) {
      EXPECT_EQ(field, 3) << "blank line inside a record";
      continue;
    }
    if (line.front() == '[') {
      EXPECT_TRUE(field == 0 || field == 3);
      EXPECT_EQ(line.back(), ']');
      out.push_back({line.substr(1, line.size() - 2), "", ""});
      field = 1;
    } else if (field == 1 && line.starts_with("DistributionName=")) {
      out.back().name = line.substr(17);
      field = 2;
    } else if (field == 2 && line.starts_with("BasePath=")) {
      out.back().basePath = line.substr(9);
      field = 3;
    } else {
      // Malformed lines fail the test, but reading continues, so later records are still returned.
      ADD_FAILURE() << "unexpected registry line: " << line;
    }
  }
  return out;
}

#endif

}  // namespace quill::test
