// On POSIX both of the standard library's error categories hold errno values.
#include "core/error.h"

namespace quill {

Error systemError(std::string_view what, const std::error_code& ec) {
  return systemError(what, ec.value());
}

}  // namespace quill
