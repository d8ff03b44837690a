// Key input from another X client, for the tests of a real window. Kept apart
// from the window's headers: Xlib's macros (Status, None, ...) clash with ours.
#pragma once

#include <string>

namespace quill::test {

// Sends a press of the key named `keysym` (an X key name such as "Escape") to
// the X window `windowId` (decimal) and waits until the server has taken it.
void sendKeyPress(const std::string& windowId, const char* keysym);

}  // namespace quill::test
