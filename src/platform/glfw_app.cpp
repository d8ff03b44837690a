// The GUI host on GLFW 3.3 + OpenGL 3.0 with Dear ImGui's GLFW and OpenGL 3
// backends.
//
// The loop: run posted work, handle close and quit requests, draw a frame
// when one is due, then wait for events: without a deadline when idle, until
// the next timed wake-up, or (while something animates) until the next frame
// slot about 1/60 s after the last one, so an animation never spins the CPU
// faster than a display refreshes even where swap intervals are not honoured
// (Xvfb). Every input event schedules two frames: ImGui derives clicks and
// releases from the change between frames. Keys, characters, pointer moves
// and mouse buttons wait in one KeyEventQueue, in the order they came, and
// reach ImGui at most one change per key or button per frame, so a tap
// shorter than a frame is still seen and keys typed after a click go where
// the click put the focus; frames keep coming while any wait.
//
// A self-drawn title bar: where the system can keep its frame styles with
// the frame hidden (Windows, window_frame.h) the system moves and resizes the
// window and draws it from inside its modal loops through the frame's ticks;
// elsewhere the window is undecorated and moved, resized and maximised on a
// double click here, by the same hit test.
//
// On POSIX, SIGTERM and SIGINT ask to quit as a session that ends does: the
// quit is not refused and the loop ends the normal way, with onExit.
#include <GL/gl.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include "core/log.h"
#include "platform/exec_runner.h"
#include "platform/frame_hit_test.h"
#include "platform/key_events.h"
#include "platform/system_settings.h"
#include "platform/window.h"
#include "platform/window_frame.h"
#include "platform/window_queue.h"

#ifndef _WIN32
#include "platform/posix/quit_signals.h"
#endif

#ifndef GL_R8
#define GL_R8 0x8229
#endif
#ifndef GL_RED
#define GL_RED 0x1903
#endif
#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace quill::platform {
namespace {

constexpr double kFrameInterval = 1.0 / 60;
// ImGui's clock step for a frame built again for the same moment (it must be
// above zero).
constexpr float kRebuildDelta = 1e-6f;
constexpr float kResizeBorder = 6;

class GlfwApplication;

// GLFW reports errors through a process-wide callback; we keep the last one
// so create() can say why it failed.
std::mutex gErrorMu;
std::string gLastError;
void onGlfwError(int code, const char* text) {
  std::lock_guard lock(gErrorMu);
  gLastError = std::to_string(code) + ": " + (text ? text : "");
}
std::string lastGlfwError() {
  std::lock_guard lock(gErrorMu);
  return gLastError;
}

class GlfwWindow final : public Window {
 public:
  GlfwWindow(GlfwApplication& app, GLFWwindow* w, const WindowOptions& o, bool systemFrame)
      : app_(app), win_(w), titleBarHeight_(o.TitleBarHeight), systemFrame_(systemFrame) {}

  void show() override {
    if (!win_) return;
    bool was = isVisible() && !isMinimized();
    glfwShowWindow(win_);
    schedule(2);
    if (!was && onShown) onShown();
  }
  void hide() override {
    if (!win_) return;
    bool was = isVisible();
    glfwHideWindow(win_);
    if (was && onHidden) onHidden();
  }
  void restore() override {
    if (win_) glfwRestoreWindow(win_);
    schedule(2);
  }
  void focus() override {
    if (win_) glfwFocusWindow(win_);
  }
  void minimize() override {
    if (win_) glfwIconifyWindow(win_);
  }
  void toggleMaximize() override {
    if (!win_) return;
    if (isMaximized())
      glfwRestoreWindow(win_);
    else
      glfwMaximizeWindow(win_);
    schedule(2);
  }
  bool isVisible() const override { return win_ && glfwGetWindowAttrib(win_, GLFW_VISIBLE); }
  bool isMinimized() const override { return win_ && glfwGetWindowAttrib(win_, GLFW_ICONIFIED); }
  bool isMaximized() const override { return win_ && glfwGetWindowAttrib(win_, GLFW_MAXIMIZED); }
  bool isFocused() const override { return win_ && glfwGetWindowAttrib(win_, GLFW_FOCUSED); }
  bool hasSystemFrame() const override { return systemFrame_; }
  float captionButtonsWidth() const override { return 0; }
  int titleBarHeight() const override { return titleBarHeight_; }
  void setDragAreas(std::vector<WindowRect> areas) override { dragAreas_ = std::move(areas); }

