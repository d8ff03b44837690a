/*
 * Queues key, character, pointer and button events from the window callbacks in arrival order, and
 * hands them to ImGui's io one frame's share at a time. The adding methods drop out-of-range
 * codes. Once kMaxPending events wait, they refuse presses, characters and new moves but still
 * accept releases, and a move that follows another move is merged into it. apply drains from the
 * front and stops when a key would change a second time, after a non-modifier key press, or at a
 * button change. It then recomputes the modifier flags and writes the remembered pointer position
 * and button states.
 */
#include "platform/key_events.h"

#include <GLFW/glfw3.h>

#include <array>
#include <cfloat>
#include <iterator>

#include <imgui.h>

namespace quill::platform {
namespace {

// Number of entries in io.KeysDown: the accepted key-code range, and the size of apply's per-frame
// record of changed keys.
constexpr int kKeyCount =
    static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(ImGuiIO::KeysDown[0]));

// GLFW numbers the left and right shift, control, alt and super keys as one contiguous run, so a
// range check covers all eight.
bool isModifier(unsigned int code) {
  return code >= GLFW_KEY_LEFT_SHIFT && code <= GLFW_KEY_RIGHT_SUPER;
}

void updateModifiers(ImGuiIO& io) {
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
  io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

}  // namespace

void KeyEventQueue::key(int code, bool down) {
  if (code < 0 || code >= kKeyCount) return;
  // Only a press is refused when the queue is full; a release is always queued so that no key
  // stays down.
  if (down && events_.size() >= kMaxPending) return;
  events_.push_back({down ? Event::Down : Event::Up, static_cast<unsigned int>(code)});
}

void KeyEventQueue::character(unsigned int codepoint) {
  // A zero code point is never queued.
  if (codepoint == 0 || events_.size() >= kMaxPending) return;
  events_.push_back({Event::Char, codepoint});
}

void KeyEventQueue::pointer(float x, float y) {
  // Consecutive moves merge: moves to (1,1) then (2,2) leave one Move at (2,2). This happens even
  // when the queue is full, since it adds no entry.
  if (!events_.empty() && events_.back().kind == Event::Move) {
    events_.back().x = x;
    events_.back().y = y;
    return;
  }
  if (events_.size() >= kMaxPending) return;
  events_.push_back({Event::Move, 0, x, y});
}

void KeyEventQueue::pointerLeft() { pointer(-FLT_MAX, -FLT_MAX); }

void KeyEventQueue::button(int index, bool down) {
  if (index < 0 || index >= static_cast<int>(std::size(buttons_))) return;
  if (down && events_.size() >= kMaxPending) return;
  events_.push_back({down ? Event::ButtonDown : Event::ButtonUp, static_cast<unsigned int>(index)});
}

bool KeyEventQueue::apply(ImGuiIO& io) {
  // Keys changed in this call, so that a key's second transition waits for the next frame.
  std::array<bool, kKeyCount> changed{};
  bool applied = false;
  while (!events_.empty()) {
    const Event e = events_.front();
    bool pressed = false;
    if (e.kind == Event::Char) {
      io.AddInputCharacter(e.value);
    } else if (e.kind == Event::Move) {
      pointerSeen_ = true;
      x_ = e.x;
      y_ = e.y;
    } else if (e.kind == Event::ButtonDown || e.kind == Event::ButtonUp) {
      buttonsSeen_ = true;
      bool& down = buttons_[e.value];
      const bool want = e.kind == Event::ButtonDown;
      if (down != want) {
        // A frame of its own: after what came before it, before what follows.
        if (applied) break;
        down = want;
        pressed = true;
      }
    } else {
      bool& down = io.KeysDown[e.value];
      const bool want = e.kind == Event::Down;
      if (down != want) {
        if (changed[e.value]) break;  // its second change this frame
        changed[e.value] = true;
        down = want;
        // A modifier press does not end the frame, so Ctrl+S tapped between frames reaches ImGui
        // together.
        pressed = want && !isModifier(e.value);
      }
    }
    events_.pop_front();
    applied = true;
    // The press itself is applied and popped first; only what follows it waits.
    if (pressed) break;
  }
  // Derived from io.KeysDown after all of this frame's key changes, not from the backend's own
  // flags.
  updateModifiers(io);
  // The backend's view of the pointer is where it is now; ImGui must see
  // where it was when the queued events happened.
  if (pointerSeen_) io.MousePos = {x_, y_};
  if (buttonsSeen_)
    for (std::size_t b = 0; b < std::size(buttons_); ++b) io.MouseDown[b] = buttons_[b];
  // False only when the queue was empty on entry.
  return applied;
}

}  // namespace quill::platform
