/*
 * Closing for UniqueFd: reset closes any held descriptor before taking the new one; close empties
 * the owner and returns errno.
 */
#include "core/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace quill::core {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::close() {
  const int fd = std::exchange(fd_, -1);
  if (fd < 0 || ::close(fd) == 0) return 0;
  return errno;
}

}  // namespace quill::core