  Status setIcon(std::span<const std::uint8_t> rgba, int width, int height) override {
    if (!win_) return fail("窗口已关闭", ErrorKind::Other);
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
      return fail("图标尺寸与像素数据不符", ErrorKind::InvalidArgument);
    GLFWimage image{width, height, const_cast<unsigned char*>(rgba.data())};
    glfwSetWindowIcon(win_, 1, &image);
    return ok();
  }

  void requestClose() override {
    if (win_) glfwSetWindowShouldClose(win_, GLFW_TRUE);
    requestRedraw();
  }
  std::string nativeId() const override { return win_ ? nativeWindowId(win_) : std::string(); }
  void requestRedraw() override;

  // Loop side.
  void schedule(int frames) { framesDue_ = std::max(framesDue_, frames); }
  GLFWwindow* handle() const { return win_; }
  void setHandle(GLFWwindow* w) { win_ = w; }

  GlfwApplication& app_;
  GLFWwindow* win_;
  int titleBarHeight_;
  bool systemFrame_;
  std::unique_ptr<WindowFrame> frame_;
  std::vector<WindowRect> dragAreas_;
  std::atomic<bool> redraw_{true};
  int framesDue_ = 2;
  bool animating_ = false;
  double wakeAt_ = std::numeric_limits<double>::infinity();
  double lastFrame_ = -1;
  GLuint fontTexture_ = 0;

  // Moving and resizing a window without an attached frame: by its drag
  // areas, and by its edges when undecorated.
  enum Edge : int { None = 0, Left = 1, Right = 2, Top = 4, Bottom = 8 };
  int resizing_ = None;
  bool moving_ = false;
  double grabX_ = 0, grabY_ = 0;  // cursor in screen coordinates at the press
  int startX_ = 0, startY_ = 0, startW_ = 0, startH_ = 0;
  double lastClickTime_ = -1;
  GLFWcursor* cursors_[4] = {};

  KeyEventQueue keys_;
};

class GlfwApplication final : public Application {
 public:
  explicit GlfwApplication(std::string name)
      : name_(std::move(name)), queue_([] { glfwPostEmptyEvent(); }) {}

  ~GlfwApplication() override {
#ifndef _WIN32
    quitSignals_.reset();  // its watcher wakes the loop through the queue
#endif
    queue_.close();
    if (settingsThread_.joinable()) settingsThread_.join();
    destroyWindow();
    if (initialized_) glfwTerminate();
  }

  Status init() {
    prepareDisplayScaling();
    glfwSetErrorCallback(onGlfwError);
    if (!glfwInit())
      return fail("无法初始化窗口系统 (GLFW " + lastGlfwError() + ")", ErrorKind::Unsupported);
    initialized_ = true;
    refreshSystemSettings();
#ifndef _WIN32
    // Without them the program still runs; a signal then ends it at once.
    auto signals = posix::QuitSignals::install([this](int) { requestSystemQuit(); });
    if (signals)
      quitSignals_ = std::move(*signals);
    else
      core::logLine("退出信号不可用: " + signals.error().message());
#endif
    return ok();
  }

