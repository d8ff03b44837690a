// Helpers for the simulator's own tests: reading its outputs and disks
// independently of the simulator's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

class WslSim;

// UTF-16LE bytes (no byte-order mark expected) to UTF-8.
std::string fromUtf16le(std::string_view bytes);

// Lines of a CR LF text; a trailing line ending gives no empty last line.
// Fails the test when a line feed is not preceded by a carriage return.
std::vector<std::string> crlfLines(std::string_view text);

// Lines split at line feeds, a carriage return before one dropped.
std::vector<std::string> lines(std::string_view text);

// White-space separated fields.
std::vector<std::string> words(std::string_view line);

// The virtual size recorded in a VHDX file, read the way the format
// describes it: identifier, current header, region table, metadata table,
// Virtual Disk Size item; every checksum is verified. Empty when anything
// does not fit.
std::optional<uint64_t> vhdxVirtualSize(const std::filesystem::path& file);

// The simulator's registrations as (GUID, name, base path) records, read
// independently of the simulator: its registrations file (fails the test on
// a malformed file), or on Windows its registry key, in the key's order.
struct RegistryRecord {
  std::string id, name, basePath;
  friend bool operator==(const RegistryRecord&, const RegistryRecord&) = default;
  friend void PrintTo(const RegistryRecord& r, std::ostream* os) {
    *os << r.id << " " << r.name << " " << r.basePath;
  }
};
std::vector<RegistryRecord> readRegistry(const WslSim& sim);

}  // namespace quill::test
