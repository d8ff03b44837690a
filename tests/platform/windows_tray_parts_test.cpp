// The Windows tray's parts that need no desktop: the icon's scaling and
// conversion read back from the HICON, the popup menu read back item by item,
// the options it refuses, and the no-tray path when there is no taskbar.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/windows/win32.h"
#include "platform/windows/tray_icon.h"
#include "platform/windows/tray_win32.h"

namespace quill::platform {
namespace {

using ::testing::ElementsAreArray;
using ::testing::StartsWith;

// The builders make RGBA TrayImages, from which these tests check the Windows tray parts.
// fitIconImage is checked for area averaging and alpha weighting, and iconFromImage is read back
// from its HICON as BGRA through iconPixels. popupMenuFor is read back item by item through
// readMenu, and createTray is checked for refusing bad options and for its error when no taskbar
// exists.
std::vector<std::uint8_t> pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return {r, g, b, a};
}

// Rgba holds 4 bytes per pixel, row by row, so solid(2, 2, ...) yields 16 bytes.
TrayImage solid(int w, int h, std::vector<std::uint8_t> rgba) {
  TrayImage image{{}, w, h};
  for (int i = 0; i < w * h; ++i) image.Rgba.insert(image.Rgba.end(), rgba.begin(), rgba.end());
  return image;
}

TEST(TrayIconTest, FittingAveragesAreasAndIgnoresTheColourOfTransparentPixels) {
  struct Case {
    const char* name;
    TrayImage in;
    int size;
    TrayImage want;
  };
  // Opaque red beside transparent black: half as opaque, still pure red.
  TrayImage edge{{255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0}, 2, 2};
  // 4 x 4 in quarters of 10, 20, 30 and 40 (grey, opaque).
  TrayImage quarters{{}, 4, 4};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // v = 10 * (1 + x/2 + 2*(y/2)) gives 10 top-left, 20 top-right, 30 bottom-left and 40
      // bottom-right, so each 2 x 2 block averages to its own value.
      const auto v = static_cast<std::uint8_t>(10 * (1 + (x / 2) + 2 * (y / 2)));
      quarters.Rgba.insert(quarters.Rgba.end(), {v, v, v, 255});
    }
  }
  // In the transparent edge case, alpha averages (255 + 0 + 255 + 0) / 4 = 127.5, expected as 128.
  // A target size at or above the width leaves the image as it is.
  const Case cases[] = {
      {"quarters", quarters, 2,
       TrayImage{{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}, 2, 2}},
      {"transparent edge", edge, 1, TrayImage{{255, 0, 0, 128}, 1, 1}},
      {"uneven ratio keeps a solid colour", solid(64, 64, pixel(12, 200, 99, 255)), 24,
       solid(24, 24, pixel(12, 200, 99, 255))},
      {"not larger: unchanged", solid(16, 16, pixel(1, 2, 3, 4)), 16,
       solid(16, 16, pixel(1, 2, 3, 4))},
      {"smaller: unchanged", solid(8, 8, pixel(1, 2, 3, 4)), 16, solid(8, 8, pixel(1, 2, 3, 4))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrayImage got = windows::fitIconImage(c.in, c.size);
    EXPECT_EQ(got.Width, c.want.Width);
    EXPECT_EQ(got.Height, c.want.Height);
    EXPECT_THAT(got.Rgba, ElementsAreArray(c.want.Rgba));
  }
}

// The icon's colour bitmap, read back as top-down BGRA.
std::vector<std::uint8_t> iconPixels(HICON icon, int* width, int* height) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return {};
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof(bm), &bm);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height makes GetDIBits write rows top-down, so byte 0 belongs to the top-left
  // pixel.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  // 32 bits per pixel, so width * height * 4 bytes.
  std::vector<std::uint8_t> out(static_cast<size_t>(bm.bmWidth) * bm.bmHeight * 4);
  HDC dc = ::GetDC(nullptr);
  ::GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), out.data(), &bi,
              DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, dc);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return out;
}

