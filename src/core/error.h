// Error values: the text a user sees, an optional wrapped cause and a kind
// that survives wrapping, so callers can ask `err.is(ErrorKind::Canceled)`
// after any number of "context: cause" layers.
//
// Errors never travel as exceptions across module boundaries; operations
// return them inside Result<T> or Status (result.h).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace quill {

enum class ErrorKind {
  Other,
  Canceled,          // the caller's cancellation token was cancelled
  DeadlineExceeded,  // the token's deadline passed
  NotFound,          // a file, program, key or item does not exist
  AlreadyExists,     // exclusive creation met an existing item
  PermissionDenied,
  InvalidArgument,  // the input was refused before doing anything
  Conflict,         // someone else changed the thing since we read it
  Unsupported,      // the installed tool or platform cannot do this
  Io,               // a read or write failed
};

class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other);

  // "message" wrapping `cause`: the kind is inherited from the cause unless
  // `kind` is given. `message` is the whole text (it normally already holds
  // the cause's text, as "context: cause").
  static Error wrap(std::string message, Error cause, ErrorKind kind = ErrorKind::Other);

  static Error canceled();
  static Error deadlineExceeded();

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }
  // The innermost error of the chain.
  const Error& root() const;

  // True when this error or any error it wraps has the given kind.
  bool is(ErrorKind kind) const;
  // Set by errors that came from the operating system; 0 otherwise.
  int sysErrno() const { return errno_; }
  Error& withErrno(int e);

  friend bool operator==(const Error& a, const Error& b) {
    return a.kind_ == b.kind_ && a.message_ == b.message_;
  }

 private:
  std::string message_;
  ErrorKind kind_;
  int errno_ = 0;
  std::shared_ptr<const Error> cause_;
};

// An error for a failed system call: "<what>: <strerror>" with a kind that
// follows errno (ENOENT -> NotFound, EEXIST -> AlreadyExists, ...).
Error systemError(std::string_view what, int err);
// The same for a std::error_code from the standard library (std::filesystem):
// errno values, or on Windows also the system's error codes.
Error systemError(std::string_view what, const std::error_code& ec);
ErrorKind kindForErrno(int err);

}  // namespace quill
