// Single instance across processes, the same on both systems: this test holds
// (or not) a name and single_instance_child makes the other start. Each
// system's own ways of losing a holder are in its own file.
#include "single_instance_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>

#include "core/paths.h"
#include "platform/exec_runner.h"
#include "platform/single_instance.h"

namespace quill::platform::testing {

// Looks for the child program in the same folder as the running test binary: the module's own path
// on Windows, /proc/self/exe on Linux.
std::string childPath() {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  // The returned count is the number of characters written, so the wstring takes exactly those.
  const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return core::utf8FromPath(std::filesystem::path(std::wstring(self, n)).parent_path() /
                            "single_instance_child.exe");
#else
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "single_instance_child")
      .string();
#endif
}

// Puts the test process id into the prefix, so two test runs at once get different names even for
// the same folder letter.
std::string uniqueName(std::string_view folder) {
#ifdef _WIN32
  const auto pid = ::GetCurrentProcessId();
  const std::string base = "C:\\instances\\";
#else
  const auto pid = ::getpid();
  const std::string base = "/home/quill/instances/";
#endif
  return instanceName("quill-test-" + std::to_string(pid), base + std::string(folder));
}

// Runs the child to its end; a failure to run it or a non-zero exit fails the current test, and
// whatever it printed is returned either way.
std::string laterStart(const std::string& name, std::vector<std::string> extra) {
  Request req{.Program = childPath(), .Args = {name}};
  req.Args.insert(req.Args.end(), extra.begin(), extra.end());
  auto [res, st] = ExecRunner().Run(Context::background(), req);
  EXPECT_TRUE(st) << st.error().message() << res.Stderr;
  EXPECT_EQ(res.ExitCode, 0);
  return res.Stdout;
}

namespace {

using Outcome = SingleInstance::Outcome;

TEST(SingleInstanceProcesses, LaterStartHandsOverToTheHolder) {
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
  // The count is already up when the child returns, because the child reports handed-over only
  // after the holder's handler has answered true.
  EXPECT_EQ(asked.load(), 1);
  EXPECT_EQ(laterStart(name), "handed-over\n");
  EXPECT_EQ(asked.load(), 2);

  // Another folder is another instance.
  EXPECT_EQ(laterStart(uniqueName("b")), "first\n");
  EXPECT_EQ(asked.load(), 2);
}

TEST(SingleInstanceProcesses, NameIsFreeOnceTheHolderLetsGo) {
  const std::string name = uniqueName("c");
  {
    SingleInstance first = SingleInstance::claim(name, [] { return true; });
    ASSERT_EQ(first.outcome(), Outcome::First);
  }
  // Leaving the block destroyed the holder and freed the name, so the child is first.
  EXPECT_EQ(laterStart(name), "first\n");
}

TEST(SingleInstanceProcesses, UnreachableHolderLetsTheStartGoOn) {
  const std::string name = uniqueName("d");
  {
    SCOPED_TRACE("the holder refuses (its window has closed)");
    // The handler answers false, so the child gets no handover and carries on alone.
    SingleInstance first = SingleInstance::claim(name, [] { return false; });
    ASSERT_EQ(first.outcome(), Outcome::First);
    EXPECT_EQ(laterStart(name), "alone\n");
  }
  {
    SCOPED_TRACE("the holder does not answer in time");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler blocks until release is set, so the child's 200 ms limit runs out and it carries
    // on alone.
    SingleInstance first = SingleInstance::claim(name, [released] {
      released.wait();
      return true;
    });
    ASSERT_EQ(first.outcome(), Outcome::First);
    EXPECT_EQ(laterStart(name, {"200"}), "alone\n");
    // Lets the blocked handler return before first leaves scope.
    release.set_value();
  }
}

}  // namespace
}  // namespace quill::platform::testing
