// A modal owns the keyboard: Tab cycles inside it, Enter and Escape reach its
// default and cancel actions, and nothing behind it is focused, clicked or
// asked for shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "ui/kit.h"

namespace quill::ui {
namespace {

using testing::Headless;

// A page with two buttons and a field, and over it (while open) a dialog with
// a field, Cancel and OK (OK disabled on demand).
struct Scene {
  bool open = false;
  bool okDisabled = false;
  std::string pageValue, dialogValue;
  std::vector<std::string> clicks;
  int pageShortcuts = 0, dialogShortcuts = 0;

  void build(Ui& ui) {
    if (ui.shortcut({Key::F5})) ++pageShortcuts;
    ui.column().padding(20).gap(8).children([&] {
      actionButton(ui, "Page A", "", secondary, {.key = "page-a"}).onClick([&] {
        clicks.push_back("Page A");
      });
      actionButton(ui, "Page B", "", secondary, {.key = "page-b"}).onClick([&] {
        clicks.push_back("Page B");
      });
      ui.input("page-field", pageValue, {}).size(200, 28).label("Page field");
    });
    if (!open) return;
    Ui::Modal m = ui.modal("dialog");
    m.card.padding(20).gap(8).children([&] {
      if (ui.shortcut({Key::F5})) ++dialogShortcuts;
      ui.input("dialog-field", dialogValue, {}).size(200, 28).label("Dialog field");
      ui.row().gap(8).children([&] {
        actionButton(ui, "Cancel", "", secondary, {.key = "cancel"}).cancelAction().onClick([&] {
          clicks.push_back("Cancel");
        });
        actionButton(ui, "OK", "", primary, {.key = "ok", .disabled = okDisabled})
            .defaultAction()
            .onClick([&] { clicks.push_back("OK"); });
      });
    });
  }
};

void tap(Headless& h, Key k, const std::function<void(Ui&)>& build) {
  h.key(k, true);
  h.frame(build);
  h.key(k, false);
  h.frame(build);
}

std::string focusedName(Headless& h) {
  const Id id = h.ui().focusedId();
  for (const Ui::ElementInfo& e : h.ui().inspect())
    if (e.id == id && id != 0) return std::string(e.label.empty() ? e.text : e.label);
  return "";
}

TEST(FocusScope, TabCyclesOnlyInsideTheModal) {
  struct Case {
    const char* name;
    bool shift;
    bool startInField;  // the dialog's field is being edited when Tab comes
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"Tab from nothing",
       false,
       false,
       {"Dialog field", "Cancel", "OK", "Dialog field", "Cancel"}},
      {"Shift+Tab from nothing", true, false, {"OK", "Cancel", "Dialog field", "OK", "Cancel"}},
      {"Tab out of the field being edited",
       false,
       true,
       {"Cancel", "OK", "Dialog field", "Cancel", "OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    Scene s;
    auto build = [&](Ui& ui) { s.build(ui); };
    h.frame(build);
    // The page had the focus (a ring on "Page B") when the dialog opened.
    tap(h, Key::Tab, build);
    tap(h, Key::Tab, build);
    ASSERT_EQ(focusedName(h), "Page B");
    s.open = true;
    h.frame(build);
    h.frame(build);
    if (c.startInField) {
      h.click("Dialog field", build);
      ASSERT_TRUE(h.ui().textInputActive());
    }
    if (c.shift) ImGui::GetIO().KeyShift = true;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      tap(h, Key::Tab, build);
      seen.push_back(focusedName(h));
    }
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(seen, c.want);
    EXPECT_TRUE(s.clicks.empty());
  }
}

TEST(FocusScope, EnterAndEscapeReachTheModalsActionsOnly) {
  struct Case {
    const char* name;
    bool okDisabled;
    int tabs;  // Tab presses after the dialog opens
    Key key;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"Enter clicks the default action", false, 0, Key::Enter, {"OK"}},
      {"keypad Enter too", false, 0, Key::KeypadEnter, {"OK"}},
      {"Enter in the dialog's field", false, 1, Key::Enter, {"OK"}},
      {"Enter on the focused Cancel clicks Cancel", false, 2, Key::Enter, {"Cancel"}},
      {"a disabled default action is not clicked", true, 0, Key::Enter, {}},
      {"Escape clicks the cancel action", false, 0, Key::Escape, {"Cancel"}},
      {"Escape in the dialog's field", false, 1, Key::Escape, {"Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    Scene s;
    s.okDisabled = c.okDisabled;
    auto build = [&](Ui& ui) { s.build(ui); };
    h.frame(build);
    tap(h, Key::Tab, build);  // "Page A" has the focus and its ring
    s.open = true;
    h.frame(build);
    h.frame(build);
    for (int i = 0; i < c.tabs; ++i) tap(h, Key::Tab, build);
    tap(h, c.key, build);
    h.frame(build);
    EXPECT_EQ(s.clicks, c.want);
  }
}

TEST(FocusScope, NothingBehindTheModalTakesKeysOrClicks) {
  Headless h;
  Scene s;
  auto build = [&](Ui& ui) { s.build(ui); };
  h.frame(build);
  tap(h, Key::F5, build);
  EXPECT_EQ(s.pageShortcuts, 1);
  h.click("Page field", build);
  ASSERT_TRUE(h.ui().textInputActive());

  s.open = true;
  h.frame(build);
  h.frame(build);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  h.frame(build);
  tap(h, Key::F5, build);
  tap(h, Key::Space, build);
  h.click("Page A", build);
  EXPECT_EQ(s.pageValue, "") << "the page's field lost the keyboard";
  EXPECT_EQ(s.pageShortcuts, 1) << "page shortcuts wait for the dialog";
  EXPECT_EQ(s.dialogShortcuts, 1) << "the dialog's own shortcut fires";
  EXPECT_TRUE(s.clicks.empty());

  s.open = false;
  h.frame(build);
  h.frame(build);
  tap(h, Key::F5, build);
  EXPECT_EQ(s.pageShortcuts, 2) << "back once the dialog has gone";
}

// Enter ends ImGui's edit of a one-line field; the field keeps the focus, so
// a refused value can be corrected by typing on.
TEST(FocusScope, AFieldKeepsTheKeyboardAfterEnter) {
  Headless h;
  Scene s;
  s.okDisabled = true;  // a refusal: the dialog stays
  s.open = true;
  auto build = [&](Ui& ui) { s.build(ui); };
  h.frame(build);
  h.click("Dialog field", build);
  ImGui::GetIO().AddInputCharactersUTF8("deb");
  h.frame(build);
  tap(h, Key::Enter, build);
  h.frame(build);  // the field is back once the key is up
  ImGui::GetIO().AddInputCharactersUTF8("ian");
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(s.dialogValue, "debian");
  EXPECT_TRUE(h.ui().textInputActive());
}

}  // namespace
}  // namespace quill::ui
