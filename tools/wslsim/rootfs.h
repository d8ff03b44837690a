// A simulated distribution's file system: a folder with identity files
// (/etc/os-release, /etc/passwd, /etc/group), a default user with a home
// folder and a profile.
//
// On Linux (rootfs.cpp) the folder also holds busybox (Debian's
// busybox-static) with its applet links and the WSL stand-ins
// /usr/bin/wslpath and /usr/bin/cmd.exe, so programs really run inside.
// Roots are cheap: busybox is copied once into <home>/lib and hard-linked
// into every root (a copy only when the file systems differ), everything else
// is a few small files and a few hundred symbolic links. Every path inside a
// root is resolved with the root as "/" (open_in_root.h), so links inside an
// imported archive can never make the simulator write outside the root.
//
// The Windows stand-in (rootfs_windows.cpp) runs nothing inside, so its roots
// hold only the plain files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wslsim/catalogue.h"
#include "wslsim/home.h"

namespace quill::wslsim {

// The Windows account whose profile cmd.exe reports: C:\Users\quill.
inline constexpr std::string_view WindowsUser = "quill";
// The uid and gid given to a distribution's default user.
inline constexpr uint32_t DefaultUserId = 1000;

enum class Provision {
  Fresh,        // a new, empty root: create everything
  FillMissing,  // an imported root: add only what is missing (a shell, passwd, ...)
};

// Creates or completes the root at `root` for a distribution dressed as
// `flavor`, with `user` as its default user ("root" for none).
[[nodiscard]] Status provisionRoot(const Home& home, const std::filesystem::path& root,
                                   const OsFlavor& flavor, std::string_view user, Provision mode);

// Gives the root a busybox with (present) or without the sha256sum applet;
// without it neither `sha256sum` nor `busybox sha256sum` can run there.
// Nothing to do where nothing runs inside (Windows).
[[nodiscard]] Status setSha256sum(const Home& home, const std::filesystem::path& root,
                                  bool present);

struct PasswdEntry {
  std::string name;
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::string home;
  std::string shell;
};

// Looks a user up by name or decimal uid in the root's /etc/passwd.
[[nodiscard]] Result<PasswdEntry> lookupUser(const std::filesystem::path& root,
                                             std::string_view nameOrUid);

// The portable part (identity.cpp).

// A plain file every root gets; `path` is relative to the root.
struct RootFile {
  std::string path;
  std::string text;
  uint32_t mode = 0644;
};
// /etc/os-release, passwd, group, profile and shells, and on a fresh Ubuntu
// root the /etc/wsl.conf Ubuntu's images ship.
std::vector<RootFile> identityFiles(const OsFlavor& flavor, std::string_view user, Provision mode);

// Looks a user up by name or decimal uid in the text of an /etc/passwd.
[[nodiscard]] Result<PasswdEntry> findUser(std::string_view passwd, std::string_view nameOrUid);

}  // namespace quill::wslsim
