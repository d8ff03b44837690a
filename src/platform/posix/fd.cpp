/*
 * Creates close-on-exec pipes and /dev/null descriptors, passing each through liftAboveStdio so
 * none is 0, 1 or 2, and sets descriptors non-blocking.
 */
#include "platform/posix/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quill::platform::posix {

namespace {

// Moves a descriptor to 3 or above, close-on-exec. A program started with a
// standard descriptor closed gets 0, 1 or 2 from pipe(2) otherwise.
quill::Result<UniqueFd> liftAboveStdio(UniqueFd fd) {
  if (fd.get() > 2) return fd;
  // Takes the lowest free number at or above 3; the low descriptor stays owned by fd and is
  // released with it.
  int lifted = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (lifted < 0) return fail(systemError("fcntl", errno));
  return UniqueFd(lifted);
}

}  // namespace

quill::Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(systemError("pipe", errno));
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);
  Pipe p;
  QUILL_ASSIGN_OR_RETURN(p.read, liftAboveStdio(std::move(readEnd)));
  QUILL_ASSIGN_OR_RETURN(p.write, liftAboveStdio(std::move(writeEnd)));
  return p;
}

quill::Result<UniqueFd> openDevNull() {
  // Opened read-write so one descriptor can serve as a child's stdin, stdout and stderr together.
  int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return fail(systemError("open /dev/null", errno));
  return liftAboveStdio(UniqueFd(fd));
}

Status setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // Reads the current flags first so O_NONBLOCK is added without clearing the others.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    return fail(systemError("fcntl", errno));
  }
  return ok();
}

}  // namespace quill::platform::posix
