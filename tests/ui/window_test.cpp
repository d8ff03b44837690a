// Runs a real GLFW window; needs a display (the ui_window test runs it under
// tests/support/with-xvfb). Without one the cases skip.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "platform/window.h"
#include "ui/keys.h"
#include "x_key_press.h"

namespace quill::platform {
namespace {

bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

// Only stops a broken event loop from running forever.
constexpr int kGuardFrames = 500;

// A slow frame: keeps the UI thread busy for `d` (the condition under test,
// not a wait for anything).
void busy(std::chrono::milliseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

WindowOptions smallWindow() {
  WindowOptions o;
  o.Title = "test";
  o.Width = 400;
  o.Height = 300;
  return o;
}

TEST(GlfwWindow, DrawsPostsAndQuitsInOrder) {
  if (!haveDisplay()) GTEST_SKIP() << "no display";
  auto app = Application::create("test");
  ASSERT_TRUE(app) << app.error().message();
  Application& a = **app;
  std::vector<std::string> events;
  std::atomic<int> frames{0};
  std::jthread worker;
  Window* win = nullptr;
  int closeAsks = 0;
  a.onBeforeQuit = [&](const QuitRequest&) {
    events.push_back("before-quit");
    return true;
  };
  a.onExit = [&] { events.push_back("exit"); };
  auto st = a.run([&] {
    WindowOptions o = smallWindow();
    o.MinWidth = 200;
    o.MinHeight = 150;
    auto w = a.createWindow(o);
    ASSERT_TRUE(w) << w.error().message();
    win = *w;
    EXPECT_FALSE(a.createWindow(o)) << "one main window";
    EXPECT_TRUE(win->setIcon(std::vector<std::uint8_t>(16 * 16 * 4, 200), 16, 16));
    EXPECT_FALSE(win->setIcon(std::vector<std::uint8_t>(10, 0), 16, 16));
    // The X11 window id, in decimal.
    const std::string id = win->nativeId();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_NE(id, "0");
    win->onFrame = [&](const FrameInfo& fi) {
      EXPECT_GT(fi.Width, 0);
      if (++frames == 1) {
        // From another thread: post work, which asks to close; the first
        // close is refused, the second quits.
        worker = std::jthread([&] {
          a.post([&] {
            events.push_back("posted");
            win->requestClose();
          });
        });
      }
      return FrameOutcome{};
    };
    win->onCloseRequested = [&] {
      events.push_back("close-asked");
      if (++closeAsks == 1) {
        a.requestQuit();
        return false;
      }
      return true;
    };
    win->onClosed = [&] { events.push_back("closed"); };
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_GE(frames.load(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"posted", "close-asked", "before-quit", "close-asked",
                                              "closed", "exit"}));
  // After the loop: posting and redraw requests are harmless.
  a.post([] {});
  win->requestRedraw();
  EXPECT_EQ(win->nativeId(), "") << "closed";
}

// A frame that met glyphs the atlas lacks is not shown: the fonts are baked
// and the same moment is built again.
TEST(GlfwWindow, AFrameMissingGlyphsIsBuiltAgainAfterBaking) {
  if (!haveDisplay()) GTEST_SKIP() << "no display";
  auto app = Application::create("test");
  ASSERT_TRUE(app) << app.error().message();
  Application& a = **app;
  std::vector<std::string> calls;
  std::vector<double> times;
  auto st = a.run([&] {
    auto w = a.createWindow(smallWindow());
    ASSERT_TRUE(w) << w.error().message();
    Window* win = *w;
    win->onBeforeFrame = [&] {
      calls.push_back("bake");
      return false;
    };
    win->onFrame = [&](const FrameInfo& fi) {
      calls.push_back("build");
      times.push_back(fi.Time);
      if (times.size() == 1) return FrameOutcome{.GlyphsMissing = true};
      a.requestQuit();
      return FrameOutcome{};
    };
  });
  ASSERT_TRUE(st) << st.error().message();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
            (std::vector<std::string>{"bake", "build", "bake", "build"}));
  EXPECT_EQ(times[0], times[1]) << "the same frame, built twice";
}

// Frames that each take longer than the frame interval, one after another
// (a loaded machine drawing an animation): input must still be read between
// them, or a key's release would never come and the animation never end.
TEST(GlfwWindow, InputIsReadWhileSlowFramesFollowEachOther) {
  if (!haveDisplay()) GTEST_SKIP() << "no display";
  auto app = Application::create("test");
  ASSERT_TRUE(app) << app.error().message();
  Application& a = **app;
  int frames = 0;
  bool seen = false;
  auto st = a.run([&] {
    auto w = a.createWindow(smallWindow());
    ASSERT_TRUE(w) << w.error().message();
    Window* win = *w;
    win->onFrame = [&, win](const FrameInfo&) {
      if (++frames == 1) test::sendKeyPress(win->nativeId(), "Escape");
      if (ImGui::GetIO().KeysDown[static_cast<int>(ui::Key::Escape)]) seen = true;
      if (seen || frames >= kGuardFrames) {
        a.requestQuit();
        return FrameOutcome{};
      }
      // A frame that outlasts the interval (1/60 s) several times over.
      busy(std::chrono::milliseconds(40));
      return FrameOutcome{.NeedsFrame = true};
    };
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(seen) << "the key press was not read in " << frames << " frames";
}

// A key pressed in a frame that is built again (glyphs missing) is pressed
// once: the rebuild does not count the pause before the frame as the key
// being held, which would repeat Tab.
TEST(GlfwWindow, AKeyPressedInARebuiltFrameIsNotRepeated) {
  if (!haveDisplay()) GTEST_SKIP() << "no display";
  auto app = Application::create("test");
  ASSERT_TRUE(app) << app.error().message();
  Application& a = **app;
  const int tab = static_cast<int>(ui::Key::Tab);
  int frames = 0;
  std::vector<bool> pressed;  // per build of the frame that first saw Tab
  auto st = a.run([&] {
    auto w = a.createWindow(smallWindow());
    ASSERT_TRUE(w) << w.error().message();
    Window* win = *w;
    // Nothing to bake: the frame is only built again.
    win->onBeforeFrame = [] { return false; };
    win->onFrame = [&, win](const FrameInfo&) {
      if (++frames == 1) test::sendKeyPress(win->nativeId(), "Tab");
      if (ImGui::GetIO().KeysDown[tab]) {
        pressed.push_back(ImGui::IsKeyPressed(tab, true));
        if (pressed.size() == 1) return FrameOutcome{.GlyphsMissing = true};
        a.requestQuit();
        return FrameOutcome{};
      }
      if (frames >= kGuardFrames) {
        a.requestQuit();
        return FrameOutcome{};
      }
      // Frames further apart than ImGui's repeat delay (0.275 s).
      busy(std::chrono::milliseconds(400));
      return FrameOutcome{.NeedsFrame = true};
    };
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace quill::platform