  quill::Result<Window*> createWindow(const WindowOptions& o) override {
    if (window_) return fail("只支持一个主窗口", ErrorKind::Unsupported);
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    const bool attachFrame = o.HiddenTitleBar && framesAttachToDecoratedWindows();
    glfwWindowHint(GLFW_DECORATED, o.HiddenTitleBar && !attachFrame ? GLFW_FALSE : GLFW_TRUE);
    // Shown once the frame is in place, so its old shape never flashes.
    glfwWindowHint(GLFW_VISIBLE, attachFrame ? GLFW_FALSE : GLFW_TRUE);
    GLFWwindow* w = glfwCreateWindow(o.Width, o.Height, o.Title.c_str(), nullptr, nullptr);
    if (!w && o.HiddenTitleBar && !attachFrame) {
      // Keep the system frame when an undecorated window cannot be made.
      glfwWindowHint(GLFW_DECORATED, GLFW_TRUE);
      w = glfwCreateWindow(o.Width, o.Height, o.Title.c_str(), nullptr, nullptr);
    }
    if (!w) return fail("无法创建窗口 (GLFW " + lastGlfwError() + ")", ErrorKind::Unsupported);
    bool systemFrame = glfwGetWindowAttrib(w, GLFW_DECORATED) == GLFW_TRUE;
    std::unique_ptr<WindowFrame> frame;
    if (attachFrame) {
      FrameHooks hooks;
      hooks.dragAreas = [this]() -> std::span<const WindowRect> {
        if (!window_) return {};
        return window_->dragAreas_;
      };
      hooks.onModalTick = [this] { modalTick(); };
      hooks.onSystemSettingsChanged = [this] { refreshSystemSettings(); };
      hooks.minWidth = o.MinWidth;
      hooks.minHeight = o.MinHeight;
      frame = WindowFrame::attach(w, std::move(hooks));
      systemFrame = !frame;
      if (frame) frame->setDarkMode(appearance_.load() == Appearance::Dark);
    }
    float sx = 1, sy = 1;
    glfwGetWindowContentScale(w, &sx, &sy);
    glfwSetWindowSizeLimits(w, static_cast<int>(std::lround(o.MinWidth * sx)),
                            static_cast<int>(std::lround(o.MinHeight * sy)), GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
    glfwMakeContextCurrent(w);
    glfwSwapInterval(1);

    window_ = std::make_unique<GlfwWindow>(*this, w, o, systemFrame);
    window_->frame_ = std::move(frame);
    glfwSetWindowUserPointer(w, window_.get());
    installCallbacks(w);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // The toolkit picks cursors itself (resize edges of an undecorated window).
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ImGui_ImplGlfw_InitForOpenGL(w, true);
    installKeyCallbacks(w);
    ImGui_ImplOpenGL3_Init("#version 130");
    // Device objects now, and our own single-channel font texture instead of
    // the backend's RGBA one (a quarter of the memory).
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    window_->cursors_[0] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
    window_->cursors_[1] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
    window_->cursors_[2] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
    window_->cursors_[3] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
    if (!glfwGetWindowAttrib(w, GLFW_VISIBLE)) {
      // As glfwCreateWindow would have: shown, then focused.
      glfwShowWindow(w);
      glfwFocusWindow(w);
    }
    return window_.get();
  }

  Status run(std::function<void()> onReady) override {
    if (onReady) onReady();
    bool drew = false;
    while (!done_) {
      // Events that arrived while the last frame was drawn. The branches
      // below read events only when there is time to wait before the next
      // frame, which there never is while frames take longer than the
      // interval (a slow machine, an animation): input would wait for the
      // animation to end, and a key whose release is not read stays held.
      if (drew) glfwPollEvents();
      drew = false;
      queue_.drain();
      handleQuit();
      handleClose();
      if (done_ || !window_) break;
      GlfwWindow& win = *window_;
      const double now = glfwGetTime();
      const bool visible = win.isVisible() && !win.isMinimized();
      const bool due = frameDue(win, now);
      if (due && now - win.lastFrame_ >= kFrameInterval * 0.9) {
        renderFrame(win, now);
        drew = true;
        continue;
      }
      if (due) {
        glfwWaitEventsTimeout(std::max(0.001, win.lastFrame_ + kFrameInterval - now));
      } else if (std::isfinite(win.wakeAt_) && visible) {
        glfwWaitEventsTimeout(std::max(0.001, win.wakeAt_ - now));
      } else {
        glfwWaitEvents();
      }
    }
    queue_.close();
    destroyWindow();
    if (onExit) onExit();
    return ok();
  }

  void post(std::function<void()> fn) override { queue_.push(std::move(fn)); }

  void requestQuit() override {
    quitRequested_.store(true);
    queue_.wake();
  }

  // The session (or whoever sent the signal) is ending the program: a quit
  // that is not asked about. Any thread.
  void requestSystemQuit() {
    systemEnding_.store(true);
    requestQuit();
  }

  Appearance systemAppearance() const override { return appearance_.load(); }
  bool systemReducedMotion() const override { return reducedMotion_.load(); }

  void wake() { queue_.wake(); }

  // From inside the system's modal loops (moving, resizing, the window
  // menu), where run() is stuck: posted work and any frame due. Closing and
  // quitting wait until the loop is back.
  void modalTick() {
    if (inModalTick_ || !window_) return;  // what a tick does may send messages
    inModalTick_ = true;
    queue_.drain();
    if (window_ && frameDue(*window_, glfwGetTime())) renderFrame(*window_, glfwGetTime());
    inModalTick_ = false;
  }

  // Reads the desktop settings on a worker; a change is reported on the UI
  // thread.
  void refreshSystemSettings() {
    if (settingsBusy_.exchange(true)) return;
    if (settingsThread_.joinable()) settingsThread_.join();
    settingsThread_ = std::thread([this] {
      ExecRunner runner;
      SystemSettings s =
          readSystemSettings(runner, Context::background().withTimeout(std::chrono::seconds(2)));
      bool changed = appearance_.exchange(s.appearance) != s.appearance;
      changed = (reducedMotion_.exchange(s.reducedMotion) != s.reducedMotion) || changed;
      settingsBusy_.store(false);
      if (changed)
        queue_.push([this] {
          if (window_ && window_->frame_)
            window_->frame_->setDarkMode(appearance_.load() == Appearance::Dark);
          if (onSystemSettingsChanged) onSystemSettingsChanged();
          if (window_) window_->requestRedraw();
        });
    });
  }

  GlfwWindow* window() { return window_.get(); }

 private:
  void installCallbacks(GLFWwindow* w);
  void installKeyCallbacks(GLFWwindow* w);
  void renderFrame(GlfwWindow& win, double now);
  void uploadFontTexture(GlfwWindow& win);

  // Takes the redraw request and a passed wake-up time into account.
  bool frameDue(GlfwWindow& win, double now) {
    if (win.redraw_.exchange(false)) win.schedule(1);
    if (now >= win.wakeAt_) {
      win.wakeAt_ = std::numeric_limits<double>::infinity();
      win.schedule(1);
    }
    const bool visible = win.isVisible() && !win.isMinimized();
    return visible && (win.framesDue_ > 0 || win.animating_ || !win.keys_.empty());
  }

  void handleQuit() {
    if (!quitRequested_.exchange(false)) return;
    QuitRequest req;
    req.SystemEnding = systemEnding_.exchange(false);
    if (onBeforeQuit && !onBeforeQuit(req)) {
      if (onQuitCancelled) onQuitCancelled();
      return;
    }
    if (window_) {
      if (window_->onCloseRequested && !window_->onCloseRequested()) {
        if (onQuitCancelled) onQuitCancelled();
        return;
      }
      closeWindow();
    }
    done_ = true;
  }

  void handleClose() {
    if (!window_ || !glfwWindowShouldClose(window_->handle())) return;
    if (window_->onCloseRequested && !window_->onCloseRequested()) {
      glfwSetWindowShouldClose(window_->handle(), GLFW_FALSE);
      return;
    }
    closeWindow();
    done_ = true;  // the last window closed
  }

  void closeWindow() {
    if (!window_) return;
    auto closed = window_->onClosed;
    destroyWindow();
    if (closed) closed();
  }

  void destroyWindow() {
    if (!window_) return;
    GLFWwindow* w = window_->handle();
    if (w) {
      glfwMakeContextCurrent(w);
      if (window_->fontTexture_) glDeleteTextures(1, &window_->fontTexture_);
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplGlfw_Shutdown();
      ImGui::DestroyContext();
      for (GLFWcursor* c : window_->cursors_)
        if (c) glfwDestroyCursor(c);
      window_->frame_.reset();
      glfwDestroyWindow(w);
    }
    window_->setHandle(nullptr);
    // Late redraw requests may still reach the object from other threads;
    // keep it until the application goes.
    retired_.push_back(std::move(window_));
  }

  std::string name_;
  UiQueue queue_;
  bool initialized_ = false;
  bool done_ = false;
  bool inModalTick_ = false;
  std::atomic<bool> quitRequested_{false};
  std::atomic<bool> systemEnding_{false};
  std::unique_ptr<GlfwWindow> window_;
  std::vector<std::unique_ptr<GlfwWindow>> retired_;
  std::atomic<Appearance> appearance_{Appearance::Unknown};
  std::atomic<bool> reducedMotion_{false};
  std::atomic<bool> settingsBusy_{false};
  std::thread settingsThread_;
#ifndef _WIN32
  std::unique_ptr<posix::QuitSignals> quitSignals_;
#endif
};

void GlfwWindow::requestRedraw() {
  redraw_.store(true);
  app_.wake();
}

GlfwWindow* fromHandle(GLFWwindow* w) {
  return static_cast<GlfwWindow*>(glfwGetWindowUserPointer(w));
}

// What lies under the cursor, for moving and resizing here. With a frame
// attached the system does both and this never sees those clicks.
FrameHit hitAt(GlfwWindow& win, double x, double y) {
  if (win.frame_) return FrameHit::Client;
  int w = 0, h = 0;
  glfwGetWindowSize(win.handle(), &w, &h);
  FrameHitQuery q;
  q.X = static_cast<float>(x);
  q.Y = static_cast<float>(y);
  q.Width = static_cast<float>(w);
  q.Height = static_cast<float>(h);
  q.Border = win.systemFrame_ ? 0 : kResizeBorder;
  q.Maximized = win.isMaximized();
  q.DragAreas = win.dragAreas_;
  return hitTestFrame(q);
}

int edgesOf(FrameHit hit) {
  switch (hit) {
    case FrameHit::Left: return GlfwWindow::Left;
    case FrameHit::Right: return GlfwWindow::Right;
    case FrameHit::Top: return GlfwWindow::Top;
    case FrameHit::Bottom: return GlfwWindow::Bottom;
    case FrameHit::TopLeft: return GlfwWindow::Top | GlfwWindow::Left;
    case FrameHit::TopRight: return GlfwWindow::Top | GlfwWindow::Right;
    case FrameHit::BottomLeft: return GlfwWindow::Bottom | GlfwWindow::Left;
    case FrameHit::BottomRight: return GlfwWindow::Bottom | GlfwWindow::Right;
    case FrameHit::Client:
    case FrameHit::Caption: break;
  }
  return GlfwWindow::None;
}

void GlfwApplication::installCallbacks(GLFWwindow* w) {
  // Installed before ImGui's backend, which calls these first.
  glfwSetMouseButtonCallback(w, [](GLFWwindow* h, int button, int action, int) {
    GlfwWindow& win = *fromHandle(h);
    win.schedule(2);
    win.keys_.button(button, action == GLFW_PRESS);
    if (button != GLFW_MOUSE_BUTTON_LEFT) return;
    if (action == GLFW_RELEASE) {
      win.moving_ = false;
      win.resizing_ = GlfwWindow::None;
      return;
    }
    double x = 0, y = 0;
    glfwGetCursorPos(h, &x, &y);
    int wx = 0, wy = 0;
    glfwGetWindowPos(h, &wx, &wy);
    win.grabX_ = wx + x;
    win.grabY_ = wy + y;
    win.startX_ = wx;
    win.startY_ = wy;
    glfwGetWindowSize(h, &win.startW_, &win.startH_);
    const FrameHit hit = hitAt(win, x, y);
    if (int e = edgesOf(hit)) {
      win.resizing_ = e;
      return;
    }
    if (hit == FrameHit::Caption) {
      double now = glfwGetTime();
      if (now - win.lastClickTime_ < 0.35) {
        win.toggleMaximize();
        win.lastClickTime_ = -1;
        return;
      }
      win.lastClickTime_ = now;
      win.moving_ = !win.isMaximized();
    }
  });
  glfwSetCursorPosCallback(w, [](GLFWwindow* h, double x, double y) {
    GlfwWindow& win = *fromHandle(h);
    win.schedule(2);
    win.keys_.pointer(static_cast<float>(x), static_cast<float>(y));
    int wx = 0, wy = 0;
    glfwGetWindowPos(h, &wx, &wy);
    const double sx = wx + x, sy = wy + y;
    const int dx = static_cast<int>(sx - win.grabX_), dy = static_cast<int>(sy - win.grabY_);
    if (win.moving_) {
      glfwSetWindowPos(h, win.startX_ + dx, win.startY_ + dy);
      return;
    }
    if (win.resizing_) {
      int nx = win.startX_, ny = win.startY_, nw = win.startW_, nh = win.startH_;
      if (win.resizing_ & GlfwWindow::Right) nw += dx;
      if (win.resizing_ & GlfwWindow::Bottom) nh += dy;
      if (win.resizing_ & GlfwWindow::Left) {
        nw -= dx;
        nx += dx;
      }
      if (win.resizing_ & GlfwWindow::Top) {
        nh -= dy;
        ny += dy;
      }
      glfwSetWindowSize(h, std::max(nw, 1), std::max(nh, 1));
      if (nx != win.startX_ || ny != win.startY_) glfwSetWindowPos(h, nx, ny);
      return;
    }
  });
  glfwSetScrollCallback(w, [](GLFWwindow* h, double, double) { fromHandle(h)->schedule(2); });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* h, int entered) {
    GlfwWindow& win = *fromHandle(h);
    win.schedule(2);
    if (!entered) win.keys_.pointerLeft();
  });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* h, int focused) {
    GlfwWindow& win = *fromHandle(h);
    win.schedule(2);
    if (focused) {
      static_cast<GlfwApplication&>(win.app_).refreshSystemSettings();
      if (win.onFocused) win.onFocused();
    } else if (win.onBlurred) {
      win.onBlurred();
    }
  });
  glfwSetWindowIconifyCallback(w, [](GLFWwindow* h, int iconified) {
    GlfwWindow& win = *fromHandle(h);
    win.schedule(2);
    if (iconified && win.onHidden) win.onHidden();
    if (!iconified && win.onShown) win.onShown();
  });
  glfwSetWindowSizeCallback(w, [](GLFWwindow* h, int, int) { fromHandle(h)->schedule(2); });
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* h, int, int) { fromHandle(h)->schedule(2); });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* h) { fromHandle(h)->schedule(1); });
  glfwSetWindowContentScaleCallback(
      w, [](GLFWwindow* h, float, float) { fromHandle(h)->schedule(2); });
}