TEST(TrayIconTest, IconKeepsEveryPixelWithItsAlphaTopDown) {
  // Four distinct pixels, each half transparent in its own way.
  TrayImage image{{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 64, 10, 20, 30, 0}, 2, 2};
  auto icon = windows::iconFromImage(image);
  ASSERT_TRUE(icon) << icon.error().message();
  int w = 0, h = 0;
  std::vector<std::uint8_t> bgra = iconPixels(icon->get(), &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  // Each pixel comes back with red and blue swapped, e.g. (255, 0, 0, 255) becomes (0, 0, 255,
  // 255), and alpha is unchanged even at 0.
  EXPECT_THAT(bgra, ElementsAreArray<std::uint8_t>(
                        {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 64, 30, 20, 10, 0}));

  // An empty image, and a 1 x 1 image with 3 bytes where 4 are needed, are both refused.
  for (const TrayImage& bad : {TrayImage{}, TrayImage{{1, 2, 3}, 1, 1}}) {
    auto refused = windows::iconFromImage(bad);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(ErrorKind::InvalidArgument));
  }
}

struct MenuEntry {
  UINT id;
  bool separator;
  bool grayed;
  std::string text;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
  // Lets gmock print an entry when the menu differs from what is expected.
  friend std::ostream& operator<<(std::ostream& os, const MenuEntry& e) {
    return os << e.id << (e.separator ? " separator" : "") << (e.grayed ? " grayed " : " ")
              << e.text;
  }
};

std::vector<MenuEntry> readMenu(HMENU menu) {
  std::vector<MenuEntry> out;
  const int n = ::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    mii.dwTypeData = text;
    // One less than the buffer, leaving room for the terminator; the zeroed buffer reads as "" for
    // a separator.
    mii.cch = 127;
    ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii);
    // Whether a separator counts as greyed differs between systems.
    const bool separator = (mii.fType & MFT_SEPARATOR) != 0;
    // Separators are always recorded as not greyed, so expected entries need not depend on the
    // system.
    out.push_back({mii.wID, separator, !separator && (mii.fState & MFS_GRAYED) != 0,
                   core::utf8FromWide(text)});
  }
  return out;
}

TEST(TrayMenuTest, ItemsKeepTheirPlacesStatesAndLiteralAmpersands) {
  std::vector<TrayMenuItem> items = {
      {"显示窗口", true, false, {}},
      {"Open terminal", false, false, {}},
      TrayMenuItem::separator(),
      {"Save & quit", true, false, {}},
  };
  HMENU menu = windows::popupMenuFor(items);
  ASSERT_NE(menu, nullptr);
  // Ids run from 1 in item order, separators included. An item whose second field is false comes
  // back greyed, and "&" is doubled so the menu shows it literally.
  EXPECT_THAT(readMenu(menu), ElementsAreArray<MenuEntry>({
                                  {1, false, false, "显示窗口"},
                                  {2, false, true, "Open terminal"},
                                  {3, true, false, ""},
                                  {4, false, false, "Save && quit"},
                              }));
  ::DestroyMenu(menu);
}

// A set of options createTray accepts; each refusal case below changes exactly one field.
TrayOptions validOptions() {
  TrayOptions o;
  o.Tooltip = "Quill WSL";
  o.Icon = solid(64, 64, pixel(0, 120, 215, 255));
  o.Post = [](std::function<void()>) {};
  return o;
}

TEST(TrayOptionsTest, RefusesOptionsItCannotShow) {
  TrayOptions noPost = validOptions();
  noPost.Post = nullptr;
  TrayOptions badIcon = validOptions();
  // The Rgba still holds 64 * 64 pixels, so the width no longer matches the data.
  badIcon.Icon.Width = 63;
  for (TrayOptions* o : {&noPost, &badIcon}) {
    auto tray = createTray(std::move(*o));
    ASSERT_FALSE(tray);
    EXPECT_TRUE(tray.error().is(ErrorKind::InvalidArgument)) << tray.error().message();
  }
}

TEST(TrayOptionsTest, NoTaskbarIsAnErrorThatSaysSo) {
  // Runs only where no taskbar window exists.
  if (::FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr) GTEST_SKIP() << "a taskbar is running";
  auto tray = createTray(validOptions());
  ASSERT_FALSE(tray);
  // The error message must begin with its fixed prefix, followed by the cause.
  EXPECT_THAT(tray.error().message(), StartsWith("无法创建托盘图标: "));
}

}  // namespace
}  // namespace quill::platform
