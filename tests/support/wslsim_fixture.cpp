#include "support/wslsim_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "core/files.h"
#include "wslsim/admin.h"
#include "wslsim/home.h"

extern char** environ;

namespace quill::test {

namespace fs = std::filesystem;
namespace sim = quill::wslsim;

namespace {

std::atomic<int> liveFixtures{0};

sim::Home homeOf(const fs::path& home, const fs::path& registry) {
  return sim::Home(home, registry);
}

void check(const Status& st, std::string_view what) {
  if (!st) ADD_FAILURE() << "wslsim: " << what << ": " << st.error().message();
}

SimDistro fromRecord(const sim::State& s, const sim::Distro& d) {
  return SimDistro{.name = d.name,
                   .id = d.id,
                   .basePath = d.basePath,
                   .root = d.root,
                   .state = std::string(sim::stateKey(d.state)),
                   .user = d.user,
                   .version = d.version,
                   .isDefault = s.isDefault(d),
                   .diskBytes = d.diskBytes};
}

std::optional<sim::DistroState> stateOf(std::string_view state) {
  auto st = sim::parseState(state);
  if (!st) ADD_FAILURE() << "wslsim: unknown state " << state;
  return st;
}

fs::path inside(const fs::path& root, std::string_view path) {
  std::string rel(path);
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  return root / rel;
}

}  // namespace

SimFault SimFault::accessDenied(std::string command) {
  return {.command = std::move(command), .exit = 1, .err = sim::failureText("access-denied")};
}

SimFault SimFault::notEnabled(std::string command) {
  return {.command = std::move(command), .exit = 1, .err = sim::failureText("not-enabled")};
}

SimFault SimFault::noVirtualization(std::string command) {
  return {.command = std::move(command), .exit = 1, .err = sim::failureText("no-virtualization")};
}

fs::path WslSim::binDir() { return QUILL_WSLSIM_BIN_DIR; }

WslSim::WslSim() {
  if (liveFixtures.fetch_add(1) != 0) {
    ADD_FAILURE() << "only one WslSim may exist at a time (it owns process environment variables)";
  }
  // Feeding standard input to a wsl.exe that exits early must fail the
  // write, not kill the test.
  std::signal(SIGPIPE, SIG_IGN);

  const char* path = std::getenv("PATH");
  env_.push_back(std::make_unique<ScopedEnv>(sim::HomeVariable, home_.string()));
  env_.push_back(std::make_unique<ScopedEnv>(sim::RegistryVariable, registry_.string()));
  env_.push_back(std::make_unique<ScopedEnv>(
      "PATH",
      binDir().string() + (path != nullptr && *path != '\0' ? ":" + std::string(path) : "")));
}

WslSim::~WslSim() { liveFixtures.fetch_sub(1); }

void WslSim::seed() const { check(sim::seedSample(homeOf(home_, registry_)), "seed"); }

SimDistro WslSim::add(const NewSimDistro& wanted) const {
  auto st = stateOf(wanted.state);
  if (!st) return {};
  sim::NewDistro n{.name = wanted.name,
                   .version = wanted.version,
                   .state = *st,
                   .makeDefault = wanted.makeDefault,
                   .user = wanted.user,
                   .os = wanted.os,
                   .basePath = wanted.basePath,
                   .diskBytes = wanted.diskBytes};
  auto added = sim::addDistro(homeOf(home_, registry_), n);
  if (!added) {
    ADD_FAILURE() << "wslsim: add " << wanted.name << ": " << added.error().message();
    return {};
  }
  return get(wanted.name);
}

void WslSim::remove(std::string_view name) const {
  check(sim::removeDistro(homeOf(home_, registry_), name), "remove");
}

std::vector<SimDistro> WslSim::list() const {
  auto s = homeOf(home_, registry_).snapshot();
  if (!s) {
    ADD_FAILURE() << "wslsim: " << s.error().message();
    return {};
  }
  std::vector<SimDistro> out;
  for (const auto& d : s->distros) out.push_back(fromRecord(*s, d));
  return out;
}

std::optional<SimDistro> WslSim::find(std::string_view name) const {
  auto s = homeOf(home_, registry_).snapshot();
  if (!s) {
    ADD_FAILURE() << "wslsim: " << s.error().message();
    return std::nullopt;
  }
  const sim::Distro* d = s->findByName(name);
  if (d == nullptr) return std::nullopt;
  return fromRecord(*s, *d);
}

SimDistro WslSim::get(std::string_view name) const {
  auto d = find(name);
  if (!d) {
    ADD_FAILURE() << "wslsim: no distribution named " << name;
    return {};
  }
  return *d;
}

fs::path WslSim::root(std::string_view name) const { return get(name).root; }

void WslSim::setState(std::string_view name, std::string_view state) const {
  if (auto st = stateOf(state)) {
    check(sim::setDistroState(homeOf(home_, registry_), name, *st), "set state");
  }
}

void WslSim::setDefault(std::string_view name) const {
  check(sim::setDefaultDistro(homeOf(home_, registry_), name), "set default");
}

void WslSim::setUser(std::string_view name, std::string_view user) const {
  check(sim::setDefaultUser(homeOf(home_, registry_), name, user), "set user");
}

std::string WslSim::readFile(std::string_view name, std::string_view path) const {
  auto text = core::readFile(inside(root(name), path));
  if (!text) {
    ADD_FAILURE() << "wslsim: read " << path << " in " << name << ": " << text.error().message();
    return {};
  }
  return *text;
}

void WslSim::writeFile(std::string_view name, std::string_view path,
                       std::string_view content) const {
  fs::path file = inside(root(name), path);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  check(core::writeFileAtomic(file, content, {.mode = 0644, .createParents = false}), "write file");
}

bool WslSim::exists(std::string_view name, std::string_view path) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(inside(root(name), path), ec));
}

