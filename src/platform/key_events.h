// Keyboard input held between the window system's callbacks and Dear ImGui
// 1.86, which sees keys only as the io.KeysDown state at each frame: a key
// pressed and released between two frames (a quick tap on F5 or Escape)
// would never be seen. Key transitions and typed characters are kept in
// arrival order and handed to ImGui at the start of each frame so that every
// press lasts at least one frame:
//   - a key changes at most once per frame (a press seen in one frame is
//     released in the next at the earliest);
//   - a press of an ordinary key ends the frame's share: what follows it
//     (characters, modifier changes, other keys) waits for a later frame,
//     since ImGui's text field takes a frame's characters before its keys
//     and only one editing key per frame;
//   - io.KeyCtrl/KeyShift/KeyAlt/KeySuper follow the modifier keys as
//     applied, so a chord tapped within one frame arrives whole.
// Key codes are GLFW's, which are also the toolkit's (ui/keys.h).
//
// Not here: key repeat (ImGui repeats a held key itself, so repeats are not
// queued), mouse buttons (ImGui latches a click that starts and ends between
// frames), input methods. Past a generous bound, new presses and characters
// are dropped; releases are always kept so no key stays down.
//
// THREAD-SAFETY: UI thread only (GLFW runs its callbacks there).
#pragma once

#include <cstddef>
#include <deque>

struct ImGuiIO;

namespace quill::platform {

class KeyEventQueue {
 public:
  // Events waiting beyond this many are not taken (releases excepted).
  static constexpr std::size_t kMaxPending = 1024;

  // A key went down or up. Codes outside io.KeysDown are ignored.
  void key(int code, bool down);
  // A character was typed (a Unicode code point).
  void character(unsigned int codepoint);

  // Hands this frame's share of the queue to `io`; call it before
  // ImGui::NewFrame(). Returns whether anything was handed over.
  bool apply(ImGuiIO& io);

  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }

 private:
  struct Event {
    enum Kind : unsigned char { Down, Up, Char } kind;
    unsigned int value;  // key code or code point
  };
  std::deque<Event> events_;
};

}  // namespace quill::platform
