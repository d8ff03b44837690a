// The Windows frame on a real window under wine: the frame computed away,
// the size by the monitor's DPI and the rectangle suggested on a DPI change,
// hit tests from the drag areas and edges, the minimum size, and a maximised
// window kept inside the work area. Needs
// a display (CTest runs it under tests/support/with-xvfb); without one it skips.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/window.h"

namespace quill::platform {
namespace {

LRESULT hitAt(HWND hwnd, int x, int y) {
  POINT pt{x, y};
  ::ClientToScreen(hwnd, &pt);
  return ::SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
}

SIZE clientSize(HWND hwnd) {
  RECT r{};
  ::GetClientRect(hwnd, &r);
  return {r.right, r.bottom};
}

TEST(WindowsWindowFrame, HiddenFrameHitTestsAndMaximise) {
  auto app = Application::create("test");
  if (!app) GTEST_SKIP() << "no display: " << app.error().message();
  Application& a = **app;
  Window* win = nullptr;
  HWND hwnd = nullptr;
  int step = 0;
  bool checkedRestored = false, checkedMaximized = false;
  auto st = a.run([&] {
    WindowOptions o;
    o.Title = "frame test";
    o.Width = 400;
    o.Height = 300;
    o.MinWidth = 200;
    o.MinHeight = 150;
    auto w = a.createWindow(o);
    if (!w) {
      a.requestQuit();
      return;
    }
    win = *w;
    hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(win->nativeId())));
    ASSERT_TRUE(::IsWindow(hwnd));
    EXPECT_FALSE(win->hasSystemFrame());
    win->onFrame = [&](const FrameInfo& fi) {
      const float s = fi.Scale;
      // The title bar drags the window from x = 100 dp on (buttons left of it).
      win->setDragAreas({{100 * s, 0, fi.Width * s - 100 * s, 36 * s}});
      const SIZE size = clientSize(hwnd);
      if (step == 0) {
        ++step;
        // Sized by the monitor's DPI, and nothing but content.
        const UINT dpi = ::GetDpiForWindow(hwnd);
        EXPECT_NEAR(s, dpi / 96.f, 0.01f);
        EXPECT_NEAR(size.cx, 400 * s, 1);
        EXPECT_NEAR(size.cy, 300 * s, 1);
        RECT outer{};
        ::GetWindowRect(hwnd, &outer);
        EXPECT_EQ(outer.right - outer.left, size.cx);
        EXPECT_EQ(outer.bottom - outer.top, size.cy);

        const int edge = static_cast<int>(std::lround(3 * s));
        const struct {
          const char* what;
          int x, y;
          LRESULT hit;
        } cases[] = {
            {"drag area", size.cx / 2, 20, HTCAPTION},
            {"title bar left of the drag area", 50, 20, HTCLIENT},
            {"content", size.cx / 2, size.cy / 2, HTCLIENT},
            {"top edge over the drag area", size.cx / 2, edge, HTTOP},
            {"left edge", edge, size.cy / 2, HTLEFT},
            {"right edge", size.cx - edge, size.cy / 2, HTRIGHT},
            {"bottom-right corner", size.cx - edge, size.cy - edge, HTBOTTOMRIGHT},
        };
        for (const auto& c : cases) EXPECT_EQ(hitAt(hwnd, c.x, c.y), c.hit) << c.what;

        MINMAXINFO mmi{};
        ::SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        EXPECT_NEAR(mmi.ptMinTrackSize.x, 200 * s, 1) << "no frame added to the minimum";
        EXPECT_NEAR(mmi.ptMinTrackSize.y, 150 * s, 1);

        // Moved to a monitor of another DPI: the window takes the rectangle
        // Windows suggests, all of it content.
        RECT suggested{outer.left, outer.top, outer.left + 600, outer.top + 450};
        ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                       reinterpret_cast<LPARAM>(&suggested));
        const SIZE moved = clientSize(hwnd);
        EXPECT_EQ(moved.cx, 600);
        EXPECT_EQ(moved.cy, 450);
        checkedRestored = true;
        win->toggleMaximize();
        return FrameOutcome{true};
      }
      if (step == 1 && ::IsZoomed(hwnd)) {
        ++step;
        // The content covers the work area exactly, not the frame around it.
        MONITORINFO mi{sizeof mi};
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
        POINT origin{0, 0};
        ::ClientToScreen(hwnd, &origin);
        EXPECT_EQ(origin.x, mi.rcWork.left);
        EXPECT_EQ(origin.y, mi.rcWork.top);
        EXPECT_EQ(size.cx, mi.rcWork.right - mi.rcWork.left);
        EXPECT_EQ(size.cy, mi.rcWork.bottom - mi.rcWork.top);
        EXPECT_EQ(hitAt(hwnd, 0, size.cy / 2), HTCLIENT) << "no resize edge when maximised";
        EXPECT_EQ(hitAt(hwnd, size.cx / 2, 0), HTCAPTION);
        checkedMaximized = true;
        win->requestClose();
      }
      return FrameOutcome{true};
    };
  });
  ASSERT_TRUE(st) << st.error().message();
  if (!win) GTEST_SKIP() << "no window could be made";
  EXPECT_TRUE(checkedRestored);
  EXPECT_TRUE(checkedMaximized);
  EXPECT_EQ(win->nativeId(), "") << "closed";
}

}  // namespace
}  // namespace quill::platform
