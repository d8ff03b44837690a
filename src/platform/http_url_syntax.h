// Syntax check of a URL by the transfer library itself, so that a URL we
// accept is one the transfer can use. Internal to the HTTP client.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quill::platform::detail {

// Returns the lower-cased scheme, or an error naming what is malformed.
[[nodiscard]] Result<std::string> checkUrlSyntax(std::string_view url);

}  // namespace quill::platform::detail
