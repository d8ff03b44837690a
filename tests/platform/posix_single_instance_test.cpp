// Single instance on Linux across processes, the ways a holder is lost that
// only Linux has: a killed holder, a socket of the name that is no instance.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/posix/fd.h"
#include "platform/posix/spawn.h"
#include "platform/single_instance.h"
#include "single_instance_process.h"

namespace quill::platform::testing {
namespace {

using Outcome = SingleInstance::Outcome;

// A child that holds `name` until it is killed.
struct Holder {
  pid_t pid = -1;
  posix::UniqueFd input, output;

  explicit Holder(const std::string& name) {
    auto in = posix::makePipe();
    auto out = posix::makePipe();
    auto err = posix::openDevNull();
    if (!in || !out || !err) return;
    auto started = posix::spawnProcess({.path = childPath(),
                                        .argv = {childPath(), name, "hold"},
                                        .env = {},
                                        .stdinFd = in->read.get(),
                                        .stdoutFd = out->write.get(),
                                        .stderrFd = err->get()});
    if (!started) return;
    pid = *started;
    input = std::move(in->write);
    output = std::move(out->read);
  }
  // What the child said of its claim, once it has claimed.
  std::string said() {
    std::string got;
    char c;
    while (got.empty() || got.back() != '\n') {
      if (::read(output.get(), &c, 1) != 1) break;
      got += c;
    }
    return got;
  }
  void kill() {
    ::kill(pid, SIGKILL);
    posix::waitForChild(pid);
    pid = -1;
  }
  ~Holder() {
    if (pid > 0) kill();
  }
};

TEST(SingleInstanceLinux, KilledHolderLeavesTheNameFree) {
  const std::string name = uniqueName("e");
  Holder held(name);
  ASSERT_GT(held.pid, 0);
  ASSERT_EQ(held.said(), "first\n");
  EXPECT_EQ(laterStart(name), "handed-over\n");
  // Killed outright, it leaves nothing behind that blocks the next start.
  held.kill();
  SingleInstance again = SingleInstance::claim(name, [] { return true; });
  EXPECT_EQ(again.outcome(), Outcome::First);
  EXPECT_FALSE(again.problem());
}

// A socket bound to the name the way the program binds it, for holders
// that are not an instance.
posix::UniqueFd bindName(const std::string& name) {
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string text = name + "-" + std::to_string(::getuid());
  std::memcpy(addr.sun_path + 1, text.data(), text.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), len), 0);
  return fd;
}

TEST(SingleInstanceLinux, NameHeldByAStrangerLetsTheStartGoOn) {
  const std::string name = uniqueName("f");
  {
    SCOPED_TRACE("the name is held by a socket that never accepts");
    posix::UniqueFd held = bindName(name);
    ASSERT_EQ(::listen(held.get(), 1), 0);
    EXPECT_EQ(laterStart(name, {"200"}), "alone\n");
  }
  {
    SCOPED_TRACE("the name is held by a socket that never listens");
    posix::UniqueFd held = bindName(name);
    EXPECT_EQ(laterStart(name, {"200"}), "alone\n");
  }
}

}  // namespace
}  // namespace quill::platform::testing
