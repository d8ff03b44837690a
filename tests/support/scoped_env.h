// One environment variable set (or removed) for a scope and put back as it
// was when the object goes away.
//
// Use:
//   test::ScopedEnv path("PATH", dir.string());
//   test::ScopedEnv noHome("HOME", std::nullopt);
//
// On Windows an empty value cannot be told from none: setting "" removes
// the variable there.
//
// THREAD-SAFETY: it changes the process environment: construct and destroy
// while no other thread reads or writes it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace quill::test {

class ScopedEnv {
 public:
  // `value` nullopt removes the variable for the scope.
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    old_ = get();
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
#ifdef _WIN32
  // The wide calls keep UTF-8 values intact and change the environment child
  // processes get as well as the C runtime's copy; an empty value removes.
  static std::wstring wide(const std::string& s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end())).wstring();
  }
  std::optional<std::string> get() const {
    const wchar_t* old = _wgetenv(wide(name_).c_str());
    if (old == nullptr) return std::nullopt;
    std::u8string u = std::filesystem::path(old).u8string();
    return std::string(u.begin(), u.end());
  }
  void set(const std::optional<std::string>& value) const {
    _wputenv_s(wide(name_).c_str(), value ? wide(*value).c_str() : L"");
  }
#else
  std::optional<std::string> get() const {
    const char* old = std::getenv(name_.c_str());
    return old != nullptr ? std::optional<std::string>(old) : std::nullopt;
  }
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
#endif

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace quill::test
