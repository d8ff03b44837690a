// A simulated distribution's file system: a folder holding busybox (Debian's
// busybox-static) with its applet links, identity files (/etc/os-release,
// /etc/passwd, /etc/group), a default user with a home folder, and the WSL
// stand-ins /usr/bin/wslpath and /usr/bin/cmd.exe.
//
// Roots are cheap: busybox is copied once into <home>/lib and hard-linked
// into every root (a copy only when the file systems differ), everything else
// is a few small files and a few hundred symbolic links.
//
// Every path inside a root is resolved with the root as "/" (openat2
// RESOLVE_IN_ROOT), so links inside an imported archive can never make the
// simulator write outside the root.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/unique_fd.h"
#include "wslsim/catalogue.h"
#include "wslsim/home.h"

namespace quill::wslsim {

using core::UniqueFd;

// The Windows account whose profile cmd.exe reports: C:\Users\quill.
inline constexpr std::string_view WindowsUser = "quill";
// The uid and gid given to a distribution's default user.
inline constexpr uid_t DefaultUserId = 1000;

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
[[nodiscard]] Status setSha256sum(const Home& home, const std::filesystem::path& root,
                                  bool present);

struct PasswdEntry {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
  std::string shell;
};

// Looks a user up by name or decimal uid in the root's /etc/passwd.
[[nodiscard]] Result<PasswdEntry> lookupUser(const std::filesystem::path& root,
                                             std::string_view nameOrUid);

// Opens `rel` (relative to the root, or absolute within it) with the root as
// "/": symbolic links cannot lead outside it.
[[nodiscard]] Result<UniqueFd> openInRoot(int rootFd, std::string_view rel, int flags,
                                          mode_t mode = 0);

}  // namespace quill::wslsim
