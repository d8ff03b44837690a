/*
 * Sends one key press to an X window over a separate display connection, so the event arrives like
 * input from another client.
 */
#include "x_key_press.h"

#include <gtest/gtest.h>
// After gtest, whose names Xlib's macros (None) would change.
#include <X11/Xlib.h>

namespace quill::test {

void sendKeyPress(const std::string& windowId, const char* keysym) {
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "no X display";
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.display = dpy;
  ev.window = static_cast<::Window>(std::stoul(windowId));
  ev.root = DefaultRootWindow(dpy);
  ev.time = CurrentTime;
  ev.same_screen = True;
  ev.keycode = XKeysymToKeycode(dpy, XStringToKeysym(keysym));
  XSendEvent(dpy, ev.window, True, KeyPressMask, reinterpret_cast<XEvent*>(&ev));
  // XSync waits until the server has handled the request, so the event is queued before the
  // window's next frame reads its input.
  XSync(dpy, False);
  XCloseDisplay(dpy);
}

}  // namespace quill::test
