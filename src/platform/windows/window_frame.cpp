// The frame of a GLFW window with a self-drawn title bar on Windows: GLFW's
// window procedure subclassed, so the system frame is computed away while the
// system's own moving, resizing, snapping, window menu and shadow stay.
// Functions newer than Windows 8 are looked up at run time, so the program
// still starts where they are missing.
#define GLFW_EXPOSE_NATIVE_WIN32
#include <windows.h>
// After windows.h, which they need.
#include <dwmapi.h>
#include <windowsx.h>

#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/frame_hit_test.h"
#include "platform/window_frame.h"

namespace quill::platform {
namespace {

constexpr wchar_t FrameProperty[] = L"QuillWindowFrame";
constexpr UINT_PTR ModalTimer = 0x5157;
constexpr UINT ModalTickMs = 16;
constexpr float ResizeBorderDp = 6;
// Not in MinGW's dwmapi.h; 19 before Windows 10 20H1.
constexpr DWORD ImmersiveDarkMode = 20;
constexpr DWORD ImmersiveDarkModeBefore20H1 = 19;

// A user32 function by name, or null where this Windows lacks it.
template <typename Fn>
Fn user32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  // Through void(*)(), the one cast between function types GCC accepts quietly.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(user32, name)));
}

UINT dpiOf(HWND hwnd) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn getDpiForWindow = user32Function<Fn>("GetDpiForWindow");
  if (getDpiForWindow)
    if (UINT dpi = getDpiForWindow(hwnd)) return dpi;
  HDC dc = ::GetDC(hwnd);
  const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSX) : 0;
  if (dc) ::ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

int metricForDpi(int index, UINT dpi) {
  using Fn = int(WINAPI*)(int, UINT);
  static const Fn getSystemMetricsForDpi = user32Function<Fn>("GetSystemMetricsForDpi");
  return getSystemMetricsForDpi ? getSystemMetricsForDpi(index, dpi) : ::GetSystemMetrics(index);
}

int scaled(int dp, UINT dpi) {
  return static_cast<int>(std::lround(static_cast<double>(dp) * dpi / USER_DEFAULT_SCREEN_DPI));
}

LRESULT hitCode(FrameHit hit) {
  switch (hit) {
    case FrameHit::Caption: return HTCAPTION;
    case FrameHit::Left: return HTLEFT;
    case FrameHit::Right: return HTRIGHT;
    case FrameHit::Top: return HTTOP;
    case FrameHit::Bottom: return HTBOTTOM;
    case FrameHit::TopLeft: return HTTOPLEFT;
    case FrameHit::TopRight: return HTTOPRIGHT;
    case FrameHit::BottomLeft: return HTBOTTOMLEFT;
    case FrameHit::BottomRight: return HTBOTTOMRIGHT;
    case FrameHit::Client: break;
  }
  return HTCLIENT;
}

class Win32Frame final : public WindowFrame {
 public:
  Win32Frame(HWND hwnd, FrameHooks hooks) : hwnd_(hwnd), hooks_(std::move(hooks)) {}

