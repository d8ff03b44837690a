// What File does the same way on every system; opening, closing and the
// rest sit in posix/file.cpp and windows/file.cpp.
#include "core/file.h"

#include <utility>

namespace quill::core {

File::File(File&& other) noexcept
    : native_(std::exchange(other.native_, kNone)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    reset();
    native_ = std::exchange(other.native_, kNone);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { reset(); }

}  // namespace quill::core
