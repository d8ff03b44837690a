// Runs a real GLFW window; needs a display (the ui_window test runs it under
// xvfb-run). Without one the cases skip.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"

namespace quill::platform {
namespace {

bool haveDisplay() { return std::getenv("DISPLAY") != nullptr; }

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
    WindowOptions o;
    o.Title = "test";
    o.Width = 400;
    o.Height = 300;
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
    WindowOptions o;
    o.Title = "test";
    o.Width = 400;
    o.Height = 300;
    auto w = a.createWindow(o);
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

}  // namespace
}  // namespace quill::platform