  ~Win32Frame() override {
    if (modal_) ::KillTimer(hwnd_, ModalTimer);
    // Only when nobody has subclassed the window after us.
    if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(hwnd_, GWLP_WNDPROC)) == &Win32Frame::proc)
      ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    ::RemovePropW(hwnd_, FrameProperty);
  }

  bool install() {
    if (!::SetPropW(hwnd_, FrameProperty, this)) return false;
    ::SetLastError(0);
    previous_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32Frame::proc)));
    if (!previous_) {
      ::RemovePropW(hwnd_, FrameProperty);
      return false;
    }
    // A one-pixel sliver of frame inside the window keeps the system's
    // shadow (and, where the system has them, its snap animations).
    const MARGINS margins{0, 0, 1, 0};
    ::DwmExtendFrameIntoClientArea(hwnd_, &margins);
    // The content keeps the size GLFW gave it; the frame around it goes.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, client.right, client.bottom,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }

  bool inModalLoop() const override { return modal_; }

  void setDarkMode(bool dark) override {
    const BOOL value = dark ? TRUE : FALSE;
    if (FAILED(::DwmSetWindowAttribute(hwnd_, ImmersiveDarkMode, &value, sizeof value)))
      ::DwmSetWindowAttribute(hwnd_, ImmersiveDarkModeBefore20H1, &value, sizeof value);
  }

 private:
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<Win32Frame*>(::GetPropW(hwnd, FrameProperty));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    return self->handle(msg, wp, lp);
  }

  LRESULT forward(UINT msg, WPARAM wp, LPARAM lp) {
    return ::CallWindowProcW(previous_, hwnd_, msg, wp, lp);
  }

  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_NCCALCSIZE:
        // The whole window is content. A maximised window reaches past the
        // monitor by the frame's thickness on each side; keep it inside. The
        // rectangle comes first in lp whatever wp says.
        if (::IsZoomed(hwnd_)) {
          const UINT dpi = dpiOf(hwnd_);
          const int padding = metricForDpi(SM_CXPADDEDBORDER, dpi);
          const int fx = metricForDpi(SM_CXSIZEFRAME, dpi) + padding;
          const int fy = metricForDpi(SM_CYSIZEFRAME, dpi) + padding;
          RECT& r = *reinterpret_cast<RECT*>(lp);
          r.left += fx;
          r.right -= fx;
          r.top += fy;
          r.bottom -= fy;
        }
        return 0;
      case WM_NCHITTEST: return hitTest(lp);
      case WM_GETMINMAXINFO: {
        // GLFW adds a frame that is not there to the minimum size.
        LRESULT r = forward(msg, wp, lp);
        const UINT dpi = dpiOf(hwnd_);
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        if (hooks_.minWidth > 0) info->ptMinTrackSize.x = scaled(hooks_.minWidth, dpi);
        if (hooks_.minHeight > 0) info->ptMinTrackSize.y = scaled(hooks_.minHeight, dpi);
        return r;
      }
      // GLFW swallows Alt's characters and every keyboard menu request, so
      // Alt alone does not leave the loop stuck in menu mode; Alt+Space still
      // opens the window menu.
      case WM_SYSCHAR:
        if (wp != VK_SPACE) break;
        forward(msg, wp, lp);
        return ::DefWindowProcW(hwnd_, msg, wp, lp);
      case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == SC_KEYMENU && lp == VK_SPACE)
          return ::DefWindowProcW(hwnd_, msg, wp, lp);
        break;
      // A right click on the title bar opens the window menu. Not every
      // DefWindowProc asks us again where the button came up (wine's hit
      // tests the frame we removed), so both halves are answered here.
      case WM_NCRBUTTONDOWN:
        if (wp == HTCAPTION) return 0;
        break;
      case WM_NCRBUTTONUP:
        if (wp != HTCAPTION) break;
        openWindowMenu(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return 0;
      case WM_ENTERSIZEMOVE:
      case WM_ENTERMENULOOP:
        modal_ = true;
        ::SetTimer(hwnd_, ModalTimer, ModalTickMs, nullptr);
        break;
      case WM_EXITSIZEMOVE:
      case WM_EXITMENULOOP:
        modal_ = false;
        ::KillTimer(hwnd_, ModalTimer);
        break;
      case WM_TIMER:
        if (wp != ModalTimer) break;
        tick();
        return 0;
      case WM_SIZE:
      case WM_PAINT: {
        LRESULT r = forward(msg, wp, lp);
        if (modal_) tick();
        return r;
      }
      case WM_SETTINGCHANGE: {
        LRESULT r = forward(msg, wp, lp);
        const auto* area = reinterpret_cast<const wchar_t*>(lp);
        const bool colours = area && ::lstrcmpiW(area, L"ImmersiveColorSet") == 0;
        if ((colours || wp == SPI_SETCLIENTAREAANIMATION) && hooks_.onSystemSettingsChanged)
          hooks_.onSystemSettingsChanged();
        return r;
      }
      default: break;
    }
    return forward(msg, wp, lp);
  }

  LRESULT hitTest(LPARAM lp) {
    POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ::ScreenToClient(hwnd_, &pt);
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    FrameHitQuery q;
    q.X = static_cast<float>(pt.x);
    q.Y = static_cast<float>(pt.y);
    q.Width = static_cast<float>(client.right);
    q.Height = static_cast<float>(client.bottom);
    q.Border = ResizeBorderDp * static_cast<float>(dpiOf(hwnd_)) / USER_DEFAULT_SCREEN_DPI;
    q.Maximized = ::IsZoomed(hwnd_) != FALSE;
    if (hooks_.dragAreas) q.DragAreas = hooks_.dragAreas();
    return hitCode(hitTestFrame(q));
  }

  // The window menu at a screen point, its items enabled as the system's own
  // menu would be.
  void openWindowMenu(int x, int y) {
    HMENU menu = ::GetSystemMenu(hwnd_, FALSE);
    if (!menu) return;
    const bool zoomed = ::IsZoomed(hwnd_) != FALSE;
    const auto enable = [menu](UINT item, bool on) {
      ::EnableMenuItem(menu, item, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    enable(SC_RESTORE, zoomed);
    enable(SC_MOVE, !zoomed);
    enable(SC_SIZE, !zoomed);
    enable(SC_MINIMIZE, true);
    enable(SC_MAXIMIZE, !zoomed);
    enable(SC_CLOSE, true);
    ::SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
    const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON |
                       (::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN);
    const BOOL command = ::TrackPopupMenu(menu, flags, x, y, 0, hwnd_, nullptr);
    if (command) ::PostMessageW(hwnd_, WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
  }

  void tick() {
    if (hooks_.onModalTick) hooks_.onModalTick();
  }

  HWND hwnd_;
  FrameHooks hooks_;
  WNDPROC previous_ = nullptr;
  bool modal_ = false;
};

}  // namespace

std::unique_ptr<WindowFrame> WindowFrame::attach(GLFWwindow* window, FrameHooks hooks) {
  HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
  if (!hwnd) return nullptr;
  auto frame = std::make_unique<Win32Frame>(hwnd, std::move(hooks));
  if (!frame->install()) return nullptr;
  return frame;
}

void prepareDisplayScaling() {
  using Fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  // Fails harmlessly when the manifest has set it already.
  if (auto set = user32Function<Fn>("SetProcessDpiAwarenessContext"))
    set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

bool framesAttachToDecoratedWindows() { return true; }

std::string nativeWindowId(GLFWwindow* window) {
  HWND hwnd = window ? glfwGetWin32Window(window) : nullptr;
  return hwnd ? std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)) : std::string();
}

}  // namespace quill::platform
