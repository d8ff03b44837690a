// Single instance on Windows across processes: this test holds (or not) a
// name and single_instance_child.exe, built beside it, makes the later start.
// Names carry this process's id, so parallel tests never meet.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/windows/win32.h"
#include "platform/exec_runner.h"
#include "platform/single_instance.h"
#include "platform/windows/handle.h"

namespace quill::platform {
namespace {

using Outcome = SingleInstance::Outcome;
using windows::UniqueHandle;

std::string childPath() {
  wchar_t self[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  path.resize(path.find_last_of(L"\\/") + 1);
  return core::utf8FromWide(path + L"single_instance_child.exe");
}

// A name of this process's own, as the program derives one from a folder.
std::string uniqueName(std::string_view folder) {
  return instanceName("quill-test-" + std::to_string(::GetCurrentProcessId()),
                      std::string("C:\\instances\\") + std::string(folder));
}

// Runs the child for `name`; what it printed.
std::string laterStart(const std::string& name, std::vector<std::string> extra = {}) {
  Request req{.Program = childPath(), .Args = {name}};
  req.Args.insert(req.Args.end(), extra.begin(), extra.end());
  auto [res, st] = ExecRunner().Run(Context::background(), req);
  EXPECT_TRUE(st) << st.error().message() << res.Stderr;
  EXPECT_EQ(res.ExitCode, 0);
  return res.Stdout;
}

TEST(SingleInstanceWindows, LaterStartHandsOverToTheHolder) {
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

TEST(SingleInstanceWindows, NameIsFreeOnceTheHolderEnds) {
  const std::string name = uniqueName("c");
  {
    SingleInstance first = SingleInstance::claim(name, [] { return true; });
    ASSERT_EQ(first.outcome(), Outcome::First);
  }
  EXPECT_EQ(laterStart(name), "first\n");
  // A holder that ends without letting go leaves the name abandoned: free.
  EXPECT_EQ(laterStart(name, {"abandon"}), "first\n");
  SingleInstance again = SingleInstance::claim(name, [] { return true; });
  EXPECT_EQ(again.outcome(), Outcome::First);
  EXPECT_FALSE(again.problem());
}

TEST(SingleInstanceWindows, UnreachableHolderLetsTheStartGoOn) {
  const std::string name = uniqueName("d");
  {
    SCOPED_TRACE("the holder refuses (its window has closed)");
    SingleInstance first = SingleInstance::claim(name, [] { return false; });
    ASSERT_EQ(first.outcome(), Outcome::First);
    EXPECT_EQ(laterStart(name), "alone\n");
  }
  {
    SCOPED_TRACE("the holder does not answer in time");
    UniqueHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SingleInstance first = SingleInstance::claim(name, [&] {
      ::WaitForSingleObject(release.get(), INFINITE);
      return true;
    });
    ASSERT_EQ(first.outcome(), Outcome::First);
    EXPECT_EQ(laterStart(name, {"200"}), "alone\n");
    ::SetEvent(release.get());
  }
  {
    SCOPED_TRACE("the holder has the mutex but no window");
    const std::wstring mutexName = L"Local\\" + core::wideFromUtf8(name);
    UniqueHandle held(::CreateMutexW(nullptr, TRUE, mutexName.c_str()));
    ASSERT_TRUE(held);
    EXPECT_EQ(laterStart(name), "alone\n");
    ::ReleaseMutex(held.get());
  }
}

}  // namespace
}  // namespace quill::platform
