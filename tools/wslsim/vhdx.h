// Writes the ext4.vhdx of a simulated WSL 2 distribution: an empty dynamic
// VHDX (no payload blocks) whose headers, region tables and metadata follow
// Microsoft's VHDX format closely enough for third-party readers (qemu-img)
// to open it and report its virtual size. The file is sparse: 4 MiB or so of
// apparent size, almost all of it holes.
//
// It does not store data: the distribution's files live in a plain folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace quill::wslsim {

// WSL's default virtual size for new disks.
inline constexpr uint64_t DefaultDiskBytes = uint64_t{1} << 40;  // 1 TiB
// The largest virtual size the VHDX format allows.
inline constexpr uint64_t MaxDiskBytes = uint64_t{64} << 40;  // 64 TiB

// CRC-32C (Castagnoli), as VHDX checksums use.
uint32_t crc32c(const void* data, size_t size);

// Creates or replaces `file` (atomically) with an empty VHDX of
// `virtualBytes`, which must be a positive multiple of 512 up to MaxDiskBytes.
[[nodiscard]] Status writeVhdx(const std::filesystem::path& file, uint64_t virtualBytes);

// Parses a wsl.exe size ("256GB", "10M", "1TB", "4096B"; binary units, case
// ignored) into bytes.
[[nodiscard]] Result<uint64_t> parseDiskSize(std::string_view text);

}  // namespace quill::wslsim
