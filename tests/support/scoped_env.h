// One environment variable set (or removed) for a scope and put back as it
// was when the object goes away. Names and values are UTF-8.
//
// Use:
//   test::ScopedEnv path("PATH", dir.string());
//   test::ScopedEnv noHome("HOME", std::nullopt);
//
// THREAD-SAFETY: it changes the process environment: construct and destroy
// while no other thread reads or writes it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#ifdef _WIN32
#include "core/windows/win32.h"
#endif

namespace quill::test {

class ScopedEnv {
 public:
  // `value` nullopt removes the variable for the scope.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
#ifdef _WIN32
    if (const wchar_t* old = ::_wgetenv(core::wideFromUtf8(name_).c_str())) {
      old_ = core::utf8FromWide(old);
    }
#else
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
#endif
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) const {
#ifdef _WIN32
    // Values are UTF-8. An empty value removes the variable there (a set one
    // cannot be empty); the C runtime passes the change on to the Win32
    // environment.
    ::_wputenv_s(core::wideFromUtf8(name_).c_str(),
                 value ? core::wideFromUtf8(*value).c_str() : L"");
#else
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
#endif
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace quill::test
