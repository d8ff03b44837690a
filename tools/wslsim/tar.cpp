/*
 * Builds and unpacks plain ustar archives entirely in memory. tarOf walks the root recursively,
 * sorts the paths, and emits a "./" folder header first. It then writes one header per folder or
 * regular file, each file's data padded to whole 512-byte blocks, and ends with two zero blocks.
 * Every entry gets mode 0755 or 0644, owner root and the time of archiving. untar reads headers
 * block by block, checks each checksum and size, joins prefix and name, and vets the name through
 * safeRelative. It then creates folders or writes files and skips every other entry type.
 */
#include "wslsim/tar.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/strings.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

constexpr size_t kBlock = 512;

// Field offsets and widths of a ustar header.
constexpr size_t kName = 0, kNameLen = 100;
constexpr size_t kMode = 100, kUid = 108, kGid = 116, kSize = 124, kMtime = 136, kChecksum = 148;
constexpr size_t kType = 156, kMagic = 257, kVersion = 263, kUname = 265, kGname = 297;
constexpr size_t kPrefix = 345, kPrefixLen = 155;

// Writes width - 1 zero-padded digits, low digit last; mode 0755 in an 8-wide field becomes
// "0000755" and a NUL.
void octal(std::string& block, size_t at, size_t width, uint64_t value) {
  // width - 1 digits and a NUL, as GNU tar writes them.
  for (size_t i = width - 1; i-- > 0;) {
    block[at + i] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  }
  block[at + width - 1] = '\0';
}

void text(std::string& block, size_t at, std::string_view s) {
  std::memcpy(block.data() + at, s.data(), s.size());
}

// The checksum field counts as eight spaces, so one function serves both writing (field still
// empty) and checking (field filled in).
uint64_t checksumOf(std::string_view block) {
  uint64_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    bool field = i >= kChecksum && i < kChecksum + 8;
    sum += field ? ' ' : static_cast<unsigned char>(block[i]);
  }
  return sum;
}

Result<std::string> header(std::string_view name, char type, uint64_t size, uint32_t mode,
                           uint64_t mtime) {
  std::string block(kBlock, '\0');
  if (name.size() <= kNameLen) {
    text(block, kName, name);
  } else {
    // Split at a slash: the prefix holds the folders, the name field the rest.
    size_t cut = name.rfind('/', std::min(name.size() - 1, kPrefixLen));
    if (cut == std::string_view::npos || name.size() - cut - 1 > kNameLen || cut == 0) {
      return fail("name too long for a plain tar archive: " + std::string(name),
                  ErrorKind::Unsupported);
    }
    text(block, kPrefix, name.substr(0, cut));
    text(block, kName, name.substr(cut + 1));
  }
  octal(block, kMode, 8, mode);
  octal(block, kUid, 8, 0);
  octal(block, kGid, 8, 0);
  octal(block, kSize, 12, size);
  octal(block, kMtime, 12, mtime);
  block[kType] = type;
  // "ustar", a NUL and version "00" mark the POSIX ustar format.
  text(block, kMagic, std::string_view("ustar\0", 6));
  text(block, kVersion, "00");
  text(block, kUname, "root");
  text(block, kGname, "root");
  uint64_t sum = checksumOf(block);
  // Six digits and a NUL, then a space in the eighth byte: the checksum form GNU tar writes.
  octal(block, kChecksum, 7, sum);
  block[kChecksum + 7] = ' ';
  return block;
}

// Leading spaces are skipped, and a NUL or a space after digits ends the number. An empty field
// reads as 0, and any other character rejects the field: " 0000644" gives 420.
std::optional<uint64_t> readOctal(std::string_view field) {
  uint64_t v = 0;
  bool digits = false;
  for (char c : field) {
    if (c == '\0' || (c == ' ' && digits)) break;
    if (c == ' ') continue;
    if (c < '0' || c > '7') return std::nullopt;
    v = v * 8 + static_cast<uint64_t>(c - '0');
    digits = true;
  }
  return v;
}

std::string cString(std::string_view field) {
  return std::string(field.substr(0, field.find('\0')));
}

// The archive name as a path below the root; empty for the root itself.
Result<fs::path> safeRelative(const std::string& name) {
  if (!name.empty() && name.front() == '/') {
    return fail("absolute name in the archive: " + name, ErrorKind::InvalidArgument);
  }
  fs::path rel;
  for (auto part : core::split(name, "/")) {
    if (part.empty() || part == ".") continue;
    // A drive ("C:") or a backslash would take a Windows path elsewhere.
    if (part == ".." || part.find_first_of(":\\") != std::string_view::npos) {
      return fail("unsafe name in the archive: " + name, ErrorKind::InvalidArgument);
    }
    rel /= core::pathFromUtf8(part);
  }
  return rel;
}

