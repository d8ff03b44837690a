// Symbolic links for tests, on both systems. Windows gives them only to
// administrators or in developer mode, and wine may not make them at all, so
// makeSymlink reports whether the system refused (or made something else)
// and the test skips then.
//
// THREAD-SAFETY: no shared state.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quill::test {

// Whether `path` itself (not what it leads to) is a symbolic link.
inline bool isSymlink(const std::filesystem::path& path) {
#ifdef _WIN32
  WIN32_FIND_DATAW entry{};
  HANDLE find =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  ::FindClose(find);
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
#else
  std::error_code ec;
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
#endif
}

// Makes `link` a symbolic link to the file `target` (taken as written:
// relative to the link's folder when relative). Empty when made, else why
// not.
inline std::string makeSymlink(const std::filesystem::path& target,
                               const std::filesystem::path& link) {
#ifdef _WIN32
  constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  const std::filesystem::path native = std::filesystem::path(target).make_preferred();
  if (!::CreateSymbolicLinkW(link.c_str(), native.c_str(), kUnprivileged)) {
    return "this system makes no symbolic links here (error " + std::to_string(::GetLastError()) +
           ")";
  }
  // Wine makes a Unix link, which Windows programs see as the file itself.
  if (!isSymlink(link)) return "the link made is not a Windows symbolic link (wine)";
  return {};
#else
  std::error_code ec;
  std::filesystem::create_symlink(target, link, ec);
  return ec ? ec.message() : std::string();
#endif
}

}  // namespace quill::test
