// The window's keyboard queue: what each frame hands to ImGui, then quick
// taps and fast typing through the queue into headless frames of the toolkit.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "headless.h"
#include "platform/key_events.h"
#include "ui/kit.h"

namespace quill::platform {
namespace {

using ui::Key;

constexpr int code(Key k) { return static_cast<int>(k); }

struct Ev {
  enum Kind { Down, Up, Char, Press, Release, Move } kind;
  int value;
  ui::Vec2 at{};
};
Ev down(int c) { return {Ev::Down, c}; }
Ev up(int c) { return {Ev::Up, c}; }
Ev down(Key k) { return down(code(k)); }
Ev up(Key k) { return up(code(k)); }
Ev ch(char c) { return {Ev::Char, c}; }
Ev press() { return {Ev::Press, 0}; }
Ev release() { return {Ev::Release, 0}; }
Ev move(ui::Vec2 at) { return {Ev::Move, 0, at}; }

void feed(KeyEventQueue& q, const std::vector<Ev>& events) {
  for (const Ev& e : events) {
    switch (e.kind) {
      case Ev::Char: q.character(static_cast<unsigned int>(e.value)); break;
      case Ev::Press:
      case Ev::Release: q.button(e.value, e.kind == Ev::Press); break;
      case Ev::Move: q.pointer(e.at.x, e.at.y); break;
      case Ev::Down:
      case Ev::Up: q.key(e.value, e.kind == Ev::Down); break;
    }
  }
}

// One frame as ImGui would read it: the keys down among those named, the
// modifier flags and the characters, e.g. "LCtrl R +ctrl" or "'ab'".
std::string describe(const ImGuiIO& io) {
  const std::pair<int, const char*> named[] = {
      {GLFW_KEY_LEFT_CONTROL, "LCtrl"},
      {GLFW_KEY_LEFT_SHIFT, "LShift"},
      {code(Key::A), "A"},
      {code(Key::B), "B"},
      {code(Key::R), "R"},
      {code(Key::F5), "F5"},
      {code(Key::Tab), "Tab"},
      {code(Key::Backspace), "BS"},
  };
  std::string out;
  auto add = [&](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  for (auto [k, name] : named)
    if (io.KeysDown[k]) add(name);
  if (io.MouseDown[0]) add("M0");
  if (io.KeyCtrl) add("+ctrl");
  if (io.KeyShift) add("+shift");
  if (!io.InputQueueCharacters.empty()) {
    std::string chars;
    for (ImWchar c : io.InputQueueCharacters) chars += static_cast<char>(c);
    add("'" + chars + "'");
  }
  return out;
}

TEST(KeyEventQueue, HandsEachFrameItsShareInOrder) {
  struct Case {
    const char* name;
    std::vector<Ev> events;
    std::vector<std::string> frames;  // until the queue is empty
  };
  const int ctrl = GLFW_KEY_LEFT_CONTROL, shift = GLFW_KEY_LEFT_SHIFT;
  const Case cases[] = {
      {"a tap within one frame lasts one frame", {down(Key::F5), up(Key::F5)}, {"F5", ""}},
      {"a chord tapped within one frame arrives whole",
       {down(ctrl), down(Key::R), up(Key::R), up(ctrl)},
       {"LCtrl R +ctrl", ""}},
      {"a modifier let go between two presses is let go for the second",
       {down(shift), down(Key::Tab), up(Key::Tab), up(shift), down(Key::Tab), up(Key::Tab)},
       {"LShift Tab +shift", "", "Tab", ""}},
      {"characters keep their place among editing keys",
       {down(Key::A), ch('a'), up(Key::A), down(Key::Backspace), up(Key::Backspace), down(Key::B),
        ch('b'), up(Key::B)},
       {"A", "BS 'a'", "B", "'b'"}},
      {"characters alone arrive together", {ch('x'), ch('y'), ch('z')}, {"'xyz'"}},
      {"a click gets frames of its own between what was typed before and after it",
       {down(Key::A), ch('a'), up(Key::A), press(), release(), ch('b')},
       {"A", "'a'", "M0", "", "'b'"}},
      {"a click within one frame lasts one frame", {press(), release()}, {"M0", ""}},
      {"a second press of a held key changes nothing",
       {down(Key::A), down(Key::A), up(Key::A)},
       {"A", ""}},
      {"codes outside the key table are dropped", {down(-1), down(600), up(600)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    KeyEventQueue q;
    feed(q, c.events);
    std::vector<std::string> seen;
    for (int guard = 0; !q.empty() && guard < 20; ++guard) {
      EXPECT_TRUE(q.apply(io));
      seen.push_back(describe(io));
      io.InputQueueCharacters.resize(0);  // ImGui's frame takes them
    }
    EXPECT_EQ(seen, c.frames);
    EXPECT_FALSE(q.apply(io)) << "nothing left";
    ImGui::DestroyContext(ctx);
  }
}

TEST(KeyEventQueue, ReleasesAreKeptPastTheBound) {
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  KeyEventQueue q;
  q.key(code(Key::A), true);
  for (std::size_t i = 1; i < KeyEventQueue::kMaxPending; ++i) q.character('x');
  q.key(code(Key::B), true);  // dropped
  q.character('y');           // dropped
  q.key(code(Key::A), false);
  EXPECT_EQ(q.size(), KeyEventQueue::kMaxPending + 1);
  while (!q.empty()) {
    q.apply(io);
    io.InputQueueCharacters.resize(0);
  }
  EXPECT_FALSE(io.KeysDown[code(Key::A)]) << "no key stays down";
  EXPECT_FALSE(io.KeysDown[code(Key::B)]);
  ImGui::DestroyContext(ctx);
}

// Frames driven as the window does: the queue's share, then the frame; more
// frames while anything waits.
void runFrames(ui::testing::Headless& h, KeyEventQueue& q,
               const std::function<void(ui::Ui&)>& build) {
  for (int guard = 0; guard < 100; ++guard) {
    q.apply(ImGui::GetIO());
    h.frame(build);
    if (q.empty()) break;
  }
  h.frame(build);
}

TEST(KeyEventQueue, QuickTapsReachShortcuts) {
  ui::testing::Headless h;
  int refresh = 0, find = 0, escape = 0;
  auto build = [&](ui::Ui& ui) {
    if (ui.shortcut({Key::F5})) ++refresh;
    if (ui.shortcut({Key::F, ui::ModCommand})) ++find;
    if (ui.shortcut({Key::Escape})) ++escape;
  };
  KeyEventQueue q;
  h.frame(build);
  feed(q, {down(Key::F5), up(Key::F5)});
  runFrames(h, q, build);
  feed(q, {down(GLFW_KEY_RIGHT_CONTROL), down(Key::F), up(Key::F), up(GLFW_KEY_RIGHT_CONTROL)});
  runFrames(h, q, build);
  feed(q, {down(Key::Escape), up(Key::Escape), down(Key::Escape), up(Key::Escape)});
  runFrames(h, q, build);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(find, 1);
  EXPECT_EQ(escape, 2) << "two taps in one frame are two presses";
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
}

// Clicks and typing faster than frames, in one batch: field A is clicked and
// typed into, then field B; each field gets what was typed after its click.
TEST(KeyEventQueue, KeysTypedAfterAClickGoToTheClickedField) {
  ui::testing::Headless h;
  std::string a, b;
  auto build = [&](ui::Ui& ui) {
    ui.column().padding(20).gap(10).children([&] {
      ui.input("a", a, {}).size(200, 28).label("A");
      ui.input("b", b, {}).size(200, 28).label("B");
    });
  };
  h.frame(build);
  const ui::Vec2 atA = h.find("A")->rect.center(), atB = h.find("B")->rect.center();
  KeyEventQueue q;
  std::vector<Ev> batch = {move(atA), press(), release()};
  for (char c : std::string("alpha"))
    batch.insert(batch.end(), {down(c - 'a' + 'A'), ch(c), up(c - 'a' + 'A')});
  batch.insert(batch.end(), {move(atB), press(), release()});
  for (char c : std::string("beta"))
    batch.insert(batch.end(), {down(c - 'a' + 'A'), ch(c), up(c - 'a' + 'A')});
  feed(q, batch);
  runFrames(h, q, build);
  EXPECT_EQ(a, "alpha");
  EXPECT_EQ(b, "beta");
}

// Typing faster than frames: characters, an editing key and Enter all land
// between two frames, and the field still ends up as typed.
TEST(KeyEventQueue, FastTypingIntoAFieldKeepsItsOrder) {
  ui::testing::Headless h;
  std::string value;
  std::vector<std::string> submitted;
  auto build = [&](ui::Ui& ui) {
    ui.column().padding(20).children([&] {
      ui::InputOptions o;
      o.onSubmit = [&](const std::string& v) { submitted.push_back(v); };
      ui.input("name", value, o).size(200, 28).label("Name");
    });
  };
  h.frame(build);
  h.click("Name", build);
  KeyEventQueue q;
  feed(q,
       {down(Key::A), ch('a'), up(Key::A), down(Key::B), ch('b'), up(Key::B), down(Key::Backspace),
        up(Key::Backspace), down(Key::C), ch('c'), up(Key::C), down(Key::Enter), up(Key::Enter)});
  runFrames(h, q, build);
  EXPECT_EQ(value, "ac");
  EXPECT_EQ(submitted, std::vector<std::string>{"ac"});
}

}  // namespace
}  // namespace quill::platform
