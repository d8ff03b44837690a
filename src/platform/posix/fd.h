// Small POSIX descriptor helpers: a move-only owner of a descriptor and
// close-on-exec pipes, for the platform module and the few POSIX-only places
// outside it (the simulated wsl.exe, the action file reader). Not a general
// I/O layer.
#pragma once

#include <utility>

#include "core/result.h"

namespace quill::platform::posix {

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
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose ends are close-on-exec and never 0, 1 or 2, so that placing
// them on a child's standard descriptors cannot clobber one another.
[[nodiscard]] quill::Result<Pipe> makePipe();
// /dev/null opened for reading and writing, close-on-exec, above 2.
[[nodiscard]] quill::Result<UniqueFd> openDevNull();
[[nodiscard]] Status setNonBlocking(int fd);

}  // namespace quill::platform::posix
