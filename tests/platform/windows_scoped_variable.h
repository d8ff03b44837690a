// One variable of the process environment set (or removed, for nullopt)
// for a scope and put back as it was, through the wide-character API that
// the Windows platform layer reads.
//
// THREAD-SAFETY: it changes the process environment: construct and destroy
// while no other thread starts a process or reads the variable.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

namespace quill::test {

class ScopedVariable {
 public:
  ScopedVariable(std::wstring name, const std::optional<std::wstring>& value)
      : name_(std::move(name)) {
    ::SetLastError(0);
    DWORD n = ::GetEnvironmentVariableW(name_.c_str(), nullptr, 0);
    if (n > 0 || ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) {
      std::wstring old(n, L'\0');
      old.resize(::GetEnvironmentVariableW(name_.c_str(), old.data(), n));
      old_ = std::move(old);
    }
    ::SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

}  // namespace quill::test
