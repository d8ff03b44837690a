// core::File and the folder and rename primitives over the Win32 API. Files
// are opened with every sharing mode, so the atomic rename of writeFileAtomic
// can replace a file one of our readers holds open. The user's profile is
// private, so no permissions are set.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "core/file.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/windows/win32.h"

namespace quill::core {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// FileRenameInfoEx, which MinGW's headers only declare for a version number
// that _WIN32_WINNT never takes.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

HANDLE handleOf(intptr_t native) { return reinterpret_cast<HANDLE>(native); }
intptr_t nativeOf(HANDLE h) { return reinterpret_cast<intptr_t>(h); }

Error pathError(std::string_view what, const fs::path& path, DWORD code) {
  return windowsError(std::string(what) + " " + utf8FromPath(path), code);
}

// Six random letters and digits, as mkstemp puts in a name.
std::string randomName() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string out(6, ' ');
  for (char& c : out) c = kChars[pick(generator)];
  return out;
}

// Tries new random names in `dir` until one is free; `create` returns the
// system error code of one try (0 on success). A failure is "<what> <dir>".
template <class Create>
Result<fs::path> createUnique(std::string_view what, const fs::path& dir, std::string_view prefix,
                              std::string_view suffix, const Create& create) {
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        dir / pathFromUtf8(std::string(prefix) + randomName() + std::string(suffix));
    code = create(candidate);
    if (code == 0) return candidate;
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  return fail(pathError(what, dir, code));
}

Result<FileInfo> infoOf(HANDLE h, const fs::path& path) {
  FILE_STANDARD_INFO standard{};
  if (!::GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
    return fail(pathError("stat", path, ::GetLastError()));
  }
  const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
  return FileInfo{.regular = disk && !standard.Directory,
                  .size = static_cast<uint64_t>(standard.EndOfFile.QuadPart)};
}

}  // namespace

void File::reset() {
  if (native_ != kNone) ::CloseHandle(handleOf(native_));
  native_ = kNone;
}

Result<File> File::createNew(const fs::path& path, unsigned /*mode*/) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(pathError("open", path, ::GetLastError()));
  return File(nativeOf(h), path);
}

Result<File> File::createTemp(const fs::path& dir, std::string_view prefix, std::string_view suffix,
                              unsigned /*mode*/) {
  HANDLE h = INVALID_HANDLE_VALUE;
  QUILL_ASSIGN_OR_RETURN(fs::path path,
                         createUnique("create temporary file in", dir, prefix, suffix,
                                      [&h](const fs::path& candidate) -> DWORD {
                                        h = ::CreateFileW(candidate.c_str(), GENERIC_WRITE,
                                                          kShareAll, nullptr, CREATE_NEW,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                                        return h == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
                                      }));
  return File(nativeOf(h), path);
}

Result<File> File::openRead(const fs::path& path, bool /*nonBlocking*/) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(pathError("open", path, ::GetLastError()));
  return File(nativeOf(h), path);
}

Status File::write(std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(handleOf(native_), data.data(), chunk, &written, nullptr)) {
      return fail(pathError("write", path_, ::GetLastError()));
    }
    data.remove_prefix(written);
  }
  return ok();
}

Result<size_t> File::read(char* buffer, size_t size) {
  const DWORD chunk = size > 1u << 30 ? 1u << 30 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(handleOf(native_), buffer, chunk, &got, nullptr)) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return size_t{0};
    return fail(pathError("read", path_, code));
  }
  return static_cast<size_t>(got);
}

Result<FileInfo> File::info() const { return infoOf(handleOf(native_), path_); }

Status File::sync() {
  if (!::FlushFileBuffers(handleOf(native_))) {
    return fail(pathError("sync", path_, ::GetLastError()));
  }
  return ok();
}

Status File::copyPermissionsFrom(const fs::path& /*like*/) { return ok(); }

Status File::close() {
  const intptr_t native = std::exchange(native_, kNone);
  if (native == kNone || ::CloseHandle(handleOf(native))) return ok();
  return fail(pathError("close", path_, ::GetLastError()));
}

Result<FileInfo> statFile(const fs::path& path) {
  // No access rights asked: enough to read the attributes, and folders open
  // with backup semantics.
  HANDLE h = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(pathError("stat", path, ::GetLastError()));
  auto info = infoOf(h, path);
  ::CloseHandle(h);
  return info;
}

