// Single instance on Windows across processes, the ways a holder is lost that
// only Windows has: an abandoned mutex, a mutex without a window.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/windows/win32.h"
#include "platform/single_instance.h"
#include "platform/windows/handle.h"
#include "single_instance_process.h"

namespace quill::platform::testing {
namespace {

using Outcome = SingleInstance::Outcome;
using windows::UniqueHandle;

TEST(SingleInstanceWindows, AbandonedNameIsFree) {
  const std::string name = uniqueName("e");
  // A holder that ends without letting go leaves the name abandoned: free.
  EXPECT_EQ(laterStart(name, {"abandon"}), "first\n");
  SingleInstance again = SingleInstance::claim(name, [] { return true; });
  EXPECT_EQ(again.outcome(), Outcome::First);
  EXPECT_FALSE(again.problem());
}

TEST(SingleInstanceWindows, HolderWithoutWindowLetsTheStartGoOn) {
  const std::string name = uniqueName("f");
  const std::wstring mutexName = L"Local\\" + core::wideFromUtf8(name);
  UniqueHandle held(::CreateMutexW(nullptr, TRUE, mutexName.c_str()));
  ASSERT_TRUE(held);
  EXPECT_EQ(laterStart(name), "alone\n");
  ::ReleaseMutex(held.get());
}

}  // namespace
}  // namespace quill::platform::testing
