// One environment variable set (or removed) for a scope and put back as it
// was when the object goes away.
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

namespace quill::test {

class ScopedEnv {
 public:
  // `value` nullopt removes the variable for the scope.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace quill::test
