// Message formatting with the verbs our message texts use:
//   %s text, %d integer, %q quoted text with Go-style escapes, %v default
//   form, %w the text of a wrapped Error, %f/%.1f/%.0f floats, %x hex, %%.
// Width and precision are honoured as printf does (%5.1f, %-8s, %02d).
// A path passed as PathText is quoted by %q without escaping backslashes.
//
// `errorf` builds an Error whose cause is the argument formatted by %w, so the
// cause's kind (cancellation, not found, ...) survives the new text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/error.h"

namespace quill {

// A path (UTF-8 text) in a message. %q quotes it without escaping
// backslashes, so a Windows path reads as the user types it, C:\Users\me
// in double quotes rather than with every backslash doubled; quotes and
// unprintable characters are still escaped. %s and %v print it as it is.
struct PathText {
  std::string_view text;
};

class FormatArg {
 public:
  FormatArg(std::string_view s) : value_(s) {}
  FormatArg(const char* s) : value_(std::string_view(s == nullptr ? "" : s)) {}
  FormatArg(const std::string& s) : value_(std::string_view(s)) {}
  FormatArg(bool b) : value_(b) {}
  FormatArg(char c) : value_(static_cast<int64_t>(c)) {}
  template <class I>
  requires(std::is_integral_v<I>&& std::is_signed_v<I> && !std::is_same_v<I, bool> &&
           !std::is_same_v<I, char>) FormatArg(I i)
      : value_(static_cast<int64_t>(i)) {}
  template <class U>
  requires(std::is_integral_v<U>&& std::is_unsigned_v<U> && !std::is_same_v<U, bool>) FormatArg(U u)
      : value_(static_cast<uint64_t>(u)) {}
  FormatArg(double d) : value_(d) {}
  FormatArg(float f) : value_(static_cast<double>(f)) {}
  FormatArg(const Error& e) : value_(&e) {}
  FormatArg(PathText p) : value_(p) {}

  using Value =
      std::variant<std::string_view, int64_t, uint64_t, double, bool, const Error*, PathText>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args);

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return formatArgs(fmt, {});
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return formatArgs(fmt, list);
  }
}

// Go's strconv.Quote: double quotes, backslash escapes for quotes,
// backslashes, control characters and invalid UTF-8; printable text kept.
std::string quote(std::string_view s);
// quote for a path: the same, except that backslashes stay single.
std::string quotePath(std::string_view path);

// The Error formatted from `fmt`; its cause is the Error matched by the first
// %w (if any), whose kind the result inherits.
Error errorfArgs(ErrorKind kind, std::string_view fmt, std::span<const FormatArg> args);

template <class... A>
Error errorf(std::string_view fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return errorfArgs(ErrorKind::Other, fmt, {});
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return errorfArgs(ErrorKind::Other, fmt, list);
  }
}

template <class... A>
Error errorf(ErrorKind kind, std::string_view fmt, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return errorfArgs(kind, fmt, {});
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return errorfArgs(kind, fmt, list);
  }
}

}  // namespace quill
