// The plain files of every simulated root and the passwd lookup, shared by
// the Linux roots (rootfs.cpp) and the Windows stand-in's (rootfs_windows.cpp).
#include <charconv>

#include "core/strings.h"
#include "wslsim/rootfs.h"

namespace quill::wslsim {

namespace {

constexpr std::string_view kProfile = R"SH(# /etc/profile: login shells read this first.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
umask 022
if [ "$(id -u)" -eq 0 ]; then PS1='# '; else PS1='$ '; fi
)SH";

// Root always gets uid 0. Any other non-empty user gets DefaultUserId as both uid and gid, with
// home /home/<user> and shell /bin/sh.
std::string passwdText(std::string_view user) {
  std::string s = "root:x:0:0:root:/root:/bin/sh\n";
  if (!user.empty() && user != "root") {
    std::string u(user);
    s += u + ":x:" + std::to_string(DefaultUserId) + ":" + std::to_string(DefaultUserId) + ":" + u +
         ":/home/" + u + ":/bin/sh\n";
  }
  return s;
}

// A non-root user is added to sudo (gid 27) and gets a group of its own whose gid equals
// DefaultUserId.
std::string groupText(std::string_view user) {
  std::string s = "root:x:0:\n";
  if (!user.empty() && user != "root") {
    std::string u(user);
    s += "sudo:x:27:" + u + "\n";
    s += u + ":x:" + std::to_string(DefaultUserId) + ":\n";
  }
  return s;
}

}  // namespace

std::vector<RootFile> identityFiles(const OsFlavor& flavor, std::string_view user, Provision mode) {
  std::vector<RootFile> files = {
      {"etc/os-release", osReleaseText(flavor)},
      {"etc/passwd", passwdText(user)},
      {"etc/group", groupText(user)},
      {"etc/profile", std::string(kProfile)},
      {"etc/shells", "/bin/sh\n/bin/ash\n"},
  };
  // Only fresh Ubuntu roots get wsl.conf. Other flavours and other provision modes get just the
  // five common files.
  if (mode == Provision::Fresh && flavor.id == "ubuntu") {
    // Ubuntu's WSL images ship this file.
    files.push_back({"etc/wsl.conf", "[boot]\nsystemd=true\n"});
  }
  return files;
}

// Lines with fewer than seven fields, or with a uid or gid that is not a number, are skipped. The
// first line whose name or uid text equals the argument wins, so "0" and "root" both find root.
Result<PasswdEntry> findUser(std::string_view passwd, std::string_view nameOrUid) {
  for (auto line : core::split(passwd, "\n")) {
    auto f = core::split(line, ":");
    if (f.size() < 7) continue;
    uint32_t uid = 0;
    uint32_t gid = 0;
    if (std::from_chars(f[2].data(), f[2].data() + f[2].size(), uid).ec != std::errc{}) continue;
    if (std::from_chars(f[3].data(), f[3].data() + f[3].size(), gid).ec != std::errc{}) continue;
    if (f[0] == nameOrUid || f[2] == nameOrUid) {
      return PasswdEntry{std::string(f[0]), uid, gid, std::string(f[5]), std::string(f[6])};
    }
  }
  return fail("user not found: " + std::string(nameOrUid), ErrorKind::NotFound);
}

}  // namespace quill::wslsim
