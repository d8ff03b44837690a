// The file format of actions.json and of exported action files, and the
// guarded read every such file goes through.
//
// A file is a JSON array of action objects, two-space indentation, keys in a
// fixed order, "distros" and "pattern" left out when empty, `<`, `>` and `&`
// escaped as \u003c \u003e \u0026, one newline after the closing bracket; an
// empty library is "[]". Reading is lenient the way the files have always
// been read: keys match without regard to ASCII letter case (of two spellings
// of one key the later wins), unknown keys are ignored, null leaves a field
// empty and a file holding only null is an empty library.
//
// Decoding does not validate the actions (ValidateAll, action.h, does).
//
// THREAD-SAFETY: pure functions and a plain file read; use from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action.h"
#include "core/result.h"

namespace quill::actions {

// Largest file any of our action files may be.
inline constexpr uint64_t MaxFileBytes = 1'048'576;

// The exact file contents for `list`, final newline included.
std::string encodeActions(const std::vector<Action>& list);

// The list a file holds; the error carries the reader's own message
// (ErrorKind::InvalidArgument), for the caller to put in context.
[[nodiscard]] Result<std::vector<Action>> decodeActions(std::string_view text);

// The whole file, refused before reading unless it is a regular file of
// 1 to MaxFileBytes bytes: "必须是普通文件", "文件为空", "文件超过 1 MiB".
// A failed status query is returned as it comes (ENOENT keeps its errno).
[[nodiscard]] Result<std::string> readLimited(const std::filesystem::path& path);

}  // namespace quill::actions
