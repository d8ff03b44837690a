/*
 * Builds error chains: wrap nests the cause behind a shared pointer, root and is walk that chain,
 * and systemError turns an errno into text plus a kind from kindForErrno while keeping the number.
 */
#include "core/error.h"

#include <cerrno>
#include <cstring>

namespace quill {

Error::Error(std::string message, ErrorKind kind) : message_(std::move(message)), kind_(kind) {}

Error Error::wrap(std::string message, Error cause, ErrorKind kind) {
  // Other means inherit, so wrapping a Canceled cause with the default kind keeps Canceled.
  Error e(std::move(message), kind == ErrorKind::Other ? cause.kind() : kind);
  // The errno is carried up, so sysErrno on the outer error still reports the system code.
  e.errno_ = cause.errno_;
  e.cause_ = std::make_shared<const Error>(std::move(cause));
  return e;
}

Error Error::canceled() { return Error("context canceled", ErrorKind::Canceled); }
Error Error::deadlineExceeded() {
  return Error("context deadline exceeded", ErrorKind::DeadlineExceeded);
}

const Error& Error::root() const {
  const Error* e = this;
  while (e->cause_) e = e->cause_.get();
  return *e;
}

bool Error::is(ErrorKind kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause_.get()) {
    if (e->kind_ == kind) return true;
  }
  return false;
}

Error& Error::withErrno(int e) {
  errno_ = e;
  return *this;
}

ErrorKind kindForErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    case EEXIST:
    case ENOTEMPTY: return ErrorKind::AlreadyExists;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case EINVAL: return ErrorKind::InvalidArgument;
    case ECANCELED: return ErrorKind::Canceled;
    case ETIMEDOUT: return ErrorKind::DeadlineExceeded;
    // Any errno not listed, such as ENOSPC, falls to Io.
    default: return ErrorKind::Io;
  }
}

Error systemError(std::string_view what, int err) {
  std::string text(what);
  text += ": ";
  text += std::strerror(err);
  Error e(std::move(text), kindForErrno(err));
  e.withErrno(err);
  return e;
}

}  // namespace quill
