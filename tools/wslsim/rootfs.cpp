/*
 * Builds and patches a simulated distribution's root folder on Linux, reaching every entry through
 * descriptors resolved with the root as "/". provisionRoot opens a RootWriter on the root and lays
 * out the usual directories. It then places a busybox copy, kept once per home under lib, and
 * links its applets. Last it writes the identity files and the shell scripts that play wslpath,
 * cmd.exe and the package tool. setSha256sum swaps the root's busybox for the full copy or for a
 * byte-patched one whose sha256sum applet name is renamed, and restores or removes the sha256sum
 * links. RootWriter caches directory descriptors by relative path for the writer's lifetime, and
 * lookupUser reads the root's passwd through the same confined open.
 */
#include "wslsim/rootfs.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/files.h"
#include "core/strings.h"
#include "wslsim/open_in_root.h"
#include "wslsim/spawn.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

// Absolute target of every applet link; it resolves inside the distribution when a program runs
// there, not on the host.
constexpr std::string_view kBusyboxInRoot = "/bin/busybox";
// Relative to the root, as RootWriter expects; restoring sha256sum recreates only this one link.
constexpr std::string_view kSha256sumLink = "usr/bin/sha256sum";
// The sha256sum entry of busybox's sorted applet name table, with its
// neighbours so the match cannot hit a help text. The replacement keeps the
// table sorted, so lookups of every other applet are unchanged.
constexpr std::string_view kAppletTableSlice{"\0sha1sum\0sha256sum\0sha3sum\0", 27};
// Nine bytes, the same length as "sha256sum", so the patch overwrites in place and moves no other
// byte of the binary.
constexpr std::string_view kRenamedApplet = "sha256xxx";

// Applets a real distribution would not have under these names; the package
// tool stand-ins take their place where a flavor needs one.
bool skippedApplet(std::string_view rel) {
  // Compared against busybox --list-full lines, which carry no leading slash; bin/busybox is
  // excluded because the binary itself is placed there rather than a link to it.
  return rel == "bin/busybox" || rel == "linuxrc" || rel == "bin/rpm" ||
         rel == "usr/bin/rpm2cpio" || rel == "usr/bin/dpkg" || rel == "usr/bin/dpkg-deb";
}

// Runs under the root's /bin/sh. With -u, "C:\Users\x" has its drive lowercased and its
// backslashes flipped, giving /mnt/c/Users/x. With -w, /mnt/d/tmp gives "D:/tmp" and then
// "D:\tmp". Any other absolute path maps under //wsl.localhost/ plus WSL_DISTRO_NAME, or Linux
// when that is unset.
constexpr std::string_view kWslpath = R"SH(#!/bin/sh
# Stand-in for WSL's wslpath. -u (the default) turns a Windows path into the
# /mnt/<drive> path the distribution sees; -w and -m go the other way.
mode=-u
while [ $# -gt 0 ]; do
  case "$1" in
    -u|-w|-m) mode=$1; shift ;;
    -a) shift ;;
    --) shift; break ;;
    -*) echo "wslpath: $1: Invalid argument" >&2; exit 1 ;;
    *) break ;;
  esac
done
if [ $# -ne 1 ]; then
  echo "Usage: wslpath [-u|-w|-m] [-a] path" >&2
  exit 1
fi
p=$1
if [ "$mode" = -u ]; then
  case "$p" in
    [A-Za-z]:|[A-Za-z]:[\\/]*)
      drive=$(printf '%s' "${p%%:*}" | tr 'A-Z' 'a-z')
      rest=$(printf '%s' "${p#?:}" | tr '\\' '/')
      printf '/mnt/%s%s\n' "$drive" "$rest" ;;
    \\\\wsl.localhost\\*|\\\\wsl\$\\*)
      rest=$(printf '%s' "$p" | tr '\\' '/')
      rest=${rest#//*/*/}
      printf '/%s\n' "${rest#/}" ;;
    *) echo "wslpath: $p: Invalid argument" >&2; exit 1 ;;
  esac
  exit 0
