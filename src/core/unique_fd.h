// A move-only owner of a POSIX file descriptor, for the POSIX-only code that
// works on descriptors (the process runner, the simulator); portable code
// uses core::File. The descriptor is closed when the owner is reset,
// assigned to or destroyed.
//
// THREAD-SAFETY: one owner per descriptor; an owner is not synchronised.
#pragma once

#include <string_view>
#include <utility>

#include "core/result.h"

namespace quill::core {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes the descriptor held (if any) and takes `fd`.
  void reset(int fd = -1);
  // Closes now and returns close(2)'s errno (0 on success), for files whose
  // last write errors only show there; the owner is empty afterwards.
  [[nodiscard]] int close();

 private:
  int fd_ = -1;
};

// write(2) until everything is written, retrying on EINTR.
Status writeAll(int fd, std::string_view data);

}  // namespace quill::core
