#include "platform/key_events.h"

#include <GLFW/glfw3.h>

#include <array>

#include <imgui.h>

namespace quill::platform {
namespace {

constexpr int kKeyCount =
    static_cast<int>(sizeof(ImGuiIO::KeysDown) / sizeof(ImGuiIO::KeysDown[0]));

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
  if (down && events_.size() >= kMaxPending) return;
  events_.push_back({down ? Event::Down : Event::Up, static_cast<unsigned int>(code)});
}

void KeyEventQueue::character(unsigned int codepoint) {
  if (codepoint == 0 || events_.size() >= kMaxPending) return;
  events_.push_back({Event::Char, codepoint});
}

bool KeyEventQueue::apply(ImGuiIO& io) {
  std::array<bool, kKeyCount> changed{};
  bool applied = false;
  while (!events_.empty()) {
    const Event e = events_.front();
    bool pressed = false;
    if (e.kind == Event::Char) {
      io.AddInputCharacter(e.value);
    } else {
      bool& down = io.KeysDown[e.value];
      const bool want = e.kind == Event::Down;
      if (down != want) {
        if (changed[e.value]) break;  // its second change this frame
        changed[e.value] = true;
        down = want;
        pressed = want && !isModifier(e.value);
      }
    }
    events_.pop_front();
    applied = true;
    if (pressed) break;
  }
  updateModifiers(io);
  return applied;
}

}  // namespace quill::platform
