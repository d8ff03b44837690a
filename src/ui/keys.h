// Keyboard keys and shortcut chords as the toolkit sees them.
//
// Dear ImGui 1.86 keeps the pressed state of keys in io.KeysDown[512]
// indexed by whatever codes the platform backend writes. The toolkit's codes
// are the GLFW key codes (printable keys are their upper-case ASCII value), so
// the GLFW backend needs no mapping; another backend must write these same
// indices.
//
// THREAD-SAFETY: values.
#pragma once

#include <cstdint>

namespace quill::ui {

enum class Key : int {
  Space = 32,
  Apostrophe = 39,
  Comma = 44,
  Minus = 45,
  Period = 46,
  Slash = 47,
  Num0 = 48,
  Num9 = 57,
  A = 65,
  B = 66,
  C = 67,
  F = 70,
  K = 75,
  N = 78,
  R = 82,
  V = 86,
  W = 87,
  X = 88,
  Z = 90,
  Escape = 256,
  Enter = 257,
  Tab = 258,
  Backspace = 259,
  Insert = 260,
  Delete = 261,
  Right = 262,
  Left = 263,
  Down = 264,
  Up = 265,
  PageUp = 266,
  PageDown = 267,
  Home = 268,
  End = 269,
  F1 = 290,
  F2 = 291,
  F5 = 294,
  KeypadEnter = 335,
};

enum Mod : std::uint8_t {
  ModNone = 0,
  ModCtrl = 1,
  ModShift = 2,
  ModAlt = 4,
  ModSuper = 8,
  // The platform's command modifier: Ctrl here and on Windows.
  ModCommand = ModCtrl,
};

struct Chord {
  Key key;
  std::uint8_t mods = ModNone;
};

}  // namespace quill::ui
