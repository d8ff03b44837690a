// Registrations() against a key of this test process's own under
// HKCU\Software\QuillWSLTest, named through QUILL_WSL_REGISTRY_KEY and
// deleted afterwards, so parallel tests never meet.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "core/windows/win32.h"
#include "platform/registry.h"
#include "windows_scoped_variable.h"

namespace quill::platform {
namespace {

using core::wideFromUtf8;

// Each fixture builds a registry root under HKCU from the process id and a shared counter. It
// points the variable named by RegistryKeyVariable at that root's Lxss child and deletes the whole
// tree when the fixture is destroyed. The subkey and dword helpers create subkeys of Lxss holding
// string or DWORD values, and each test then calls Registrations() and checks the list or error it
// returns.
class WindowsRegistrationsTest : public ::testing::Test {
 protected:
  // The counter keeps roots apart within one process too: in process 4242 the first fixture uses
  // ...\4242-0 and the next ...\4242-1.
  WindowsRegistrationsTest()
      : root_(L"Software\\QuillWSLTest\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(counter_++)),
        variable_(wideFromUtf8(RegistryKeyVariable), root_ + L"\\Lxss") {}
  // The result is not checked, so teardown also runs when a test never created the key, as
  // NoKeyMeansNothingRegistered does.
  ~WindowsRegistrationsTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }

  // Creates subkey `id` of the test's Lxss key (and the key itself) and sets
  // each string value of `values` with its type.
  struct Value {
    const wchar_t* name;
    std::wstring data;
    // Defaults to REG_SZ, so only the expandable BasePath names its type.
    DWORD type = REG_SZ;
  };
  void subkey(const std::wstring& id, std::initializer_list<Value> values) {
    HKEY key = nullptr;
    std::wstring path = root_ + L"\\Lxss\\" + id;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    for (const Value& v : values) {
      // The byte count includes the terminating null: "Ubuntu" is 6 characters, so (6 + 1) * 2 =
      // 14 bytes.
      DWORD bytes = static_cast<DWORD>((v.data.size() + 1) * sizeof(wchar_t));
      EXPECT_EQ(::RegSetValueExW(key, v.name, 0, v.type,
                                 reinterpret_cast<const BYTE*>(v.data.c_str()), bytes),
                ERROR_SUCCESS);
    }
    ::RegCloseKey(key);
  }

  // RegCreateKeyExW opens an existing key as well, so this adds a State value to a subkey already
  // filled by subkey().
  void dword(const std::wstring& id, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    std::wstring path = root_ + L"\\Lxss\\" + id;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                               sizeof value),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
  }

  // One counter for all fixtures, atomic so fixtures built on different threads still draw
  // different numbers.
  static inline std::atomic<int> counter_{0};
  // root_ is declared before variable_ and is therefore initialised first, which variable_'s
  // initializer relies on.
  std::wstring root_;
  test::ScopedVariable variable_;
};

// When the named key was never created, the read succeeds with an empty list rather than failing.
TEST_F(WindowsRegistrationsTest, NoKeyMeansNothingRegistered) {
  auto got = Registrations();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(got->empty());
}

TEST_F(WindowsRegistrationsTest, ReadsNamesAndBasePathsAndLeavesOutHalfWrittenSubkeys) {
  // Lets the REG_EXPAND_SZ BasePath of subkey 2 expand to C:\Users\测试\wsl\debian.
  test::ScopedVariable home(L"QUILL_TEST_HOME", L"C:\\Users\\测试");
  subkey(L"{00000000-0000-4000-8000-000000000001}",
         {{L"DistributionName", L"Ubuntu"}, {L"BasePath", L"C:\\WSL\\Ubuntu"}, {L"Version", L"2"}});
  subkey(L"{00000000-0000-4000-8000-000000000002}",
         {{L"DistributionName", L"Debian"},
          {L"BasePath", L"%QUILL_TEST_HOME%\\wsl\\debian", REG_EXPAND_SZ}});
  // Subkeys lacking BasePath (3) or DistributionName (4) are expected to be left out.
  subkey(L"{00000000-0000-4000-8000-000000000003}", {{L"DistributionName", L"Installing"}});
  subkey(L"{00000000-0000-4000-8000-000000000004}", {{L"BasePath", L"C:\\WSL\\Nameless"}});
  subkey(L"{00000000-0000-4000-8000-000000000005}",
         {{L"distributionname", L"中文发行版"}, {L"BASEPATH", L"\\\\?\\D:\\很长的路径\\wsl"}});
  subkey(L"{00000000-0000-4000-8000-000000000006}",
         {{L"DistributionName", L"Shared"}, {L"BasePath", L"\\\\?\\UNC\\server\\share\\wsl"}});
  // Subkey 6 with State 1 stays in the result, while 7 with State 3 and 9 with State 0 are left
  // out.
  dword(L"{00000000-0000-4000-8000-000000000006}", L"State", 1);
  // Left by installs that were cut off: still installing, empty values, and
  // one under a name that is listed, which must not take over its record.
  subkey(L"{00000000-0000-4000-8000-000000000007}",
         {{L"DistributionName", L"Fresh"}, {L"BasePath", L"C:\\WSL\\Fresh"}});
  dword(L"{00000000-0000-4000-8000-000000000007}", L"State", 3);
  subkey(L"{00000000-0000-4000-8000-000000000008}",
         {{L"DistributionName", L""}, {L"BasePath", L""}});
  // Reuses the name "Ubuntu" with another path; the expected list holds only subkey 1's record for
  // that name.
  subkey(L"{00000000-0000-4000-8000-000000000009}",
         {{L"DistributionName", L"Ubuntu"}, {L"BasePath", L"C:\\Stale"}});
  dword(L"{00000000-0000-4000-8000-000000000009}", L"State", 0);

  auto got = Registrations();
  ASSERT_TRUE(got) << got.error().message();
  // Vector equality depends on order, so this also checks that records come in subkey order 1, 2,
  // 5, 6.
  EXPECT_EQ(
      *got,
      (std::vector<Registration>{
          {"Ubuntu", "{00000000-0000-4000-8000-000000000001}", "C:\\WSL\\Ubuntu"},
          {"Debian", "{00000000-0000-4000-8000-000000000002}", "C:\\Users\\测试\\wsl\\debian"},
          {"中文发行版", "{00000000-0000-4000-8000-000000000005}", "D:\\很长的路径\\wsl"},
          {"Shared", "{00000000-0000-4000-8000-000000000006}", "\\\\server\\share\\wsl"},
      }));
}

// Subkey 1 is valid, yet the DWORD under subkey 2 makes the whole call fail instead of dropping
// that one subkey.
TEST_F(WindowsRegistrationsTest, AValueThatIsNoStringFailsTheWholeRead) {
  subkey(L"{00000000-0000-4000-8000-000000000001}",
         {{L"DistributionName", L"Ubuntu"}, {L"BasePath", L"C:\\WSL\\Ubuntu"}});
  HKEY key = nullptr;
  std::wstring path = root_ + L"\\Lxss\\{00000000-0000-4000-8000-000000000002}";
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
            ERROR_SUCCESS);
  DWORD number = 2;
  ::RegSetValueExW(key, L"DistributionName", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                   sizeof number);
  ::RegCloseKey(key);
  auto got = Registrations();
  ASSERT_FALSE(got);
  // The error text must name the value that had the wrong type.
  EXPECT_NE(got.error().message().find("DistributionName"), std::string::npos)
      << got.error().message();
}

}  // namespace
}  // namespace quill::platform
