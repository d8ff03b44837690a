// Registrations() over the Lxss key of HKEY_CURRENT_USER. WSL writes a
// subkey before it has filled it in (and marks it installed through "State"
// last) and removes it while we may be reading, so a subkey that vanished or
// is not a whole registration is passed over; anything else that fails fails
// the whole read.
#include <windows.h>

#include <optional>
#include <string>

#include "core/format.h"
#include "core/windows/win32.h"
#include "platform/registry.h"
#include "platform/registry_values.h"

namespace quill::platform {

namespace {

using core::utf8FromWide;
using core::wideFromUtf8;

constexpr std::wstring_view LxssKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Lxss";

class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_ != nullptr) ::RegCloseKey(h_);
  }
  HKEY get() const { return h_; }
  HKEY* out() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

std::wstring keyPath() {
  std::wstring name = wideFromUtf8(RegistryKeyVariable);
  DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (n > 1) {
    std::wstring value(n, L'\0');
    value.resize(::GetEnvironmentVariableW(name.c_str(), value.data(), n));
    if (!value.empty()) return value;
  }
  return std::wstring(LxssKey);
}

std::wstring expand(const std::wstring& text) {
  DWORD n = ::ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (n == 0) return text;
  std::wstring out(n, L'\0');
  n = ::ExpandEnvironmentStringsW(text.c_str(), out.data(), n);
  if (n == 0) return text;
  out.resize(n - 1);  // the count includes the terminating NUL
  return out;
}

// A string value, expanded when it is REG_EXPAND_SZ; nullopt when the value
// does not exist.
quill::Result<std::optional<std::wstring>> stringValue(HKEY key, const std::wstring& where,
                                                       const wchar_t* name) {
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    LSTATUS rc = ::RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (rc != ERROR_SUCCESS) {
      return fail(
          core::windowsError(format("read %s\\%s", utf8FromWide(where), utf8FromWide(name)), rc));
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      return fail(format("%s\\%s: not a string value", utf8FromWide(where), utf8FromWide(name)),
                  ErrorKind::InvalidArgument);
    }
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    rc = ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &got);
    if (rc == ERROR_MORE_DATA) continue;  // it grew in between
    if (rc != ERROR_SUCCESS) {
      return fail(
          core::windowsError(format("read %s\\%s", utf8FromWide(where), utf8FromWide(name)), rc));
    }
    // Stored strings need not end in NUL; those that do end at the first.
    value.resize(got / sizeof(wchar_t));
    if (size_t nul = value.find(L'\0'); nul != std::wstring::npos) value.resize(nul);
    return type == REG_EXPAND_SZ ? expand(value) : value;
  }
}

// A DWORD value; nullopt when it does not exist or holds something else,
// which only WSL versions we do not know would write.
quill::Result<std::optional<unsigned long>> dwordValue(HKEY key, const std::wstring& where,
                                                       const wchar_t* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  LSTATUS rc =
      ::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_MORE_DATA) return std::nullopt;
  if (rc != ERROR_SUCCESS) {
    return fail(
        core::windowsError(format("read %s\\%s", utf8FromWide(where), utf8FromWide(name)), rc));
  }
  if (type != REG_DWORD || size != sizeof value) return std::nullopt;
  return static_cast<unsigned long>(value);
}

}  // namespace

quill::Result<std::vector<Registration>> Registrations() {
  std::wstring path = keyPath();
  std::wstring where = L"HKCU\\" + path;
  Key lxss;
  LSTATUS rc = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, lxss.out());
  // No key: nothing has ever been registered.
  if (rc == ERROR_FILE_NOT_FOUND) return std::vector<Registration>{};
  if (rc != ERROR_SUCCESS) return fail(core::windowsError("open " + utf8FromWide(where), rc));

  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];  // the longest key name the registry allows, and its NUL
    DWORD len = 256;
    rc = ::RegEnumKeyExW(lxss.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return fail(core::windowsError("list " + utf8FromWide(where), rc));
    names.emplace_back(name, len);
  }

  std::vector<Registration> out;
  out.reserve(names.size());
  for (const std::wstring& id : names) {
    std::wstring subWhere = where + L"\\" + id;
    Key sub;
    rc = ::RegOpenKeyExW(lxss.get(), id.c_str(), 0, KEY_READ, sub.out());
    if (rc == ERROR_FILE_NOT_FOUND) continue;  // unregistered since the listing
    if (rc != ERROR_SUCCESS) return fail(core::windowsError("open " + utf8FromWide(subWhere), rc));
    QUILL_ASSIGN_OR_RETURN(auto name, stringValue(sub.get(), subWhere, L"DistributionName"));
    QUILL_ASSIGN_OR_RETURN(auto base, stringValue(sub.get(), subWhere, L"BasePath"));
    QUILL_ASSIGN_OR_RETURN(auto state, dwordValue(sub.get(), subWhere, L"State"));
    std::string nameText = name ? utf8FromWide(*name) : std::string();
    std::string folder = base ? plainBasePath(utf8FromWide(*base)) : std::string();
    if (!completeRegistration(nameText, folder, state)) continue;
    out.push_back(Registration{std::move(nameText), utf8FromWide(id), std::move(folder)});
  }
  return out;
}

}  // namespace quill::platform
