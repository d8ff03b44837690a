// Keyboard and mouse-button input held between the window system's callbacks
// and Dear ImGui 1.86, which sees keys and buttons only as the io.KeysDown and
// io.MouseDown state at each frame: a key pressed and released between two
// frames (a quick tap on F5 or Escape) would never be seen, and a click that
// arrives with typing in one batch would move the focus before the keys typed
// ahead of it were handled. Key transitions, typed characters, pointer moves
// and button changes are kept in arrival order and handed to ImGui at the
// start of each frame so that every press lasts at least one frame:
//   - a key or button changes at most once per frame (a press seen in one
//     frame is released in the next at the earliest);
//   - a press of an ordinary key ends the frame's share: what follows it
//     (characters, modifier changes, other keys) waits for a later frame,
//     since ImGui's text field takes a frame's characters before its keys
//     and only one editing key per frame;
//   - a button change gets a frame of its own: what came before it is
//     handled against the focus it was typed for, what follows it against
//     the focus the press (or the click) gave;
//   - io.KeyCtrl/KeyShift/KeyAlt/KeySuper follow the modifier keys as
//     applied, so a chord tapped within one frame arrives whole;
//   - io.MousePos is where the pointer was at the last event applied, once
//     any pointer event has been seen.
// Key codes are GLFW's, which are also the toolkit's (ui/keys.h).
//
// Not here: key repeat (ImGui repeats a held key itself, so repeats are not
// queued), the wheel, input methods. Past a generous bound, new presses,
// characters and moves are dropped; releases are always kept so no key or
// button stays down.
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
  static constexpr std::size_t kMaxPending = 16384;

  // A key went down or up. Codes outside io.KeysDown are ignored.
  void key(int code, bool down);
  // A character was typed (a Unicode code point).
  void character(unsigned int codepoint);
  // The pointer moved to (x, y) in ImGui's mouse coordinates; moves in a row
  // are merged. pointerLeft(): it left the window.
  void pointer(float x, float y);
  void pointerLeft();
  // A mouse button (0 left, 1 right, 2 middle, ...) went down or up.
  // Buttons outside io.MouseDown are ignored.
  void button(int index, bool down);

  // Hands this frame's share of the queue to `io`; call it before
  // ImGui::NewFrame(). Returns whether anything was handed over.
  bool apply(ImGuiIO& io);

  bool empty() const { return events_.empty(); }
  std::size_t size() const { return events_.size(); }

 private:
  struct Event {
    enum Kind : unsigned char { Down, Up, Char, Move, ButtonDown, ButtonUp } kind;
    unsigned int value = 0;  // key code, code point or button
    float x = 0, y = 0;      // Move
  };
  std::deque<Event> events_;
  bool pointerSeen_ = false;
  bool buttonsSeen_ = false;
  float x_ = 0, y_ = 0;
  bool buttons_[5] = {};
};

}  // namespace quill::platform
