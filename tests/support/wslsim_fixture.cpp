/*
 * Carries out each WslSim request by calling the simulator library on a Home built from the
 * fixture's home folder and registry, then turning the library's records into the test-facing Sim
 * structs. Each call gets a fresh Home from simHome(), so nothing is cached here and every read
 * sees the simulator as it is at that moment. A library error becomes a non-fatal ADD_FAILURE,
 * through check() or a message written in place, and the member returns an empty value, so the
 * test keeps running and fails at the end instead of aborting. File access goes straight to a
 * distribution's host root through inside().
 */
#include "support/wslsim_fixture.h"

// The fixture's portable part; the environment, the process and the change
// notifications are each system's (wslsim_fixture_posix.cpp,
// wslsim_fixture_windows.cpp).
#include "core/files.h"
#include "core/paths.h"
#include "wslsim/admin.h"
#include "wslsim/exec.h"
#include "wslsim/home.h"

namespace quill::test {

namespace fs = std::filesystem;
namespace sim = quill::wslsim;

namespace {

// Non-fatal, so the caller carries on after a failure; `what` names the step in the message.
void check(const Status& st, std::string_view what) {
  if (!st) ADD_FAILURE() << "wslsim: " << what << ": " << st.error().message();
}

// The state enum is turned into its key word by stateKey. isDefault is asked of the whole State
// `s`, which is why the snapshot is passed in with the record.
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

// An unknown word fails the test and yields nullopt, so callers skip the library call rather than
// send a state that does not exist.
std::optional<sim::DistroState> stateOf(std::string_view state) {
  auto st = sim::parseState(state);
  if (!st) ADD_FAILURE() << "wslsim: unknown state " << state;
  return st;
}

// Leading slashes are stripped because appending an absolute path to a std::filesystem::path
// replaces it: root / "/etc/wsl.conf" would give the host's "/etc/wsl.conf", while "etc/wsl.conf"
// gives root/etc/wsl.conf.
fs::path inside(const fs::path& root, std::string_view path) {
  std::string rel(path);
  while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  return root / core::pathFromUtf8(rel);
}

}  // namespace

// A function-local static, so the library is asked once per process, and C++ makes its first
// initialisation thread-safe.
const std::string& WslSim::whyProgramsCannotRun() {
  static const std::string why = sim::whyProgramsCannotRun();
  return why;
}

SimFault SimFault::accessDenied(std::string command) {
  return {.command = std::move(command), .exit = 1, .error = "access-denied"};
}

SimFault SimFault::notEnabled(std::string command) {
  return {.command = std::move(command), .exit = 1, .error = "not-enabled"};
}

SimFault SimFault::noVirtualization(std::string command) {
  return {.command = std::move(command), .exit = 1, .error = "no-virtualization"};
}

void WslSim::seed() const { check(sim::seedSample(simHome()), "seed"); }

// An unknown state fails before anything is added. On success the distribution is read back by
// name, not built from `wanted`, so the result holds what the simulator recorded, such as its id,
// root and whether it became the default.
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
                   .diskBytes = wanted.diskBytes,
                   .baseForm = wanted.baseForm};
  auto added = sim::addDistro(simHome(), n);
  if (!added) {
    ADD_FAILURE() << "wslsim: add " << wanted.name << ": " << added.error().message();
    return {};
  }
  return get(wanted.name);
}

void WslSim::remove(std::string_view name) const {
  check(sim::removeDistro(simHome(), name), "remove");
}

// One snapshot feeds the whole list, so every entry comes from the same moment and their isDefault
// flags agree.
std::vector<SimDistro> WslSim::list() const {
  auto s = simHome().snapshot();
  if (!s) {
    ADD_FAILURE() << "wslsim: " << s.error().message();
    return {};
  }
  std::vector<SimDistro> out;
  for (const auto& d : s->distros) out.push_back(fromRecord(*s, d));
  return out;
}

std::optional<SimDistro> WslSim::find(std::string_view name) const {
  auto s = simHome().snapshot();
  if (!s) {
    ADD_FAILURE() << "wslsim: " << s.error().message();
    return std::nullopt;
  }
  const sim::Distro* d = s->findByName(name);
  if (d == nullptr) return std::nullopt;
  return fromRecord(*s, *d);
}

// A missing distribution fails the test and returns a default SimDistro with an empty name and
// root.
SimDistro WslSim::get(std::string_view name) const {
  auto d = find(name);
  if (!d) {
    ADD_FAILURE() << "wslsim: no distribution named " << name;
    return {};
  }
  return *d;
}

