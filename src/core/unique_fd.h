// A move-only owner of a POSIX file descriptor, so no code outside this
// header closes descriptors by hand: the descriptor is closed when the owner
// is reset, assigned to or destroyed.
//
// THREAD-SAFETY: one owner per descriptor; an owner is not synchronised.
#pragma once

#include <utility>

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

}  // namespace quill::core
