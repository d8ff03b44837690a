// The Windows appearance reading against a key of this test process's own
// under HKCU\Software\QuillWSLTest (deleted afterwards), so the user's real
// setting and parallel tests are never touched.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/windows/win32.h"
#include "platform/system_settings.h"

namespace quill::platform {
namespace {

// Each fixture owns a per-process key under HKCU that is deleted on teardown. set() writes
// AppsUseLightTheme with any registry type under its Personalize child, and key() hands that same
// path to readAppsTheme as UTF-8. The tests check that a DWORD of 0 reads as Dark and any other
// number as Light. A missing key, a missing value or a non-DWORD value reads as nullopt.
class AppsThemeTest : public ::testing::Test {
 protected:
  AppsThemeTest()
      : root_(L"Software\\QuillWSLTest\\" + std::to_wstring(::GetCurrentProcessId()) + L"-theme") {}
  ~AppsThemeTest() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, root_.c_str()); }

  std::string key() const { return core::utf8FromWide(root_ + L"\\Personalize"); }

  void set(DWORD type, const void* data, DWORD bytes) {
    HKEY h = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (root_ + L"\\Personalize").c_str(), 0, nullptr,
                                0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(
        ::RegSetValueExW(h, L"AppsUseLightTheme", 0, type, static_cast<const BYTE*>(data), bytes),
        ERROR_SUCCESS);
    ::RegCloseKey(h);
  }

  std::wstring root_;
};

// Each round overwrites the same value, so every read sees only its own case; 2 shows that any
// nonzero number counts as Light.
TEST_F(AppsThemeTest, DwordZeroIsDarkAnyOtherNumberLight) {
  const struct {
    DWORD value;
    Appearance want;
  } cases[] = {{0, Appearance::Dark}, {1, Appearance::Light}, {2, Appearance::Light}};
  for (const auto& c : cases) {
    set(REG_DWORD, &c.value, sizeof c.value);
    EXPECT_EQ(readAppsTheme(key()), c.want) << c.value;
  }
}

TEST_F(AppsThemeTest, MissingOrMistypedIsUnknown) {
  EXPECT_EQ(readAppsTheme(key()), std::nullopt) << "no key";
  // sizeof counts the terminator: two wchar_t, 4 bytes, written as REG_SZ.
  const wchar_t text[] = L"0";
  set(REG_SZ, text, sizeof text);
  EXPECT_EQ(readAppsTheme(key()), std::nullopt) << "a string, not a number";
  HKEY h = nullptr;
  ASSERT_EQ(
      ::RegOpenKeyExW(HKEY_CURRENT_USER, (root_ + L"\\Personalize").c_str(), 0, KEY_WRITE, &h),
      ERROR_SUCCESS);
  ::RegDeleteValueW(h, L"AppsUseLightTheme");
  ::RegCloseKey(h);
  // The Personalize key still exists here; only the value is gone.
  EXPECT_EQ(readAppsTheme(key()), std::nullopt) << "key without the value";
}

}  // namespace
}  // namespace quill::platform
