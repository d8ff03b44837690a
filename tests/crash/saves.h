// The four files the program replaces atomically, each saved through its own
// store with content that depends on a generation number (its length too,
// so a cut-short file cannot pass for another generation). Shared by the
// save_loop helper, which the crash test kills, and the test, which checks
// what the kill left.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::crash {

enum class Kind { Settings, Actions, Mirrors, WslConfig };

inline constexpr Kind AllKinds[] = {Kind::Settings, Kind::Actions, Kind::Mirrors, Kind::WslConfig};

std::string_view kindName(Kind kind);
// The kind named by `name`; false for an unknown name.
bool kindFromName(std::string_view name, Kind& kind);

// The file saved for `kind` in `dir`.
std::filesystem::path target(Kind kind, const std::filesystem::path& dir);

// The exact bytes generation `n` leaves in the file.
std::string contentOf(Kind kind, long n);

// Saves generation `n` the way the program saves the file.
[[nodiscard]] Status save(Kind kind, const std::filesystem::path& dir, long n);

// Whether `name` is a file a save of `kind` may leave for good: the target
// and its backups (the temporary files of a save are not among them).
bool mayStay(Kind kind, std::string_view name);

}  // namespace quill::crash
