// GoogleTest printers for theme values. Every test file that prints a Theme
// must include this, or the linker may keep a byte-dump printer instead.
#pragma once

#include <ostream>

#include "theme/theme.h"

namespace quill::theme {

inline void PrintTo(const Theme& theme, std::ostream* os) { *os << theme.ID; }

}  // namespace quill::theme
