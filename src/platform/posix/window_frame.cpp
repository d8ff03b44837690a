// Nothing to attach on Linux: an undecorated GLFW window, moved and resized
// by the host.
#include "platform/window_frame.h"

#include <GLFW/glfw3.h>

// Declared here rather than through glfw3native.h, whose X11 headers define
// macros (Status, None, Bool) that clash with our names. Weak: a GLFW built
// without X11 support lacks it.
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window) __attribute__((weak));

namespace quill::platform {

std::unique_ptr<WindowFrame> WindowFrame::attach(GLFWwindow*, FrameHooks) { return nullptr; }

void prepareDisplayScaling() {}

bool framesAttachToDecoratedWindows() { return false; }

std::string nativeWindowId(GLFWwindow* window) {
  if (!window || !glfwGetX11Window) return {};
  // None (0) when the window is not on X11.
  const unsigned long id = glfwGetX11Window(window);
  return id ? std::to_string(id) : std::string();
}

}  // namespace quill::platform
