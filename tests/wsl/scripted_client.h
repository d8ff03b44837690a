// A Client over the scripted FakeRunner with helpers that script what
// wsl.exe lists (quiet, verbose and running listings plus registrations) and
// what its --help names, for the lifecycle, install, launch and backup tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_runner.h"
#include "wsl/client.h"

namespace quill::wsl::testing {

struct Listed {
  std::string name;
  std::string id;  // empty: no registration
  bool running = false;
  int version = 2;
  bool isDefault = false;
};

inline const std::vector<std::string> kHelpArgs = {"--help"};

class ScriptedClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  std::vector<platform::Registration> regs;
  Client client{runner, [this] { return Result<std::vector<platform::Registration>>(regs); }};
  Context ctx = Context::background();

  // Scripts the three listings and the registry to show `rows`.
  void list(const std::vector<Listed>& rows) {
    std::string quiet, verbose = "  NAME      STATE           VERSION\n", running;
    regs.clear();
    for (const auto& r : rows) {
      quiet += r.name + "\n";
      verbose += std::string(r.isDefault ? "* " : "  ") + r.name + "    " +
                 (r.running ? "Running" : "Stopped") + "    " + std::to_string(r.version) + "\n";
      if (r.running) running += r.name + "\n";
      if (!r.id.empty()) regs.push_back({r.name, r.id, "C:\\WSL\\" + r.name});
    }
    runner->on({"--list", "--quiet"}, wide(quiet));
    runner->on({"--list", "--verbose"}, wide(verbose));
    runner->on({"--list", "--running", "--quiet"}, wide(running));
  }

  // Scripts `wsl.exe --help` to name `options` (plus two always present).
  void help(const std::string& options) {
    runner->on(kHelpArgs, wide("Usage: wsl.exe [Argument]\n  --exec  --list\n  " + options + "\n"));
  }

  // The Args of every recorded request other than --help and the listings.
  std::vector<std::vector<std::string>> commands() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : runner->requests()) {
      if (r.Args == kHelpArgs || (!r.Args.empty() && r.Args.front() == "--list")) continue;
      out.push_back(r.Args);
    }
    return out;
  }
};

// A reply handler that records whether the run was bound by a deadline.
inline FakeRunner::Handler noteDeadline(bool& hadDeadline, Reply reply = {}) {
  return [&hadDeadline, reply](const Context& c, const platform::Request&) {
    hadDeadline = c.deadline().has_value();
    return reply.toRun();
  };
}

// A reply handler that records which limit bound the run, told apart by the
// time left: set Client::Timeout well below Client::BootTimeout (a minute
// and an hour) so no slowness can blur them.
inline FakeRunner::Handler noteLimit(const Client& client, CallLimit& seen, Reply reply = {}) {
  return [&client, &seen, reply](const Context& c, const platform::Request&) {
    auto deadline = c.deadline();
    if (!deadline) {
      seen = CallLimit::Unlimited;
    } else {
      seen =
          *deadline - Context::Clock::now() > client.Timeout ? CallLimit::Boot : CallLimit::Timed;
    }
    return reply.toRun();
  };
}

}  // namespace quill::wsl::testing