void GlfwApplication::installKeyCallbacks(GLFWwindow* w) {
  // In place of the ImGui backend's, which write io.KeysDown at once (so a
  // key released before the next frame is never seen).
  glfwSetKeyCallback(w, [](GLFWwindow* h, int key, int, int action, int) {
    GlfwWindow& win = *fromHandle(h);
    if (action == GLFW_PRESS)
      win.keys_.key(key, true);
    else if (action == GLFW_RELEASE)
      win.keys_.key(key, false);
    win.schedule(2);
  });
  glfwSetCharCallback(w, [](GLFWwindow* h, unsigned int c) {
    GlfwWindow& win = *fromHandle(h);
    win.keys_.character(c);
    win.schedule(2);
  });
}

void GlfwApplication::uploadFontTexture(GlfwWindow& win) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  if (!pixels) return;
  if (!win.fontTexture_) glGenTextures(1, &win.fontTexture_);
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glBindTexture(GL_TEXTURE_2D, win.fontTexture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // One channel, read as white with that channel as alpha.
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(win.fontTexture_)));
  // The pixels live on the GPU now.
  io.Fonts->ClearTexData();
}

void GlfwApplication::renderFrame(GlfwWindow& win, double now) {
  GLFWwindow* h = win.handle();
  glfwMakeContextCurrent(h);
  win.framesDue_ = std::max(0, win.framesDue_ - 1);
  win.lastFrame_ = now;
  bool fontsChanged = win.onBeforeFrame && win.onBeforeFrame();
  if (fontsChanged || !win.fontTexture_) uploadFontTexture(win);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  // Like any input, keys handed over now get one more frame after this one.
  if (win.keys_.apply(ImGui::GetIO())) win.schedule(1);
  ImGui::NewFrame();

  int w = 0, hgt = 0, fbw = 0, fbh = 0;
  glfwGetWindowSize(h, &w, &hgt);
  glfwGetFramebufferSize(h, &fbw, &fbh);
  float csx = 1, csy = 1;
  glfwGetWindowContentScale(h, &csx, &csy);
  // Window coordinates per dp: the content scale, less what the framebuffer
  // scale already covers (platforms whose window coordinates are logical).
  const float fbScale = w > 0 ? static_cast<float>(fbw) / static_cast<float>(w) : 1.f;
  const float scale = std::max(0.5f, csx / std::max(1.f, fbScale));

  FrameInfo info{now, static_cast<float>(w) / scale, static_cast<float>(hgt) / scale, scale};
  FrameOutcome out;
  if (win.onFrame) out = win.onFrame(info);
  if (out.GlyphsMissing && win.onBeforeFrame) {
    // A character seen for the first time would show as "?" for a frame:
    // drop this one, bake, and build it again. ImGui's new frame sees no new
    // input (its clicks, keys and characters went to the dropped frame).
    ImGui::EndFrame();
    if (win.onBeforeFrame()) uploadFontTexture(win);
    // No time passes for the input: a key pressed in the dropped frame would
    // otherwise count as held for the whole time since the frame before it,
    // long enough after a pause for ImGui to repeat it (a second Tab).
    ImGui::GetIO().DeltaTime = kRebuildDelta;
    ImGui::NewFrame();
    out = win.onFrame(info);
  }
  win.animating_ = out.NeedsFrame;
  if (std::isfinite(out.WakeAfter))
    win.wakeAt_ = std::min(win.wakeAt_, now + std::max(0.0, out.WakeAfter));

  // Cursor: resize edges first, then what ImGui wants (text fields).
  double cx = 0, cy = 0;
  glfwGetCursorPos(h, &cx, &cy);
  int edge = win.resizing_ ? win.resizing_ : edgesOf(hitAt(win, cx, cy));
  GLFWcursor* cursor = win.cursors_[0];
  if (edge & (GlfwWindow::Left | GlfwWindow::Right))
    cursor = win.cursors_[2];
  else if (edge & (GlfwWindow::Top | GlfwWindow::Bottom))
    cursor = win.cursors_[3];
  else if (ImGui::GetMouseCursor() == ImGuiMouseCursor_TextInput)
    cursor = win.cursors_[1];
  glfwSetCursor(h, cursor);

  ImGui::Render();
  glViewport(0, 0, fbw, fbh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(h);
}

}  // namespace

quill::Result<std::unique_ptr<Application>> Application::create(std::string name) {
  auto app = std::make_unique<GlfwApplication>(std::move(name));
  QUILL_TRY(app->init());
  return std::unique_ptr<Application>(std::move(app));
}

}  // namespace quill::platform
