// Single instance on Linux across processes: this test holds (or not) a name
// and single_instance_child, built beside it, makes the other start.
// Names carry this process's id, so parallel tests never meet.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "platform/exec_runner.h"
#include "platform/posix/fd.h"
#include "platform/posix/spawn.h"
#include "platform/single_instance.h"

namespace quill::platform {
namespace {

using Outcome = SingleInstance::Outcome;

std::string childPath() {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return self.substr(0, self.rfind('/') + 1) + "single_instance_child";
}

// A name of this process's own, as the program derives one from a folder.
std::string uniqueName(std::string_view folder) {
  return instanceName("quill-test-" + std::to_string(::getpid()),
                      "/home/quill/instances/" + std::string(folder));
}

// Runs the child for `name` to its end; what it printed.
std::string laterStart(const std::string& name, std::vector<std::string> extra = {}) {
  Request req{.Program = childPath(), .Args = {name}};
  req.Args.insert(req.Args.end(), extra.begin(), extra.end());
  auto [res, st] = ExecRunner().Run(Context::background(), req);
  EXPECT_TRUE(st) << st.error().message() << res.Stderr;
  EXPECT_EQ(res.ExitCode, 0);
  return res.Stdout;
}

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

TEST(SingleInstanceLinux, LaterStartHandsOverToTheHolder) {
  const std::string name = uniqueName("a");
  std::atomic<int> asked{0};
  SingleInstance first = SingleInstance::claim(name, [&] {
    ++asked;
    return true;
  });
  ASSERT_EQ(first.outcome(), Outcome::First);
  EXPECT_FALSE(first.problem());

  // The holder's handler has run by the time the child has its answer.
  EXPECT_EQ(laterStart(name), "handed-over\n");
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(laterStart(name), "handed-over\n");
  EXPECT_EQ(asked.load(), 2);

  // Another folder is another instance.
  EXPECT_EQ(laterStart(uniqueName("b")), "first\n");
  EXPECT_EQ(asked.load(), 2);
}

TEST(SingleInstanceLinux, NameIsFreeOnceTheHolderEnds) {
  const std::string name = uniqueName("c");
  {
    SingleInstance first = SingleInstance::claim(name, [] { return true; });
    ASSERT_EQ(first.outcome(), Outcome::First);
  }
  EXPECT_EQ(laterStart(name), "first\n");

  // A holder killed outright leaves nothing behind that blocks the next start.
  Holder held(name);
  ASSERT_GT(held.pid, 0);
  ASSERT_EQ(held.said(), "first\n");
  EXPECT_EQ(laterStart(name), "handed-over\n");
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

TEST(SingleInstanceLinux, UnreachableHolderLetsTheStartGoOn) {
  const std::string name = uniqueName("d");
  {
    SCOPED_TRACE("the holder refuses (its window has closed)");
    SingleInstance first = SingleInstance::claim(name, [] { return false; });
    ASSERT_EQ(first.outcome(), Outcome::First);
    EXPECT_EQ(laterStart(name), "alone\n");
  }
  {
    SCOPED_TRACE("the holder does not answer in time");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    SingleInstance first = SingleInstance::claim(name, [released] {
      released.wait();
      return true;
    });
    ASSERT_EQ(first.outcome(), Outcome::First);
    EXPECT_EQ(laterStart(name, {"200"}), "alone\n");
    release.set_value();
  }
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
}  // namespace quill::platform
