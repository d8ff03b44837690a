// The Windows tray against wine's notification area. The shell's
// notifications are sent to the tray's hidden window as the shell sends them;
// menu choices are made with the keyboard inside the real popup menu.
#include <windows.h>

#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/tray_win32.h"
#include "windows_desktop_test_util.h"

namespace quill::platform {
namespace {

using testdesktop::PostedQueue;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// NOTIFYICON_VERSION_4: the event in the low word of lParam, the icon's
// identifier in the high word, the anchor point in wParam.
LPARAM event(UINT what) { return MAKELPARAM(what, 1); }
constexpr WPARAM Anchor = MAKEWPARAM(300, 300);

// Whether the shell still holds the icon: modifying an icon it does not
// know fails.
bool iconShown(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = 1;
  return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

class WindowsTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testdesktop::hasDesktop()) GTEST_SKIP() << "no desktop: wine runs without a display";
    ASSERT_TRUE(testdesktop::waitForTaskbar()) << "wine's explorer made no taskbar";
  }

  std::unique_ptr<Win32Tray> create() {
    TrayOptions o;
    o.Id = "quill-wsl";
    o.Tooltip = "Quill WSL";
    o.Icon = TrayImage{std::vector<std::uint8_t>(64 * 64 * 4, 0xC0), 64, 64};
    o.Menu = {
        {"显示窗口", true, false, [this] { ran_.push_back("show"); }},
        {"Open terminal", false, false, [this] { ran_.push_back("terminal"); }},
        TrayMenuItem::separator(),
        {"Quit", true, false, [this] { ran_.push_back("quit"); }},
    };
    o.OnActivate = [this] { ran_.push_back("activate"); };
    o.Post = [this](std::function<void()> fn) { posted_.post(std::move(fn)); };
    auto tray = Win32Tray::create(std::move(o));
    EXPECT_TRUE(tray) << tray.error().message();
    return tray ? std::move(*tray) : nullptr;
  }

  // Opens the menu as a right click does and presses the keys in it; the
  // keys wait in the tray thread's queue until the menu's loop reads them.
  void chooseInMenu(Win32Tray& tray, std::vector<WPARAM> keys) {
    HWND hwnd = tray.messageWindow();
    ASSERT_TRUE(::PostMessageW(hwnd, Win32Tray::CallbackMessage, Anchor, event(WM_CONTEXTMENU)));
    for (WPARAM key : keys) {
      ASSERT_TRUE(::PostMessageW(hwnd, WM_KEYDOWN, key, 1));
      ASSERT_TRUE(::PostMessageW(hwnd, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31)));
    }
  }

  PostedQueue posted_;
  std::vector<std::string> ran_;
};

TEST_F(WindowsTrayTest, ClicksAndMenuChoicesReachTheCallbacksThroughPost) {
  auto tray = create();
  ASSERT_TRUE(tray);
  HWND hwnd = tray->messageWindow();
  EXPECT_TRUE(iconShown(hwnd));

  // A left click arrives as WM_LBUTTONUP and then NIN_SELECT: one activation.
  ::SendMessageW(hwnd, Win32Tray::CallbackMessage, Anchor, event(WM_LBUTTONUP));
  ::SendMessageW(hwnd, Win32Tray::CallbackMessage, Anchor, event(NIN_SELECT));
  ASSERT_TRUE(posted_.runNext());
  EXPECT_TRUE(posted_.empty());
  ::SendMessageW(hwnd, Win32Tray::CallbackMessage, Anchor, event(NIN_KEYSELECT));
  ASSERT_TRUE(posted_.runNext());

  // Down from nothing highlights the first item, up the last.
  chooseInMenu(*tray, {VK_DOWN, VK_RETURN});
  ASSERT_TRUE(posted_.runNext());
  chooseInMenu(*tray, {VK_UP, VK_RETURN});
  ASSERT_TRUE(posted_.runNext());
  EXPECT_THAT(ran_, ElementsAre("activate", "activate", "show", "quit"));
}

TEST_F(WindowsTrayTest, SetMenuReplacesTheMenu) {
  auto tray = create();
  ASSERT_TRUE(tray);
  tray->setMenu({{"Refresh", true, false, [this] { ran_.push_back("refresh"); }}});
  chooseInMenu(*tray, {VK_DOWN, VK_RETURN});
  ASSERT_TRUE(posted_.runNext());
  EXPECT_THAT(ran_, ElementsAre("refresh"));
}

TEST_F(WindowsTrayTest, IconComesBackWhenTheTaskbarIsCreatedAgain) {
  auto tray = create();
  ASSERT_TRUE(tray);
  HWND hwnd = tray->messageWindow();
  // What a crashed Explorer leaves behind: the icon gone.
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = hwnd;
  data.uID = 1;
  ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(iconShown(hwnd));

  ::SendMessageW(hwnd, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(iconShown(hwnd));
}

TEST_F(WindowsTrayTest, RemoveTakesTheIconAwayOnceEvenWithTheMenuOpen) {
  auto tray = create();
  ASSERT_TRUE(tray);
  HWND hwnd = tray->messageWindow();
  // The stop request queues behind the right click, so it arrives while the
  // menu's loop runs.
  chooseInMenu(*tray, {});
  tray->remove();
  EXPECT_FALSE(iconShown(hwnd));
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(tray->messageWindow(), nullptr);
  tray->remove();
  tray.reset();
  EXPECT_TRUE(posted_.empty());
  EXPECT_THAT(ran_, IsEmpty());
}

TEST_F(WindowsTrayTest, TwoTraysLiveSideBySide) {
  auto first = create();
  auto second = create();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->messageWindow(), second->messageWindow());
  EXPECT_TRUE(iconShown(first->messageWindow()));
  EXPECT_TRUE(iconShown(second->messageWindow()));
}

}  // namespace
}  // namespace quill::platform
