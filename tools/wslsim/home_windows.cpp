// The home's lock (LockFileEx) and the registrations on Windows: one subkey
// per distribution under a key of HKEY_CURRENT_USER, as WSL keeps them. The
// registry has no atomic rename, so the key is brought in step value by
// value; the registrations change only inside wsl.exe commands, which finish
// before their callers read them.
#include <windows.h>

#include <set>

#include "core/files.h"
#include "core/windows/win32.h"
#include "wslsim/home.h"
#include "wslsim/rootfs.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

// Owns the locked handle. Destruction unlocks the single byte at offset 0 that lock() locked, then
// closes the handle.
struct HomeLock::Held {
  explicit Held(HANDLE locked) : file(locked) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    OVERLAPPED whole{};
    ::UnlockFileEx(file, 0, 1, 0, &whole);
    ::CloseHandle(file);
  }

  HANDLE file;
};

HomeLock::HomeLock() = default;
HomeLock::HomeLock(std::unique_ptr<Held> held) : held_(std::move(held)) {}
HomeLock::HomeLock(HomeLock&&) noexcept = default;
HomeLock& HomeLock::operator=(HomeLock&&) noexcept = default;
HomeLock::~HomeLock() = default;

namespace {

// Closes the registry key that out() received when it goes out of scope, so the key is closed on
// every early return in writeRegistrations.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens the named subkey, creating it if it is absent. `what` names the key in the error message.
Status created(HKEY parent, const std::wstring& name, Key& key, std::string_view what) {
  LSTATUS rc = ::RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 key.out(), nullptr);
  if (rc != ERROR_SUCCESS)
    return fail(core::windowsError("create registry key " + std::string(what), rc));
  return ok();
}

Status setString(HKEY key, const wchar_t* name, std::string_view value, DWORD type = REG_SZ) {
  std::wstring w = core::wideFromUtf8(value);
  // The byte count includes the terminating null: "Ubuntu" is 7 wide characters, which is 14
  // bytes.
  LSTATUS rc = ::RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(w.c_str()),
                                static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS)
    return fail(core::windowsError("set registry value " + core::utf8FromWide(name), rc));
  return ok();
}

Status setDword(HKEY key, const wchar_t* name, DWORD value) {
  LSTATUS rc = ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                sizeof value);
  if (rc != ERROR_SUCCESS)
    return fail(core::windowsError("set registry value " + core::utf8FromWide(name), rc));
  return ok();
}

std::vector<std::wstring> subkeys(HKEY key) {
  std::vector<std::wstring> out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD len = 256;
    // Enumeration stops at the first index that does not succeed. On success, len holds the name's
    // length without its null.
    if (::RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      break;
    }
    out.emplace_back(name, len);
  }
  return out;
}

// WSL's distribution flags: interop, Windows PATH, drive mounting, and the
// virtual machine bit for WSL 2.
constexpr DWORD kFlagsWsl1 = 0x7;
constexpr DWORD kFlagsWsl2 = 0xf;
// WSL's "State" of a registration that finished installing.
constexpr DWORD kStateInstalled = 1;

}  // namespace

// On Windows a given key path is kept exactly as written. An empty one means the real key under
// HKEY_CURRENT_USER.
Home::Home(fs::path dir, std::string registry)
    : dir_(fs::absolute(dir).lexically_normal()),
      registry_(registry.empty() ? std::string(LxssKey) : std::move(registry)) {}

Result<HomeLock> Home::lock(bool exclusive) const {
  QUILL_TRY(core::createPrivateDirs(dir_));
  fs::path file = dir_ / ".lock";
  // The share flags let any number of processes and threads open the file at once. Exclusion comes
  // only from LockFileEx.
  HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return fail(core::windowsError("open the home's lock", ::GetLastError()));
  OVERLAPPED whole{};
  // Locks one byte at offset 0 and waits until it is granted, because no fail-at-once flag is
  // passed. On failure the handle is closed here, since no Held owns it yet.
  if (!::LockFileEx(h, exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0, 0, 1, 0, &whole)) {
    DWORD e = ::GetLastError();
    ::CloseHandle(h);
    return fail(core::windowsError("lock the home", e));
  }
  return HomeLock(std::make_unique<HomeLock::Held>(h));
}

Status Home::writeRegistrations(const State& s) const {
  Key lxss;
  QUILL_TRY(created(HKEY_CURRENT_USER, core::wideFromUtf8(registry_), lxss, registry_));
  // Existing subkeys whose normalised name matches no distribution and no half-installed id are
  // deleted with their whole tree. A key that is already gone counts as deleted.
  std::set<std::string> wanted;
  for (const auto& d : s.distros) wanted.insert(d.id);
  for (const auto& k : s.halfInstalled) wanted.insert(k.id);
  for (const std::wstring& name : subkeys(lxss.get())) {
    if (wanted.contains(normalizeGuid(core::utf8FromWide(name)))) continue;
    LSTATUS rc = ::RegDeleteTreeW(lxss.get(), name.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
      return fail(core::windowsError("delete registry key " + core::utf8FromWide(name), rc));
    }
  }
  // Every value is written again on each save, without comparing first. Flags follow the version,
  // and DefaultUid is 0 for root and DefaultUserId for anyone else.
  for (const auto& d : s.distros) {
    Key k;
    QUILL_TRY(created(lxss.get(), core::wideFromUtf8(d.id), k, d.id));
    QUILL_TRY(setString(k.get(), L"DistributionName", d.name));
    QUILL_TRY(setString(k.get(), L"BasePath", registeredBase(d),
                        d.registeredExpandable ? REG_EXPAND_SZ : REG_SZ));
    QUILL_TRY(setDword(k.get(), L"Flags", d.version == 2 ? kFlagsWsl2 : kFlagsWsl1));
    QUILL_TRY(setDword(k.get(), L"DefaultUid", d.user == "root" ? 0 : DefaultUserId));
    QUILL_TRY(setDword(k.get(), L"State", kStateInstalled));
  }
  // Half-installed keys get only the values that the record carries. A missing name, base path or
  // state is simply not written.
  for (const auto& h : s.halfInstalled) {
    Key k;
    QUILL_TRY(created(lxss.get(), core::wideFromUtf8(h.id), k, h.id));
    if (h.name) QUILL_TRY(setString(k.get(), L"DistributionName", *h.name));
    if (h.basePath) QUILL_TRY(setString(k.get(), L"BasePath", *h.basePath));
    if (h.state) QUILL_TRY(setDword(k.get(), L"State", *h.state));
  }
  // The default value is written only when defaultId names a registered distribution; otherwise
  // the value is deleted.
  if (s.findById(s.defaultId) != nullptr)
    return setString(lxss.get(), L"DefaultDistribution", s.defaultId);
  ::RegDeleteValueW(lxss.get(), L"DefaultDistribution");
  return ok();
}

}  // namespace quill::wslsim
