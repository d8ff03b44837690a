// Result<T> and Status: an operation's value or the Error that stopped it.
#pragma once

#include <expected>
#include <utility>

#include "core/error.h"

namespace quill {

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline Status ok() { return {}; }
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Other) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}

}  // namespace quill

#define QUILL_CONCAT_INNER(a, b) a##b
#define QUILL_CONCAT(a, b) QUILL_CONCAT_INNER(a, b)

// Returns the error of `expr` (a Result or Status) from the enclosing function.
#define QUILL_TRY(expr)                                                               \
  do {                                                                                \
    auto&& quill_try_result_ = (expr);                                                \
    if (!quill_try_result_)                                                           \
      return ::std::unexpected<::quill::Error>(std::move(quill_try_result_).error()); \
  } while (0)

// `QUILL_ASSIGN_OR_RETURN(auto x, f());` declares x from f()'s value, or
// returns f()'s error from the enclosing function.
#define QUILL_ASSIGN_OR_RETURN(lhs, expr) \
  QUILL_ASSIGN_OR_RETURN_IMPL(QUILL_CONCAT(quill_result_, __LINE__), lhs, expr)
#define QUILL_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)                           \
  auto tmp = (expr);                                                          \
  if (!tmp) return ::std::unexpected<::quill::Error>(std::move(tmp).error()); \
  lhs = std::move(*tmp)
