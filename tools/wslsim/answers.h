// Choosing the scripted answer for a run inside a distribution (the Windows
// stand-in's replacement for really running it).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "wslsim/state.h"

namespace quill::wslsim {

// '*' matches any text (also none, also line breaks), '?' one byte; every
// other byte itself. The whole text must match.
bool globMatch(std::string_view pattern, std::string_view text);

// The answer for `command` run as `user` in `distro`: among the matching
// ones, the one with the most filters (distribution, then user) wins, and
// among equals the one added last, so a test can lay a one-off answer over a
// standing one.
std::optional<size_t> pickAnswer(const Switches& w, std::string_view distro, std::string_view user,
                                 std::string_view command);

}  // namespace quill::wslsim