fi
case "$p" in
  /mnt/[a-z]|/mnt/[a-z]/*)
    rest=${p#/mnt/?}
    drive=$(printf '%s' "${p#/mnt/}" | cut -c1 | tr 'a-z' 'A-Z')
    out="$drive:${rest:-/}" ;;
  /*) out="//wsl.localhost/${WSL_DISTRO_NAME:-Linux}$p" ;;
  *) echo "wslpath: $p: Invalid argument" >&2; exit 1 ;;
esac
if [ "$mode" = -w ]; then out=$(printf '%s' "$out" | tr '/' '\\'); fi
printf '%s\n' "$out"
)SH";

// %USERPROFILE% and friends expand from the simulated Windows account.
constexpr std::string_view kCmdExeTemplate = R"SH(#!/bin/sh
# Stand-in for Windows' cmd.exe reached through WSL interop. It answers
# "[/d] /c echo TEXT" with %VARIABLE% references expanded, ending the line with
# CR LF as the Windows console does; other commands are not recognised.
user='@USER@'
# Switches before /c (/d, /q, /s, /v:on, ...) change nothing here.
while [ $# -gt 0 ]; do
  case "$1" in
    /c|/C|/k|/K) shift; break ;;
    /*) shift ;;
    *) break ;;
  esac
done
line=$*
sub() {
  while :; do
    case "$line" in
      *"%$1%"*) line="${line%%"%$1%"*}$2${line#*"%$1%"}" ;;
      *) return 0 ;;
    esac
  done
}
case "$line" in
  echo|echo\ *)
    line=${line#echo}
    line=${line# }
    sub USERPROFILE "C:\\Users\\$user"
    sub USERNAME "$user"
    sub HOMEDRIVE "C:"
    sub HOMEPATH "\\Users\\$user"
    sub SystemRoot "C:\\Windows"
    sub APPDATA "C:\\Users\\$user\\AppData\\Roaming"
    sub LOCALAPPDATA "C:\\Users\\$user\\AppData\\Local"
    sub TEMP "C:\\Users\\$user\\AppData\\Local\\Temp"
    printf '%s\r\n' "$line"
    ;;
  ver)
    printf '\r\nMicrosoft Windows [Version 10.0.26100.3476]\r\n' ;;
  *)
    printf "'%s' is not recognized as an internal or external command,\r\noperable program or batch file.\r\n" "${line%% *}" >&2
    exit 1 ;;
esac
)SH";

// Resumes the search just after the inserted text, so text that a replacement inserted is never
// scanned again; here it fills the single @USER@ placeholder of the cmd.exe script.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
  return s;
}

// Leading slashes are dropped before splitting at the last slash: "/usr/bin/wslpath" gives
// {"usr/bin", "wslpath"}, and a bare "linuxrc" gets "." as its parent.
std::pair<std::string, std::string> splitRel(std::string_view rel) {
  while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  size_t slash = rel.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(rel)};
  return {std::string(rel.substr(0, slash)), std::string(rel.substr(slash + 1))};
}

// Creates files inside one root, every path resolved with the root as "/".
class RootWriter {
 public:
  // Creates the root folder on the host first (no error when it exists), then keeps an O_PATH
  // descriptor to it; every later operation resolves against that descriptor, never against the
  // host path again.
  static Result<RootWriter> open(const fs::path& root) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) return fail(systemError("mkdir " + root.string(), ec.value()));
    // O_PATH needs no read permission on the folder and gives a descriptor usable only as a base
    // for further lookups.
    int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(systemError("open " + root.string(), errno));
    return RootWriter(UniqueFd(fd));
  }

  int rootFd() const { return root_.get(); }

  // The last component is tested without following it, so a dangling symlink counts as present; a
  // parent that cannot be opened inside the root gives false, not an error.
  bool exists(std::string_view rel) {
    auto [dir, base] = splitRel(rel);
    auto d = dirFd(dir);
    if (!d) return false;
    struct stat st {};
    return ::fstatat(*d, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // Walks the path one component at a time, creating each under its parent's confined descriptor,
  // so "var/log" creates var and then var/log. Components already cached in dirs_ are skipped. The
  // mode is applied with chmod only to directories this call created, so the umask cannot narrow
  // it and existing directories keep their own mode.
  Status mkdirs(std::string_view rel, mode_t mode) {
    std::string path;
    for (auto part : core::split(rel, "/")) {
      if (part.empty()) continue;
      std::string parent = path.empty() ? "." : path;
      path = path.empty() ? std::string(part) : path + "/" + std::string(part);
      // A cached descriptor means the directory was already opened, so it exists and needs no
      // mkdirat.
      if (dirs_.contains(path)) continue;
      QUILL_ASSIGN_OR_RETURN(int pfd, dirFd(parent));
      if (::mkdirat(pfd, std::string(part).c_str(), mode) == 0) {
        QUILL_TRY(chmod(path, mode));
      } else if (errno != EEXIST) {
        return fail(systemError("mkdir " + path, errno));
      }
    }
    return ok();
  }

  // O_NOFOLLOW on the confined open makes a symlink in the last component fail, instead of
  // changing the mode of whatever the link points at.
  Status chmod(std::string_view rel, mode_t mode) {
    QUILL_ASSIGN_OR_RETURN(UniqueFd fd, openInRoot(rootFd(), rel, O_RDONLY | O_NOFOLLOW));
    if (::fchmod(fd.get(), mode) != 0) return fail(systemError("chmod " + std::string(rel), errno));
    return ok();
  }

  // An O_PATH descriptor with AT_EMPTY_PATH changes the ownership of the opened entry itself and
  // needs no read access to it.
  Status chown(std::string_view rel, uid_t uid, gid_t gid) {
    QUILL_ASSIGN_OR_RETURN(UniqueFd fd, openInRoot(rootFd(), rel, O_PATH | O_NOFOLLOW));
    if (::fchownat(fd.get(), "", uid, gid, AT_EMPTY_PATH) != 0) {
      return fail(systemError("chown " + std::string(rel), errno));
    }
    return ok();
  }

  // Writes a file, replacing whatever entry had the name (never following
  // it); with `keepExisting`, an existing entry is left alone.
  Status write(std::string_view rel, std::string_view data, mode_t mode, bool keepExisting) {
    // With keepExisting, any entry at the name counts as existing and is kept, including a
    // dangling symlink or a directory.
    if (keepExisting && exists(rel)) return ok();
    auto [dir, base] = splitRel(rel);
    // Missing parents are created 0755 on demand, so callers may name files in folders that do not
    // exist yet.
    QUILL_TRY(mkdirs(dir, 0755));
    QUILL_ASSIGN_OR_RETURN(int pfd, dirFd(dir));
    ::unlinkat(pfd, base.c_str(), 0);
    int fd =
        ::openat(pfd, base.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return fail(systemError("create " + std::string(rel), errno));
    UniqueFd owned(fd);
    QUILL_TRY(core::writeAll(fd, data));
    // The create mode passed to openat went through the umask, so the exact mode is set again on
    // the open descriptor.
    if (::fchmod(fd, mode) != 0) return fail(systemError("chmod " + std::string(rel), errno));
    return ok();
  }

  // The target is stored as given and not resolved. With keepExisting, an entry of any kind
  // already at the name is left alone, so files an imported root already has at an applet path
  // survive.
  Status symlink(std::string_view target, std::string_view rel, bool keepExisting) {
    auto [dir, base] = splitRel(rel);
    QUILL_TRY(mkdirs(dir, 0755));
    QUILL_ASSIGN_OR_RETURN(int pfd, dirFd(dir));
    if (::symlinkat(std::string(target).c_str(), pfd, base.c_str()) == 0) return ok();
    if (errno == EEXIST && keepExisting) return ok();
    return fail(systemError("symlink " + std::string(rel), errno));
  }

  // A missing parent directory and a missing entry both count as success, so removing an absent
  // file is a no-op.
  Status unlink(std::string_view rel) {
    auto [dir, base] = splitRel(rel);
    auto pfd = dirFd(dir);
    if (!pfd) return ok();
    if (::unlinkat(*pfd, base.c_str(), 0) != 0 && errno != ENOENT) {
      return fail(systemError("remove " + std::string(rel), errno));
    }
    return ok();
  }

  // Puts a hard link to `hostFile` at `rel` (a copy across file systems),
  // atomically replacing what was there.
  Status placeBinary(const fs::path& hostFile, std::string_view rel) {
    auto [dir, base] = splitRel(rel);
    QUILL_TRY(mkdirs(dir, 0755));
    QUILL_ASSIGN_OR_RETURN(int pfd, dirFd(dir));
    // The temporary name lives in the target's own directory, so the final renameat stays on one
    // file system and replaces the old entry in one step; a leftover from an earlier run is
    // removed first.
    std::string temp = "." + base + ".new";
    ::unlinkat(pfd, temp.c_str(), 0);
    // Hard linking shares the inode of the per-home copy. EXDEV (another file system), EPERM and
    // EMLINK fall back to copying the bytes, and any other error aborts.
    if (::linkat(AT_FDCWD, hostFile.c_str(), pfd, temp.c_str(), 0) != 0) {
      if (errno != EXDEV && errno != EPERM && errno != EMLINK) {
        return fail(systemError("link " + std::string(rel), errno));
      }
      QUILL_ASSIGN_OR_RETURN(std::string bytes, core::readFile(hostFile));
      // write takes root-relative paths, so the temporary name is rebuilt with its directory;
      // passing false lets write replace any stale entry.
      std::string tempRel = dir == "." ? temp : dir + "/" + temp;
      QUILL_TRY(write(tempRel, bytes, 0755, false));
    }
    // The rename's errno is saved before the cleanup unlink can overwrite it, and that saved value
    // is what gets reported.
    if (::renameat(pfd, temp.c_str(), pfd, base.c_str()) != 0) {
      int e = errno;
      ::unlinkat(pfd, temp.c_str(), 0);
      return fail(systemError("rename " + std::string(rel), e));
    }
    return ok();
  }

 private:
  explicit RootWriter(UniqueFd root) : root_(std::move(root)) {}

  // Returns a borrowed descriptor owned by dirs_ and valid while the writer lives. "." or empty
  // means the root itself. The first lookup of any other path opens it confined to the root and
  // caches it, so later calls skip the resolution.
  Result<int> dirFd(const std::string& dir) {
    if (dir == "." || dir.empty()) return rootFd();
    auto it = dirs_.find(dir);
    if (it != dirs_.end()) return it->second.get();
    QUILL_ASSIGN_OR_RETURN(UniqueFd fd, openInRoot(rootFd(), dir, O_PATH | O_DIRECTORY));
    int raw = fd.get();
    dirs_.emplace(dir, std::move(fd));
    return raw;
  }

  UniqueFd root_;
  // Keyed by root-relative path without a leading slash; the UniqueFd values close their
  // descriptors when the writer is destroyed.
  std::map<std::string, UniqueFd> dirs_;
};

// A non-empty environment override wins; otherwise the first executable of the two usual locations
// is used, and if neither exists /bin/busybox is returned so that the later read reports the
// failure.
fs::path hostBusybox() {
  if (const char* v = std::getenv(BusyboxVariable); v != nullptr && *v != '\0') return v;
  for (const char* p : {"/bin/busybox", "/usr/bin/busybox"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "/bin/busybox";
}

// lib/busybox and lib/busybox.applets, made once per home. Concurrent
// simulators may both build them; the renames make the last one win whole.
Result<fs::path> ensureBusybox(const Home& home) {
  fs::path lib = home.libDir();
  fs::path copy = lib / "busybox";
  fs::path applets = lib / "busybox.applets";
  // Both files present means an earlier run finished. The list is written after the copy, so a
  // copy left without its list is rebuilt together with a new list.
  if (::access(copy.c_str(), X_OK) == 0 && ::access(applets.c_str(), R_OK) == 0) return copy;
  fs::path source = hostBusybox();
  auto bytes = core::readFile(source);
  if (!bytes) {
    return fail(Error::wrap("busybox not found (install busybox-static or set " +
                                std::string(BusyboxVariable) + "): " + bytes.error().message(),
                            bytes.error(), ErrorKind::NotFound));
  }
  // Written under a temporary name and moved into place, so no reader ever executes a half-written
  // binary.
  QUILL_TRY(core::writeFileAtomic(copy, *bytes, {.tempPrefix = ".busybox-", .mode = 0755}));
  // The list comes from running the copy itself, so the links made later match this binary's
  // applets.
  QUILL_ASSIGN_OR_RETURN(std::string list, captureOutput({copy.string(), "--list-full"}));
  QUILL_TRY(core::writeFileAtomic(applets, list, {.tempPrefix = ".applets-", .mode = 0644}));
  return copy;
}

Result<std::vector<std::string>> appletLinks(const Home& home) {
  // Requires ensureBusybox to have run for this home; each non-blank line becomes one
  // root-relative link path unless skippedApplet excludes it.
  QUILL_ASSIGN_OR_RETURN(std::string list, core::readFile(home.libDir() / "busybox.applets"));
  std::vector<std::string> out;
  for (auto line : core::split(list, "\n")) {
    line = core::trimSpace(line);
    if (line.empty() || skippedApplet(line)) continue;
    out.emplace_back(line);
  }
  return out;
}

Result<fs::path> ensureBusyboxWithoutSha256sum(const Home& home) {
  QUILL_ASSIGN_OR_RETURN(fs::path full, ensureBusybox(home));
  fs::path patched = home.libDir() / "busybox-nosha256sum";
  // An executable patched file already present is reused as it is.
  if (::access(patched.c_str(), X_OK) == 0) return patched;
  QUILL_ASSIGN_OR_RETURN(std::string bytes, core::readFile(full));
  size_t at = bytes.find(kAppletTableSlice);
  // The slice must occur exactly once; no match, or a second match found after the first, refuses
  // the patch instead of risking the wrong bytes.
  if (at == std::string::npos || bytes.find(kAppletTableSlice, at + 1) != std::string::npos) {
    return fail("this busybox build has no recognisable sha256sum applet entry",
                ErrorKind::Unsupported);
  }
  // Offset 9 skips "\0sha1sum\0" (one NUL, seven letters, one NUL) and lands on the first byte of
  // "sha256sum", which is overwritten with kRenamedApplet.
  bytes.replace(at + 9, kRenamedApplet.size(), kRenamedApplet);
  QUILL_TRY(core::writeFileAtomic(patched, bytes, {.tempPrefix = ".busybox-", .mode = 0755}));
  return patched;
}

// The script prints the numbers 1 to f.packages, one per line, so counting its output lines yields
// the flavor's package count; with 0, seq prints nothing.
std::string packageToolScript(const OsFlavor& f) {
  return "#!/bin/sh\n# Stand-in package query: one line per installed package.\nexec seq " +
         std::to_string(f.packages) + "\n";
}

// apk goes to sbin, and every other tool name goes under usr/bin.
std::string packageToolPath(std::string_view tool) {
  if (tool == "apk") return "sbin/apk";
  return "usr/bin/" + std::string(tool);
}

}  // namespace

// Strips leading slashes, with an empty or all-slash path becoming ".". openat2 with
// RESOLVE_IN_ROOT makes "..", absolute paths and absolute symlinks resolve against rootFd, and
// RESOLVE_NO_MAGICLINKS refuses /proc-style links. O_CLOEXEC is always added. The mode is zeroed
// without O_CREAT because openat2 rejects a non-zero one. EINTR and EAGAIN, which openat2 can
// return when a concurrent rename races the lookup, are retried without limit.
Result<UniqueFd> openInRoot(int rootFd, std::string_view rel, int flags, mode_t mode) {
  size_t start = rel.find_first_not_of('/');
  std::string path(start == std::string_view::npos ? std::string_view(".") : rel.substr(start));
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
    if (fd >= 0) return UniqueFd(static_cast<int>(fd));
    if (errno != EINTR && errno != EAGAIN) return fail(systemError("open " + path, errno));
  }
}

Status provisionRoot(const Home& home, const fs::path& root, const OsFlavor& flavor,
                     std::string_view user, Provision mode) {
  // FillMissing makes every write keep existing entries, leaves the root's own mode alone, and
  // skips installing busybox when the root already has a shell.
  const bool keep = mode == Provision::FillMissing;
  QUILL_ASSIGN_OR_RETURN(RootWriter w, RootWriter::open(root));
  if (!keep) QUILL_TRY(w.chmod(".", 0755));

  // mkdirs leaves existing directories' modes untouched, so an imported root keeps its own
  // permissions here.
  for (const char* dir :
       {"bin", "sbin", "usr/bin", "usr/sbin", "usr/local/bin", "usr/local/sbin", "etc", "home",
        "proc", "dev", "sys", "run", "opt", "var/log", "var/lib", "mnt/c/Windows"}) {
    QUILL_TRY(w.mkdirs(dir, 0755));
  }
  // The profile folder under /mnt/c matches the Windows account that the cmd.exe script reports.
  QUILL_TRY(w.mkdirs("mnt/c/Users/" + std::string(WindowsUser), 0755));
  // Sticky, world-writable temp folders; an existing tmp or var/tmp keeps whatever mode it had.
  for (const char* dir : {"tmp", "var/tmp"}) {
    bool had = w.exists(dir);
    QUILL_TRY(w.mkdirs(dir, 01777));
    if (!had) QUILL_TRY(w.chmod(dir, 01777));
  }
  // root's home is created private only when absent; an existing one keeps its mode.
  if (!w.exists("root")) {
    QUILL_TRY(w.mkdirs("root", 0700));
  }

  // A root that brings its own shell keeps its own userland.
  if (!keep || !w.exists("bin/sh")) {
    QUILL_ASSIGN_OR_RETURN(fs::path busybox, ensureBusybox(home));
    QUILL_TRY(w.placeBinary(busybox, "bin/busybox"));
    QUILL_ASSIGN_OR_RETURN(std::vector<std::string> links, appletLinks(home));
    for (const auto& rel : links) QUILL_TRY(w.symlink(kBusyboxInRoot, rel, true));
  }

  // The script reports the fixed Windows account, whatever the distribution's own user is.
  std::string cmdExe = replaceAll(std::string(kCmdExeTemplate), "@USER@", WindowsUser);
  // identityFiles receives the provisioning mode so it can choose the files for fresh or imported
  // roots; writing with keep lets an imported root's own passwd or os-release survive.
  for (const RootFile& f : identityFiles(flavor, user, mode)) {
    QUILL_TRY(w.write(f.path, f.text, static_cast<mode_t>(f.mode), keep));
  }
  QUILL_TRY(w.write("usr/bin/wslpath", kWslpath, 0755, keep));
  QUILL_TRY(w.write("usr/bin/cmd.exe", cmdExe, 0755, keep));
  // Flavors without a package tool get no script; the location comes from packageToolPath.
  if (!flavor.packageTool.empty()) {
    QUILL_TRY(w.write(packageToolPath(flavor.packageTool), packageToolScript(flavor), 0755, keep));
  }

  // An empty user or root gets no folder under home; root's home is the root folder made above.
  if (!user.empty() && user != "root") {
    std::string homeDir = "home/" + std::string(user);
    if (!w.exists(homeDir)) {
      QUILL_TRY(w.mkdirs(homeDir, 0750));
      // Ownership needs privileges we may lack in a user-namespace run; the
      // distribution still works, with a home its user cannot write.
      if (::geteuid() == 0) QUILL_TRY(w.chown(homeDir, DefaultUserId, DefaultUserId));
    }
  }
  return ok();
}

Status setSha256sum(const Home& home, const fs::path& root, bool present) {
  QUILL_ASSIGN_OR_RETURN(RootWriter w, RootWriter::open(root));
  // Only a root holding bin/busybox has its binary swapped; a root with its own userland keeps it.
  bool hasBusybox = w.exists("bin/busybox");
  if (present) {
    // Restoring puts back the full copy and recreates only usr/bin/sha256sum; the other applet
    // links were never removed.
    if (!hasBusybox) return ok();
    QUILL_ASSIGN_OR_RETURN(fs::path busybox, ensureBusybox(home));
    QUILL_TRY(w.placeBinary(busybox, "bin/busybox"));
    return w.symlink(kBusyboxInRoot, kSha256sumLink, true);
  }
  // The patched binary's applet table no longer holds the name, so `busybox sha256sum` fails too,
  // not just the links removed below.
  if (hasBusybox) {
    QUILL_ASSIGN_OR_RETURN(fs::path patched, ensureBusyboxWithoutSha256sum(home));
    QUILL_TRY(w.placeBinary(patched, "bin/busybox"));
  }
  // Every one of these locations is removed even without busybox, so a root's own sha256sum at
  // these paths also goes.
  for (const char* rel : {"usr/bin/sha256sum", "bin/sha256sum", "usr/local/bin/sha256sum"}) {
    QUILL_TRY(w.unlink(rel));
  }
  return ok();
}

// passwd is opened through openInRoot, so in an imported root a passwd that is a symlink resolves
// inside the root, never to a host file.
Result<PasswdEntry> lookupUser(const fs::path& root, std::string_view nameOrUid) {
  int rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return fail(systemError("open " + root.string(), errno));
  UniqueFd rootOwned(rootFd);
  QUILL_ASSIGN_OR_RETURN(UniqueFd fd, openInRoot(rootFd, "etc/passwd", O_RDONLY));
  std::string text;
  char buf[8192];
  // Reads until end of file or error; a read error after some data just ends the text, and EINTR
  // is retried.
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    // Stops once more than 4 MiB (4u << 20 bytes) has been read; the last line may then be cut,
    // and findUser sees it cut.
    if (text.size() > (4u << 20)) break;
  }
  return findUser(text, nameOrUid);
}

}  // namespace quill::wslsim