Status writeFile(const fs::path& file, std::string_view data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) return fail("write " + core::utf8FromPath(file) + " failed", ErrorKind::Io);
  return ok();
}

}  // namespace

Result<std::string> tarOf(const fs::path& root) {
  std::error_code ec;
  std::vector<fs::path> entries;
  // The error_code overloads keep the walk from throwing; the loop stops at the first error, which
  // is then reported.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) return fail(systemError("read " + core::utf8FromPath(root), ec));
  // Sorting gives the name order the header promises and makes two archives of the same tree
  // identical apart from the time.
  std::sort(entries.begin(), entries.end());
  const uint64_t now =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count());

  QUILL_ASSIGN_OR_RETURN(std::string out, header("./", '5', 0, 0755, now));
  for (const fs::path& p : entries) {
    std::u8string rel = p.lexically_relative(root).generic_u8string();
    std::string name = "./" + std::string(rel.begin(), rel.end());
    // symlink_status does not follow links, so links and anything else neither folder nor regular
    // file are left out of the archive.
    auto status = fs::symlink_status(p, ec);
    if (ec) return fail(systemError("read " + core::utf8FromPath(p), ec));
    if (status.type() == fs::file_type::directory) {
      QUILL_ASSIGN_OR_RETURN(std::string h, header(name + "/", '5', 0, 0755, now));
      out += h;
    } else if (status.type() == fs::file_type::regular) {
      std::ifstream in(p, std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (in.bad()) return fail("read " + core::utf8FromPath(p) + " failed", ErrorKind::Io);
      QUILL_ASSIGN_OR_RETURN(std::string h, header(name, '0', data.size(), 0644, now));
      out += h;
      out += data;
      // Pads the data to a whole block: 1000 bytes get 24 NULs, 1024 bytes get none.
      out.append((kBlock - data.size() % kBlock) % kBlock, '\0');
    }
  }
  // Two all-zero blocks end the archive.
  out.append(2 * kBlock, '\0');
  return out;
}

Status untar(std::string_view archive, const fs::path& root) {
  // Refuses gzip and xz by their leading bytes. The literal is split so the \xfd escape does not
  // swallow the hex digit '7'.
  if (archive.starts_with("\x1f\x8b") || archive.starts_with("\xfd"
                                                             "7zXZ")) {
    return fail("Compressed archives are not supported by the Windows stand-in; use a plain .tar.",
                ErrorKind::Unsupported);
  }
  size_t at = 0;
  std::error_code ec;
  while (at + kBlock <= archive.size()) {
    std::string_view block = archive.substr(at, kBlock);
    // The first all-zero block ends the archive; a second one is not required.
    if (block.find_first_not_of('\0') == std::string_view::npos) return ok();
    auto sum = readOctal(block.substr(kChecksum, 8));
    if (!sum || *sum != checksumOf(block)) {
      return fail("not a tar archive (bad header checksum)", ErrorKind::InvalidArgument);
    }
    auto size = readOctal(block.substr(kSize, 12));
    // The loop condition guarantees at + 512 <= size, so this subtraction cannot wrap. It rejects
    // data that would run past the end of the archive.
    if (!size || *size > archive.size() - at - kBlock) {
      return fail("truncated tar archive", ErrorKind::InvalidArgument);
    }
    std::string name = cString(block.substr(kName, kNameLen));
    std::string prefix = cString(block.substr(kPrefix, kPrefixLen));
    if (!prefix.empty()) name = prefix + "/" + name;
    const char type = block[kType];
    std::string_view data = archive.substr(at + kBlock, *size);
    // Skips the header and the data rounded up to whole blocks: 1000 bytes of data advance 512 +
    // 1024. If the last padding runs past the end, the loop ends and the missing end marker is
    // reported.
    at += kBlock + (*size + kBlock - 1) / kBlock * kBlock;

    // Names are vetted one entry at a time, so entries before an unsafe one are already on disk
    // when the unpacking fails.
    QUILL_ASSIGN_OR_RETURN(fs::path rel, safeRelative(name));
    fs::path target = root / rel;
    if (type == '5') {
      fs::create_directories(target, ec);
      if (ec) return fail(systemError("mkdir " + core::utf8FromPath(target), ec));
    } else if (type == '0' || type == '\0') {
      if (rel.empty()) return fail("a file in the archive has no name", ErrorKind::InvalidArgument);
      fs::create_directories(target.parent_path(), ec);
      QUILL_TRY(writeFile(target, data));
    }
    // Links, devices and extended headers have nothing a plain folder can hold.
  }
  // Reached when the blocks run out before an all-zero block.
  return fail("truncated tar archive (no end marker)", ErrorKind::InvalidArgument);
}

}  // namespace quill::wslsim
