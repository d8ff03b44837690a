/*
 * Provides the pieces the mirror tests need from the machine itself: a self-signed certificate
 * made by the openssl command, a real nginx serving a folder on loopback over HTTP and HTTPS, and
 * a size-limited tmpfs mount. runQuietly underlies both the certificate step and nginx's
 * configuration check. Nginx::start binds both ports first, writes a config naming them, has nginx
 * test it, then forks nginx with the bound sockets inherited. Each failure path fills the caller's
 * error text and returns an empty or null result instead of throwing. Destructors stop the nginx
 * master and detach the tmpfs.
 */
#include "fixtures.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

extern char** environ;

namespace quill::mirror::testing {

namespace fs = std::filesystem;

namespace {

// The returned pointers point into argv's strings, so argv must outlive the result and stay
// unchanged; the trailing nullptr is the terminator that the exec and spawn calls require.
std::vector<char*> cArgs(std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (auto& a : argv) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

// A listening socket on 127.0.0.1 with a port chosen by the kernel, left
// inheritable for nginx.
int listenLoopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // The zeroed address leaves the port at 0, so bind lets the kernel pick a free port, which
  // getsockname then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    return -1;
  }
  // The kernel stores the port in network byte order; ntohs turns it into the host value used in
  // the config and the URLs.
  port = ntohs(addr.sin_port);
  return fd;
}

// Checks a fixed list of paths and returns the first executable one; an empty string means none
// was found, which start reports as nginx not being installed.
std::string findNginx() {
  for (const char* p : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return {};
}

}  // namespace

// The copy exists because cArgs needs mutable strings while the caller's vector is const.
bool runQuietly(const std::vector<std::string>& argv) {
  std::vector<std::string> args = argv;
  auto c = cArgs(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are reopened on /dev/null in the child only, so the tool's chatter never
  // reaches the test output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = ::posix_spawnp(&pid, c[0], &actions, nullptr, c.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  // A signal can interrupt waitpid with EINTR; the loop retries so the child is always reaped
  // before its status is read.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TestCertificate makeCertificate(const fs::path& dir, std::string& error) {
  TestCertificate cert{dir / "cert.pem", dir / "key.pem"};
  if (!runQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                   "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", cert.KeyFile.string(),
                   "-out", cert.CertFile.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"})) {
    error = "the openssl tool could not make a test certificate";
    return {};
  }
  return cert;
}

std::unique_ptr<Nginx> Nginx::start(const fs::path& root, const TestCertificate& cert,
                                    const fs::path& workDir, std::string& error,
                                    const std::string& httpsExtra) {
  std::string binary = findNginx();
  if (binary.empty()) {
    error = "nginx is not installed (scripts/setup installs nginx-light)";
    return nullptr;
  }
  // The constructor is private, so start creates the object with new and fills the ports and pid
  // directly.
  std::unique_ptr<Nginx> server(new Nginx());
  int httpFd = listenLoopback(server->httpPort_);
  int httpsFd = listenLoopback(server->httpsPort_);
  if (httpFd < 0 || httpsFd < 0) {
    error = std::string("cannot listen on loopback: ") + std::strerror(errno);
    return nullptr;
  }

  // The config is written inside its own block so the ofstream is flushed and closed before nginx
  // -t reads the file.
  fs::path conf = workDir / "nginx.conf";
  {
    std::ofstream out(conf);
    std::string w = workDir.string();
    out << "daemon off;\nmaster_process on;\nworker_processes 1;\n";
    // When running as root, this keeps nginx workers as root instead of switching to nginx's
    // default user.
    if (::geteuid() == 0) out << "user root;\n";
    // Every path nginx writes, including the pid file, logs and temp folders, is placed under
    // workDir, so nginx needs no access to its built-in system directories.
    out << "pid " << w << "/nginx.pid;\n"
        << "error_log " << w << "/error.log warn;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  access_log off;\n  sendfile on;\n"
        << "  default_type application/octet-stream;\n"
        << "  client_body_temp_path " << w << "/body;\n"
        << "  proxy_temp_path " << w << "/proxy;\n"
        << "  fastcgi_temp_path " << w << "/fastcgi;\n"
        << "  uwsgi_temp_path " << w << "/uwsgi;\n"
        << "  scgi_temp_path " << w << "/scgi;\n"
        << "  server { listen 127.0.0.1:" << server->httpPort_ << "; root " << root.string()
        << "; }\n"
        << "  server { listen 127.0.0.1:" << server->httpsPort_ << " ssl; root " << root.string()
        << ";\n    ssl_certificate " << cert.CertFile.string() << ";\n    ssl_certificate_key "
        << cert.KeyFile.string() << ";\n    " << httpsExtra << "\n  }\n}\n";
  }
  // Checking the config with -t first turns a bad httpsExtra directive into a clear error here,
  // rather than an nginx process that exits right after the fork.
  if (!runQuietly({binary, "-t", "-q", "-e", (workDir / "error.log").string(), "-c", conf.string(),
                   "-p", workDir.string()})) {
    ::close(httpFd);
    ::close(httpsFd);
    error = "nginx refused the generated configuration " + conf.string();
    return nullptr;
  }

  // nginx takes inherited listening sockets from the NGINX variable as descriptors separated by
  // semicolons; both sockets were opened without close-on-exec, so they survive execve.
  std::string inherited = "NGINX=" + std::to_string(httpFd) + ";" + std::to_string(httpsFd) + ";";
  std::vector<std::string> args = {
      binary, "-e", (workDir / "error.log").string(), "-c", conf.string(), "-p", workDir.string()};
  auto c = cArgs(args);
  std::vector<char*> env;
  // The child gets a copy of this process's environment plus the NGINX entry; the pointers only
  // need to last until execve.
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(inherited.data());
  env.push_back(nullptr);
  std::string logPath = (workDir / "stderr.log").string();
  // O_CLOEXEC keeps this log descriptor out of nginx itself, while the dup2 copies made in the
  // child become nginx's stdout and stderr.
  int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

  pid_t pid = ::fork();
  // The child runs only dup2, execve and _exit; exit status 127 marks an exec failure.
  if (pid == 0) {
    if (logFd >= 0) {
      ::dup2(logFd, 1);
      ::dup2(logFd, 2);
    }
    ::execve(c[0], c.data(), env.data());
    ::_exit(127);
  }
  // The parent closes its copies of the sockets and the log, so the listening sockets stay open
  // only inside nginx.
  if (logFd >= 0) ::close(logFd);
  ::close(httpFd);
  ::close(httpsFd);
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  server->pid_ = pid;
  return server;
}

// pid_ stays at -1 unless start reached the fork, so a failed start never signals anything;
// SIGTERM asks the master to stop, and waitpid reaps it before the work folder goes away.
Nginx::~Nginx() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string Nginx::httpUrl(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string Nginx::httpsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

std::unique_ptr<SmallTmpfs> SmallTmpfs::mount(const fs::path& dir, size_t bytes,
                                              std::string& error) {
  std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  // The mount needs mount privileges; nosuid and nodev limit it, mode=0700 restricts the root
  // folder, and size caps its contents at the given number of bytes.
  if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error = std::string("cannot mount a tmpfs on ") + dir.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<SmallTmpfs>(new SmallTmpfs(dir));
}

// MNT_DETACH unmounts lazily, so files that are still open do not block tearing down the mount.
SmallTmpfs::~SmallTmpfs() { ::umount2(dir_.c_str(), MNT_DETACH); }

}  // namespace quill::mirror::testing