fs::path WslSim::root(std::string_view name) const { return core::pathFromUtf8(get(name).root); }

void WslSim::setState(std::string_view name, std::string_view state) const {
  if (auto st = stateOf(state)) {
    check(sim::setDistroState(simHome(), name, *st), "set state");
  }
}

void WslSim::setDefault(std::string_view name) const {
  check(sim::setDefaultDistro(simHome(), name), "set default");
}

void WslSim::setUser(std::string_view name, std::string_view user) const {
  check(sim::setDefaultUser(simHome(), name, user), "set user");
}

// A missing distribution has already failed the test through get(). An unreadable file adds its
// own failure and returns an empty string.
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
  // Parent folders are made here and their error is ignored. Because createParents is off, a
  // folder that could not be made shows up as the write's failure.
  fs::create_directories(file.parent_path(), ec);
  check(core::writeFileAtomic(file, content, {.mode = 0644, .createParents = false}), "write file");
}

bool WslSim::exists(std::string_view name, std::string_view path) const {
  std::error_code ec;
  // Uses symlink_status, so a link inside the distribution counts as present even when its target,
  // possibly an absolute path meant for the inside, is missing on the host.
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
               .times = f.times,
               .error = f.error};
  check(sim::addFault(simHome(), x), "fault");
}

void WslSim::errorCodes(std::string_view form) const {
  check(sim::setErrorCodes(simHome(), form), "error codes");
}

// The int state is widened to uint32_t only when given; an absent one stays nullopt. A failure
// returns an empty GUID.
std::string WslSim::halfInstalled(const SimHalfInstalled& key) const {
  std::optional<uint32_t> state;
  if (key.state) state = static_cast<uint32_t>(*key.state);
  auto id = sim::addHalfInstalled(
      simHome(), sim::HalfInstalled{.name = key.name, .basePath = key.basePath, .state = state});
  if (!id) {
    ADD_FAILURE() << "wslsim: half-installed: " << id.error().message();
    return {};
  }
  return *id;
}

void WslSim::clearFaults(std::string_view command) const {
  check(sim::clearFaults(simHome(), command), "clear faults");
}

void WslSim::locale(std::string_view key) const {
  check(sim::setListingLocale(simHome(), key), "locale");
}

void WslSim::stateWord(std::string_view state, std::string_view word) const {
  if (auto st = stateOf(state)) {
    check(sim::setStateWord(simHome(), *st, word), "state word");
  }
}

void WslSim::onlineHeader(std::string_view header) const {
  check(sim::setOnlineHeader(simHome(), header), "online header");
}

void WslSim::helpOptions(std::vector<std::string> dropped, bool shortText) const {
  check(sim::setHelp(simHome(), std::move(dropped), shortText), "help");
}

void WslSim::removeSha256sum(std::string_view name) const {
  check(sim::setSha256sumPresent(simHome(), name, false), "remove sha256sum");
}

void WslSim::restoreSha256sum(std::string_view name) const {
  check(sim::setSha256sumPresent(simHome(), name, true), "restore sha256sum");
}

void WslSim::bootDelay(int ms) const { check(sim::setBootDelay(simHome(), ms), "boot delay"); }

void WslSim::idleStop(int ms) const { check(sim::setIdleStop(simHome(), ms), "idle stop"); }

void WslSim::advanceClock(int64_t ms) const {
  check(sim::advanceClock(simHome(), ms), "advance clock");
}

void WslSim::resetSwitches() const { check(sim::resetSwitches(simHome()), "reset switches"); }

void WslSim::answer(const SimAnswer& a) const {
  sim::Answer x{.command = a.command,
                .distro = a.distro,
                .user = a.user,
                .out = a.out,
                .err = a.err,
                .exit = a.exit,
                .echoInput = a.echoInput,
                .times = a.times};
  check(sim::addAnswer(simHome(), x), "answer");
}

void WslSim::clearAnswers(std::string_view command) const {
  check(sim::clearAnswers(simHome(), command), "clear answers");
}

std::vector<SimRunRecord> WslSim::runs() const {
  auto s = simHome().snapshot();
  if (!s) {
    ADD_FAILURE() << "wslsim: " << s.error().message();
    return {};
  }
  std::vector<SimRunRecord> out;
  for (const auto& r : s->runs) {
    out.push_back({.distro = r.distro,
                   .user = r.user,
                   .command = r.command,
                   .input = r.input,
                   .answered = r.answered});
  }
  return out;
}

// Built anew on every call from home_ and registry_; the fixture keeps no Home between calls.
sim::Home WslSim::simHome() const { return sim::Home(home_, registry_); }

}  // namespace quill::test
