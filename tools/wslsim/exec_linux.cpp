// Running a program inside a distribution for real (Linux): a private mount
// namespace (inside a user namespace that maps the caller to the target
// user when we are not root), the root bind-mounted onto itself so `df -h /`
// reports it, /proc and /dev mounted, chroot, the distribution's user, then
// execve in place: standard input, output and the exit status are the
// program's own. With the idle stop on, wsl.exe instead forks and waits for
// the program, so it can record when the program ended.
//
// Build machines often run us in a plain chroot, where "/" is no mount
// point: root then makes the mounts private from the namespace's own root
// (see makeMountsPrivate); a non-root user gets no user namespace there at
// all, which is reported in one line with the way out.
//
// Nothing after the chroot needs a file of the host: the sanitizer runtimes
// and libraries are already loaded and the program is exec'd at once.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/strings.h"
#include "wslsim/exec.h"
#include "wslsim/open_in_root.h"

extern char** environ;

namespace quill::wslsim {

namespace {

constexpr const char* kPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

bool writeProcFile(const char* path, const std::string& text) {
  UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
  if (!fd) return false;
  return ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Mounts onto a directory of the root that was opened with the root as "/",
// so a link planted inside the distribution cannot redirect the mount.
Result<std::string> mountPoint(int rootFd, const char* rel, UniqueFd& keep) {
  if (::mkdirat(rootFd, rel, 0755) != 0 && errno != EEXIST) {
    return fail(systemError(std::string("mkdir /") + rel, errno));
  }
  QUILL_ASSIGN_OR_RETURN(keep, openInRoot(rootFd, rel, O_PATH | O_DIRECTORY | O_NOFOLLOW));
  return "/proc/self/fd/" + std::to_string(keep.get());
}

// Whether "/" is a mount point, from the mount table; false in a plain
// chroot (whose own mount point lies outside it) and when /proc is missing.
bool rootIsMountPoint() {
  std::ifstream table("/proc/self/mountinfo");
  std::string id, parent, device, source, mountPoint, rest;
  while (table >> id >> parent >> device >> source >> mountPoint && std::getline(table, rest)) {
    if (mountPoint == "/") return true;
  }
  return false;
}

// One line naming why a non-root user got no user namespace and what to do.
std::string userNamespaceRefused(int err) {
  std::string why = std::string("no user namespace (") + std::strerror(err) + "): ";
  if (err == EPERM && !rootIsMountPoint()) {
    return why +
           "a non-root user gets none inside a chroot (\"/\" is not a mount point); "
           "run as root, or outside the chroot";
  }
  return why +
         "the kernel refuses them to non-root users (kernel.unprivileged_userns_clone, "
         "user.max_user_namespaces); run as root";
}

// Makes every mount of this (new) namespace private, so nothing mounted here
// shows up outside. That takes "/" as a mount point; in a plain chroot the
// mount holding it is reachable only from the namespace's own root, so root
// steps out to there (climbing ".." from a working folder left outside a
// second chroot), changes the propagation, and comes back. Only this
// namespace's copies of the mounts change.
Status makeMountsPrivate(const std::string& inside) {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return ok();
  if (errno != EINVAL || ::geteuid() != 0) return fail(systemError("make mounts private", errno));
  int raw = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return fail(systemError("open /", errno));
  UniqueFd chrootRoot(raw);
  if (::chdir("/") != 0 || ::chroot(inside.c_str()) != 0) {
    return fail(systemError("leave the chroot", errno));
  }
  for (int depth = 0; depth < 4096; ++depth) {
    struct stat here {
    }, up{};
    if (::stat(".", &here) != 0 || ::stat("..", &up) != 0) {
      return fail(systemError("leave the chroot", errno));
    }
    if (here.st_dev == up.st_dev && here.st_ino == up.st_ino) break;
    if (::chdir("..") != 0) return fail(systemError("leave the chroot", errno));
  }
  if (::chroot(".") != 0) return fail(systemError("leave the chroot", errno));
  int err = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? 0 : errno;
  if (::fchdir(chrootRoot.get()) != 0 || ::chroot(".") != 0) {
    return fail(systemError("return to the chroot", errno));
  }
  if (err != 0) return fail(systemError("make mounts private", err));
  return ok();
}

// Enters the root as `pw`; on success the process is ready to exec.
Status enterRoot(const std::string& root, const PasswdEntry& pw, const std::string& cwd) {
  const bool hostRoot = ::geteuid() == 0;
  if (hostRoot) {
    if (::unshare(CLONE_NEWNS) != 0) return fail(systemError("unshare(CLONE_NEWNS)", errno));
  } else {
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return fail(userNamespaceRefused(errno));
    // The caller becomes the target user inside; nobody else exists there.
    if (!writeProcFile("/proc/self/setgroups", "deny") ||
        !writeProcFile("/proc/self/uid_map",
                       std::to_string(pw.uid) + " " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map",
                       std::to_string(pw.gid) + " " + std::to_string(gid) + " 1")) {
      return fail(systemError("write user namespace maps", errno));
    }
  }
  QUILL_TRY(makeMountsPrivate(root));
  if (::mount(root.c_str(), root.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return fail(systemError("bind " + root, errno));
  }
  // Opened after the bind, so the mounts below land on the bound tree.
  int raw = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return fail(systemError("open " + root, errno));
  UniqueFd rootFd(raw);

  UniqueFd procDir, devDir;
  QUILL_ASSIGN_OR_RETURN(std::string proc, mountPoint(rootFd.get(), "proc", procDir));
  if (::mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 &&
      ::mount("/proc", proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return fail(systemError("mount /proc", errno));
  }
  QUILL_ASSIGN_OR_RETURN(std::string dev, mountPoint(rootFd.get(), "dev", devDir));
  if (::mount("/dev", dev.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return fail(systemError("mount /dev", errno));
  }
  if (::fchdir(rootFd.get()) != 0 || ::chroot(".") != 0) return fail(systemError("chroot", errno));
  if (hostRoot) {
    gid_t groups[] = {pw.gid};
    if (::setgroups(1, groups) != 0 || ::setgid(pw.gid) != 0 || ::setuid(pw.uid) != 0) {
      return fail(systemError("switch to user " + pw.name, errno));
    }
  }
  if (::chdir(cwd.c_str()) != 0) return fail(systemError("chdir " + cwd, errno));
  return ok();
}

std::vector<std::string> programEnvironment(const Distro& d, const PasswdEntry& pw) {
  std::vector<std::string> env = {
      "HOME=" + pw.home,
      "USER=" + pw.name,
      "LOGNAME=" + pw.name,
      "SHELL=" + (pw.shell.empty() ? std::string("/bin/sh") : pw.shell),
      std::string("PATH=") + kPath,
      "LANG=C.UTF-8",
      "WSL_DISTRO_NAME=" + d.name,
      "HOSTTYPE=x86_64",
  };
  const char* term = std::getenv("TERM");
  env.push_back("TERM=" + std::string(term != nullptr && *term != '\0' ? term : "xterm-256color"));
  // WSLENV names Windows variables shared with Linux ("NAME/flags:...").
  if (const char* share = std::getenv("WSLENV")) {
    for (auto item : core::split(share, ":")) {
      std::string name(item.substr(0, item.find('/')));
      if (name.empty()) continue;
      if (const char* v = std::getenv(name.c_str())) env.push_back(name + "=" + v);
    }
  }
  return env;
}

std::string workingDirectory(const std::string& cd, const PasswdEntry& pw) {
  if (cd.empty() || cd == "~") return pw.home.empty() ? "/" : pw.home;
  if (cd.starts_with("~/")) return pw.home + cd.substr(1);
  if (cd.size() >= 2 && cd[1] == ':' && std::isalpha(static_cast<unsigned char>(cd[0]))) {
    std::string rest = cd.substr(2);
    for (char& ch : rest) {
      if (ch == '\\') ch = '/';
    }
    return "/mnt/" + core::toLowerAscii(cd.substr(0, 1)) + rest;
  }
  return cd;
}

// execve with a PATH search inside the root; returns the errno of the most
// telling failure.
int execute(const std::vector<std::string>& argv, const std::string& program,
            const std::vector<std::string>& env) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (program.find('/') != std::string::npos) {
    ::execve(program.c_str(), args.data(), envp.data());
    return errno;
  }
  int result = ENOENT;
  for (auto dir : core::split(kPath, ":")) {
    std::string candidate = std::string(dir) + "/" + program;
    ::execve(candidate.c_str(), args.data(), envp.data());
    if (errno != ENOENT && errno != ENOTDIR) result = errno;
  }
  return result;
}

std::string basename(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runInside(Call& c, const Distro& d, const PasswdEntry& pw, const ExecRequest& r) {
  std::string shell = pw.shell.empty() ? "/bin/sh" : pw.shell;
  std::vector<std::string> argv;
  std::string program;
  switch (r.mode) {
    case RunMode::Direct:
      argv = r.command;
      program = argv.front();
      break;
    case RunMode::Shell:
      argv = {shell};
      if (r.shellType == "login") argv.push_back("-l");
      argv.push_back("-c");
      argv.push_back(core::join(r.command, " "));
      program = shell;
      break;
    case RunMode::Login:
      argv = {std::string("-").append(basename(shell))};
      program = shell;
      break;
  }
  std::vector<std::string> env = programEnvironment(d, pw);
  auto enterAndExecute = [&]() {
    if (Status entered = enterRoot(d.root, pw, workingDirectory(r.cwd, pw)); !entered) {
      return failWith(c, "The distribution could not be started: " + entered.error().message(),
                      "Wsl/Service/CreateInstance/E_FAIL");
    }
    int err = execute(argv, program, env);
    return failWith(c, "execvpe(" + program + ") failed: " + std::strerror(err),
                    "Wsl/Service/CreateProcess/E_FAIL");
  };
  if (!r.wait) return enterAndExecute();

  pid_t child = ::fork();
  if (child < 0) {
    return failWith(c, std::string("fork failed: ") + std::strerror(errno),
                    "Wsl/Service/CreateProcess/E_FAIL");
  }
  if (child == 0) ::_exit(enterAndExecute());
  // Keyboard signals reach the program itself (same process group); wsl.exe
  // stays to report how it ended.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return failWith(c, "wait failed", "Wsl/Service/CreateProcess/E_FAIL");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string whyProgramsCannotRun() {
  char folder[] = "/tmp/wslsim-probe-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return systemError("mkdtemp", errno).message();
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return systemError("pipe", errno).message();
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  pid_t child = ::fork();
  if (child == 0) {
    PasswdEntry self{.name = "probe", .uid = ::getuid(), .gid = ::getgid()};
    Status entered = enterRoot(folder, self, "/");
    std::string why = entered ? "" : entered.error().message();
    ssize_t written = ::write(writeEnd.get(), why.data(), why.size());
    ::_exit(written == static_cast<ssize_t>(why.size()) ? 0 : 1);
  }
  writeEnd.reset();
  std::string why;
  if (child < 0) {
    why = systemError("fork", errno).message();
  } else {
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(readEnd.get(), buffer, sizeof buffer)) > 0) why.append(buffer, n);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (const char* made : {"/proc", "/dev", ""}) ::rmdir((std::string(folder) + made).c_str());
  return why;
}

}  // namespace quill::wslsim
