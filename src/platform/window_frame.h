// The system's side of a window whose title bar the application draws.
//
// On Windows the window keeps the frame styles of an ordinary window, and
// attach() subclasses its window procedure: the frame is computed away (when
// maximised, the content is inset by the frame's thickness so it stays on
// the monitor), hit tests name the title bar's drag areas and the resize
// edges, and so Windows itself moves, resizes and snaps the window, maximises
// it on a double click, opens its menu (Alt+Space, a right click on the title
// bar) and draws its shadow. Elsewhere attach() returns null: the GLFW host
// makes the window undecorated and moves and resizes it itself.
//
// While Windows runs a modal loop (moving, resizing, the window menu) the
// host's own loop is stuck inside it; the frame calls onModalTick there on a
// timer and after every size change and paint, so posted work still runs
// and the content follows the edge being dragged.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/window.h"

struct GLFWwindow;

namespace quill::platform {

struct FrameHooks {
  // The title bar's drag areas in window coordinates, asked on each hit test.
  std::function<std::span<const WindowRect>()> dragAreas;
  std::function<void()> onModalTick;
  // The system's colour scheme or animation setting may have changed.
  std::function<void()> onSystemSettingsChanged;
  int minWidth = 0;  // dp, kept at every monitor's scale
  int minHeight = 0;
};

class WindowFrame {
 public:
  // Null where the platform has nothing to attach, or attaching failed (the
  // window then keeps its system frame).
  static std::unique_ptr<WindowFrame> attach(GLFWwindow* window, FrameHooks hooks);
  // Give back the window procedure; before the window is destroyed.
  virtual ~WindowFrame() = default;

  // Inside one of the system's modal loops now.
  virtual bool inModalLoop() const = 0;
  // The frame's own dark or light look (its border and menus, where the
  // system has one).
  virtual void setDarkMode(bool dark) = 0;
};

// Before the window system starts: per-monitor DPI awareness (v2) on
// Windows, for a program started without its manifest; nothing elsewhere.
void prepareDisplayScaling();

// Window::nativeId for a GLFW window: the HWND or the X11 window id in
// decimal; empty where there is none.
std::string nativeWindowId(GLFWwindow* window);

// Whether windows with a self-drawn title bar keep the system's frame styles
// (and attach() hides the frame), rather than being made undecorated.
bool framesAttachToDecoratedWindows();

}  // namespace quill::platform
