// The GUI host: an application object with a blocking event loop and one main
// window that hosts a Dear ImGui frame. The loop draws only when something
// asks for it (input, a redraw request, posted work, a running animation or a
// timed wake-up) and otherwise sleeps in the platform's event wait, so an idle
// window uses no CPU.
//
// This header is the seam; glfw_app.cpp implements it on both systems with
// GLFW and OpenGL 3 (Dear ImGui's GLFW and OpenGL 3 backends), with what
// differs by system in window_frame.h. Nothing here knows about the toolkit
// in src/ui: the window calls onBeforeFrame (fonts may be rebuilt there) and
// onFrame (build the frame) and uploads the font atlas when told.
//
// Custom title bar: with HiddenTitleBar the system frame is hidden where the
// platform allows (hasSystemFrame() says whether it is still there); the
// caller then draws its own bar and reports the rectangles by which the window
// is dragged (setDragAreas). The window is also resizable from its edges. On
// Windows the system itself moves, resizes and snaps it and offers its window
// menu.
//
// Sizes: window coordinates are device pixels on Windows and X11;
// FrameInfo.Scale follows the monitor the window is on.
//
// THREAD-SAFETY: everything runs on the UI thread (the thread that called
// run()) except Application::post, Application::requestQuit,
// Application::systemAppearance, Application::systemReducedMotion and
// Window::requestRedraw, which may be called from any thread at any time,
// even after the loop has ended (they then do nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"

namespace quill::platform {

enum class Appearance : std::uint8_t { Unknown, Light, Dark };

struct WindowOptions {
  std::string Title;
  int Width = 1220;  // logical pixels
  int Height = 800;
  int MinWidth = 760;
  int MinHeight = 520;
  bool HiddenTitleBar = true;
  int TitleBarHeight = 36;
};

// A rectangle in window coordinates (the coordinates ImGui's mouse uses).
struct WindowRect {
  float X = 0, Y = 0, W = 0, H = 0;
};

struct FrameInfo {
  double Time = 0;  // seconds, monotonic
  float Width = 0;  // logical size of the window content (dp)
  float Height = 0;
  float Scale = 1;  // window coordinates per dp
};

struct FrameOutcome {
  bool NeedsFrame = false;  // draw again at the next vsync-paced opportunity
  double WakeAfter = std::numeric_limits<double>::infinity();  // seconds until a timed redraw
  // The frame met glyphs the font atlas lacks: it is not shown; onBeforeFrame
  // (which bakes them) and onFrame run once more for the same moment, with
  // the input already taken, and that frame is shown.
  bool GlyphsMissing = false;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void restore() = 0;
  virtual void focus() = 0;
  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isFocused() const = 0;

  // Whether the system title bar is shown (not hidden, or hiding failed).
  virtual bool hasSystemFrame() const = 0;
  // Width the platform's own window buttons take inside a custom title bar
  // (0 where the application must draw its own).
  virtual float captionButtonsWidth() const = 0;
  virtual int titleBarHeight() const = 0;
  virtual void setDragAreas(std::vector<WindowRect> areas) = 0;
  // RGBA, 8 bits per channel, rows top to bottom.
  [[nodiscard]] virtual Status setIcon(std::span<const std::uint8_t> rgba, int width,
                                       int height) = 0;
  // As if the user closed the window: onCloseRequested may still refuse.
  virtual void requestClose() = 0;
  // The system's handle of the window in decimal, for code that parents its
  // own windows to it or finds it from another process: the HWND on Windows,
  // the X11 window id on Linux. Empty when there is none (closed, or not on
  // X11).
  virtual std::string nativeId() const = 0;

  // Any thread.
  virtual void requestRedraw() = 0;

  // Set these on the UI thread before the window can fire them.
  // Before the ImGui frame starts; returns true when the font atlas changed
  // and its texture must be uploaded again.
  std::function<bool()> onBeforeFrame;
  // Builds the frame between ImGui::NewFrame() and ImGui::Render().
  std::function<FrameOutcome(const FrameInfo&)> onFrame;
  // The user (or requestClose) asks to close; return false to keep the window.
  std::function<bool()> onCloseRequested;
  std::function<void()> onClosed;
  std::function<void()> onShown;
  std::function<void()> onHidden;
  std::function<void()> onFocused;
  std::function<void()> onBlurred;
};

struct QuitRequest {
  // The session is logging off or shutting down; on POSIX also a SIGTERM or
  // SIGINT. Such a quit is not asked about.
  bool SystemEnding = false;
};

class Application {
 public:
  // The platform's implementation (GLFW here). Fails when no display can be
  // opened.
  [[nodiscard]] static quill::Result<std::unique_ptr<Application>> create(std::string name);
  virtual ~Application() = default;

  // UI thread. One main window; the application owns it.
  [[nodiscard]] virtual quill::Result<Window*> createWindow(const WindowOptions& options) = 0;
  // Runs onReady on the UI thread, then the loop, until the application
  // quits or its last window closes. Returns after onExit.
  [[nodiscard]] virtual Status run(std::function<void()> onReady) = 0;

  // Any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Asks to quit: onBeforeQuit may refuse (then onQuitCancelled runs);
  // otherwise the window closes (its close handler is asked too) and the
  // loop ends.
  virtual void requestQuit() = 0;
  virtual Appearance systemAppearance() const = 0;
  virtual bool systemReducedMotion() const = 0;

  std::function<bool(const QuitRequest&)> onBeforeQuit;
  std::function<void()> onQuitCancelled;
  std::function<void()> onExit;
  // The system's appearance or reduced-motion setting changed.
  std::function<void()> onSystemSettingsChanged;
};

}  // namespace quill::platform