namespace {

// "\\?\C:\x" and "\\?\UNC\server\share\x", as GetFinalPathNameByHandleW
// answers, in the form people know (and paths join with).
fs::path withoutVerbatimPrefix(std::wstring name) {
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
  constexpr std::wstring_view kVerbatim = L"\\\\?\\";
  if (name.starts_with(kUnc)) return fs::path(L"\\\\" + name.substr(kUnc.size()));
  if (name.starts_with(kVerbatim) && name.size() >= kVerbatim.size() + 2 &&
      name[kVerbatim.size() + 1] == L':') {
    return fs::path(name.substr(kVerbatim.size()));
  }
  return fs::path(std::move(name));
}

}  // namespace

Result<fs::path> resolveLinks(const fs::path& path) {
  // The reparse tag comes with the directory entry; only a symbolic link is
  // followed (a junction names a folder, and other tags mark ordinary files
  // a filter driver keeps, such as cloud placeholders).
  WIN32_FIND_DATAW entry{};
  HANDLE find =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return path;  // nothing there yet: a plain new file
  ::FindClose(find);
  if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      entry.dwReserved0 != IO_REPARSE_TAG_SYMLINK) {
    return path;
  }
  // Opening follows the whole chain; the system then names where it ended.
  HANDLE h = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(pathError("resolve", path, ::GetLastError()));
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      const DWORD code = ::GetLastError();
      ::CloseHandle(h);
      return fail(pathError("resolve", path, code));
    }
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(n);  // n counts the terminating null when the buffer was short
  }
  ::CloseHandle(h);
  return withoutVerbatimPrefix(std::move(name));
}

namespace {

bool busy(DWORD code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED; }

// Replaces `to` with POSIX semantics (Windows 10 and later, on NTFS): open
// handles to the old file keep reading it. The error code, 0 on success.
DWORD renamePosix(const fs::path& from, const fs::path& to) {
  HANDLE h = ::CreateFileW(from.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  // The target's full name: with no folder handle given, a relative name
  // would not be read against the current folder.
  std::error_code ec;
  const fs::path full = fs::absolute(to, ec);
  const std::wstring& name = ec ? to.native() : full.native();
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->FileName);
  const BOOL renamed =
      ::SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
  const DWORD code = renamed ? 0 : ::GetLastError();
  ::CloseHandle(h);
  return code;
}

// Where POSIX renames are missing (older Windows, other file systems, wine)
// an open target cannot be replaced, but it can be renamed away when every
// handle to it shares deletion, as ours do: the old file steps aside, the
// new one takes its name, and the old one goes once its readers let go. If
// the new file cannot take the name the old one is put back.
DWORD renameAside(const fs::path& from, const fs::path& to) {
  const fs::path aside = to.parent_path() / pathFromUtf8(".quill-replaced-" + randomName());
  if (!::MoveFileExW(to.c_str(), aside.c_str(), 0)) return ::GetLastError();
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = ::GetLastError();
    ::MoveFileExW(aside.c_str(), to.c_str(), 0);
    return code;
  }
  ::DeleteFileW(aside.c_str());
  return 0;
}

DWORD renameOnce(const fs::path& from, const fs::path& to) {
  const DWORD code = renamePosix(from, to);
  if (code == 0 || busy(code)) return code;
  // No POSIX renames here (or a refusal we do not know): the classic rename.
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const DWORD moveCode = ::GetLastError();
  std::error_code ec;
  if (!busy(moveCode) || !fs::is_regular_file(to, ec)) return moveCode;
  return renameAside(from, to);
}

}  // namespace

Status renameFile(const fs::path& from, const fs::path& to) {
  // A reader that opened the target without sharing it for deletion (not
  // ours: ours share everything) blocks the replacement until it lets go;
  // give it a moment before failing.
  constexpr int kAttempts = 20;
  constexpr auto kPause = std::chrono::milliseconds(50);
  DWORD code = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kPause);
    code = renameOnce(from, to);
    if (code == 0) return ok();
    // A folder in the way is not going to let go.
    std::error_code ec;
    if (!busy(code) || fs::is_directory(to, ec)) break;
  }
  return fail(windowsError("rename " + utf8FromPath(from) + " " + utf8FromPath(to), code));
}

Status createPrivateDir(const fs::path& dir) {
  if (!::CreateDirectoryW(dir.c_str(), nullptr)) {
    return fail(pathError("mkdir", dir, ::GetLastError()));
  }
  return ok();
}

Result<fs::path> makeTempDir(std::string_view prefix, const fs::path& parent) {
  fs::path base = parent.empty() ? tempDir() : parent;
  return createUnique(
      "create temporary folder in", base, prefix, "", [](const fs::path& candidate) -> DWORD {
        return ::CreateDirectoryW(candidate.c_str(), nullptr) ? 0 : ::GetLastError();
      });
}

}  // namespace quill::core
