// The command line of a run inside a distribution, and the checks every
// system makes before running it: the distribution (by GUID, name or the
// default), its state, the user; a stopped distribution starts (after the
// boot delay, when one is set). With the idle stop on, the run is recorded as
// a session of the distribution while it lasts.
#include "wslsim/exec.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/paths.h"
#include "core/strings.h"
#include "wslsim/host.h"

namespace quill::wslsim {

namespace {

// The run is over: the distribution becomes idle when it was the last.
void endSession(Call& c, const std::string& id, const Session& me) {
  (void)c.home.update([&](State& s) -> Status {
    Distro* d = s.findById(id);
    if (d == nullptr) return ok();
    std::erase(d->sessions, me);
    if (d->sessions.empty() && d->state == DistroState::Running) {
      d->idleSinceMs = simNowMs(s.switches);
    }
    return ok();
  });
}

}  // namespace

int execCommand(Call& c, const std::vector<std::string>& args) {
  ExecRequest r;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "-d" || a == "--distribution") {
      if (!value(r.name)) return invalidArgument(c, a);
    } else if (a == "--distribution-id") {
      if (!value(r.id)) return invalidArgument(c, a);
    } else if (a == "-u" || a == "--user") {
      if (!value(r.user)) return invalidArgument(c, a);
    } else if (a == "--cd") {
      if (!value(r.cwd)) return invalidArgument(c, a);
    } else if (a == "--shell-type") {
      if (!value(r.shellType)) return invalidArgument(c, a);
      if (r.shellType != "standard" && r.shellType != "login" && r.shellType != "none") {
        return invalidArgument(c, r.shellType);
      }
    } else if (a == "-e" || a == "--exec") {
      r.mode = RunMode::Direct;
      r.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      if (r.command.empty()) return invalidArgument(c, a);
      break;
    } else if (a == "--") {
      r.mode = RunMode::Shell;
      r.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (a == "--system") {
      return failWith(c, "The system distribution is not simulated.", "Wsl/E_NOTIMPL");
    } else if (!a.empty() && a.front() == '-') {
      return invalidArgument(c, a);
    } else {
      r.mode = RunMode::Shell;
      r.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
  }
  if (r.mode == RunMode::Shell && r.command.empty()) r.mode = RunMode::Login;
  if (r.mode == RunMode::Shell && r.shellType == "none") r.mode = RunMode::Direct;

  const State& s = c.state;
  const Distro* d = nullptr;
  if (!r.id.empty()) {
    d = s.findById(r.id);
  } else if (!r.name.empty()) {
    d = s.findByName(r.name);
  } else {
    d = s.findById(s.defaultId);
    if (d == nullptr) return noDistributions(c);
  }
  if (d == nullptr) return distroNotFound(c);
  if (d->state != DistroState::Running && d->state != DistroState::Stopped) {
    return failWith(c,
                    "The distribution cannot be started while it is " +
                        core::toLowerAscii(stateWord(d->state)) + ".",
                    "Wsl/Service/WSL_E_DISTRO_BUSY");
  }

  std::string userName = r.user.empty() ? d->user : r.user;
  auto pw = lookupUser(core::pathFromUtf8(d->root), userName);
  if (!pw) {
    return failWith(c, "The user " + userName + " does not exist in " + d->name + ".",
                    "Wsl/Service/CreateInstance/WSL_E_USER_NOT_FOUND");
  }

  const std::string id = d->id;
  // A cold start takes a while; a wsl.exe killed meanwhile leaves it stopped.
  if (d->state == DistroState::Stopped && s.switches.bootDelayMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(s.switches.bootDelayMs));
  }
  const bool track = s.switches.idleStopMs > 0 && d->version == 2;
  const Session me = track ? currentSession() : Session{};
  if (d->state == DistroState::Stopped || track) {
    Status started = c.home.update([&](State& now) -> Status {
      Distro* cur = now.findById(id);
      if (cur == nullptr) return ok();
      if (cur->state == DistroState::Stopped) cur->state = DistroState::Running;
      if (track && cur->state == DistroState::Running) {
        cur->sessions.push_back(me);
        cur->idleSinceMs = 0;
      }
      return ok();
    });
    if (!started) return failWith(c, started.error().message(), "Wsl/Service/E_FAIL");
  }
  if (!track) return runInside(c, *d, *pw, r);

  r.wait = true;
  int rc = runInside(c, *d, *pw, r);
  endSession(c, id, me);
  return rc;
}

}  // namespace quill::wslsim