void WslSim::fault(const SimFault& f) const {
  sim::Fault x{.command = f.command,
               .distro = f.distro,
               .exit = f.exit,
               .out = f.out,
               .err = f.err,
               .delayMs = f.delayMs,
               .encoding = f.encoding,
               .run = f.run,
               .times = f.times};
  check(sim::addFault(homeOf(home_, registry_), x), "fault");
}

void WslSim::clearFaults(std::string_view command) const {
  check(sim::clearFaults(homeOf(home_, registry_), command), "clear faults");
}

void WslSim::chineseListing(bool on) const {
  check(sim::setChineseListing(homeOf(home_, registry_), on), "locale");
}

void WslSim::stateWord(std::string_view state, std::string_view word) const {
  if (auto st = stateOf(state)) {
    check(sim::setStateWord(homeOf(home_, registry_), *st, word), "state word");
  }
}

void WslSim::onlineHeader(std::string_view header) const {
  check(sim::setOnlineHeader(homeOf(home_, registry_), header), "online header");
}

void WslSim::helpOptions(std::vector<std::string> dropped, bool shortText) const {
  check(sim::setHelp(homeOf(home_, registry_), std::move(dropped), shortText), "help");
}

void WslSim::removeSha256sum(std::string_view name) const {
  check(sim::setSha256sumPresent(homeOf(home_, registry_), name, false), "remove sha256sum");
}

void WslSim::restoreSha256sum(std::string_view name) const {
  check(sim::setSha256sumPresent(homeOf(home_, registry_), name, true), "restore sha256sum");
}

void WslSim::resetSwitches() const {
  check(sim::resetSwitches(homeOf(home_, registry_)), "reset switches");
}

SimRun WslSim::wsl(const std::vector<std::string>& args, std::string_view input, bool utf8) const {
  SimRun result;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).starts_with("WSL_UTF8=")) continue;
    env.emplace_back(*e);
  }
  if (utf8) env.emplace_back("WSL_UTF8=1");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = wslExe().string();
  std::vector<char*> argv{exe.data()};
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "wslsim: pipe failed";
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    ADD_FAILURE() << "wslsim: cannot start " << exe;
    return result;
  }

  // Feed input and drain both outputs together so no pipe fills up.
  int inFd = in[1];
  if (input.empty()) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = out[0], errFd = err[0];
  while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == inFd) {
        ssize_t w = ::write(inFd, input.data(), input.size());
        if (w > 0) input.remove_prefix(static_cast<size_t>(w));
        if (w < 0 && errno != EAGAIN && errno != EINTR) input = {};
        if (input.empty()) {
          ::close(inFd);
          inFd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == outFd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(fds[i].fd);
        (fds[i].fd == outFd ? outFd : errFd) = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace quill::test
