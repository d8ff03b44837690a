// Text inputs and focus: Enter submitting a one-line input, inputs that take
// keys while their dialog is still animating in, and focus requests that
// survive the set of layers changing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "ui/kit.h"

namespace quill::ui {
namespace {

using testing::Headless;

void tap(Headless& h, Key k, const std::function<void(Ui&)>& build) {
  h.key(k, true);
  h.frame(build);
  h.key(k, false);
  h.frame(build);
}

TEST(InputSubmit, EnterSubmitsOneLineInputsOnly) {
  struct Case {
    const char* name;
    bool multiline;
    Key key;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"one line, Enter", false, Key::Enter, {"ubuntu"}},
      {"one line, keypad Enter", false, Key::KeypadEnter, {"ubuntu"}},
      {"one line, another key", false, Key::Tab, {}},
      {"multi-line, Enter", true, Key::Enter, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    std::string value;
    std::vector<std::string> submitted;
    auto build = [&](Ui& ui) {
      ui.column().padding(20).children([&] {
        InputOptions o;
        o.multiline = c.multiline;
        o.onSubmit = [&](const std::string& v) { submitted.push_back(v); };
        ui.input("name", value, o).size(200, c.multiline ? 80 : 28).label("Name");
      });
    };
    h.frame(build);
    h.click("Name", build);
    ImGui::GetIO().AddInputCharactersUTF8("ubuntu");
    h.frame(build);
    tap(h, c.key, build);
    h.frame(build);
    EXPECT_EQ(submitted, c.want);
  }
}

// A caller that reads Enter itself while its field has the focus still sees
// the key, once.
TEST(InputSubmit, CallersReadingEnterStillSeeIt) {
  Headless h;
  std::string value;
  int submits = 0, callerEnters = 0;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).children([&] {
      InputOptions o;
      o.onSubmit = [&](const std::string&) { ++submits; };
      Element in = ui.input("name", value, o).size(200, 28).label("Name");
      if (in.focused() && ui.keyPressed(Key::Enter, false)) ++callerEnters;
    });
  };
  h.frame(build);
  h.click("Name", build);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  h.frame(build);
  tap(h, Key::Enter, build);
  h.frame(build);
  h.frame(build);  // the field takes the keyboard back
  EXPECT_EQ(submits, 1);
  EXPECT_EQ(callerEnters, 1);
  EXPECT_TRUE(h.ui().textInputActive()) << "the field keeps the keyboard after Enter";
}

// A dialog whose field asks for the focus once, when it opens.
struct Dialog {
  bool open = false;
  bool askFocus = false;
  bool multiline = false;
  std::string value;

  void build(Ui& ui) {
    if (!open) return;
    Ui::Modal m = ui.modal("dialog");
    m.card.padding(20).children([&] {
      InputOptions o;
      o.multiline = multiline;
      Element in = ui.input("dialog-field", value, o).size(200, multiline ? 80 : 28).label("Field");
      if (askFocus) {
        ui.requestFocus(in.id());
        askFocus = false;
      }
    });
  }
};

TEST(InputTransitions, KeysTypedWhileTheDialogAnimatesInAreKept) {
  for (bool multiline : {false, true}) {
    SCOPED_TRACE(multiline ? "multi-line" : "one line");
    for (bool reduced : {false, true}) {
      SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
      Headless h;
      h.reducedMotion = reduced;
      Dialog d;
      d.multiline = multiline;
      auto build = [&](Ui& ui) { d.build(ui); };
      h.frame(build);
      d.open = d.askFocus = true;
      h.frame(build);
      h.frame(build);
      ImGui::GetIO().AddInputCharactersUTF8("arch");
      FrameResult r = h.frame(build);
      EXPECT_TRUE(r.NeedsFrame) << "the card is still moving";
      ASSERT_LT(h.time() - 100.0, modalCardEnter.duration / 2) << "typed early in the transition";
      EXPECT_EQ(d.value, "arch");
      EXPECT_TRUE(h.ui().textInputActive());
    }
  }
}

// Inside a disabled element an input only shows its value, moving or not.
TEST(InputTransitions, InputsInsideDisabledElementsStayInert) {
  Headless h;
  std::string value = "fixed";
  bool open = false;
  auto build = [&](Ui& ui) {
    if (!open) return;
    Ui::Modal m = ui.modal("dialog");
    m.card.padding(20).children([&] {
      ui.column().disabled().children(
          [&] { ui.input("inert", value, {}).size(200, 28).label("Inert"); });
    });
  };
  h.frame(build);
  open = true;
  h.frame(build);
  h.click("Inert", build);
  ImGui::GetIO().AddInputCharactersUTF8("x");
  h.frame(build, 0.5);
  h.click("Inert", build);
  ImGui::GetIO().AddInputCharactersUTF8("y");
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(value, "fixed");
  EXPECT_FALSE(h.ui().textInputActive());
}

// The dialog opens from a popover menu: in the frame of the click the menu
// is still there below it, in the next it is gone and the dialog's layer
// moves down. One request, made in the frame of the click, is enough.
TEST(InputFocus, RequestSurvivesThePopoverUnderTheDialogClosing) {
  Headless h;
  Dialog d;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).children([&] {
      Element anchor = actionButton(ui, "More", "", ghost, {.key = "more"});
      if (anchor.clicked()) ui.openPopover(anchor);
      if (Element menu = ui.popover(anchor)) {
        menu.children([&] {
          if (menuItem(ui, "Unregister")) d.open = d.askFocus = true;
        });
      }
    });
    d.build(ui);
  };
  h.frame(build);
  h.click("More", build);
  h.click("Unregister", build);
  ASSERT_TRUE(d.open);
  h.frame(build);
  EXPECT_FALSE(h.find("Unregister")) << "the menu has closed";
  ImGui::GetIO().AddInputCharactersUTF8("debian");
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(d.value, "debian");
}

// Asking again for a field already being edited keeps what was typed and
// where the caret is.
TEST(InputFocus, RepeatedRequestsLeaveAnActiveFieldAlone) {
  Headless h;
  Dialog d;
  auto build = [&](Ui& ui) { d.build(ui); };
  d.open = d.askFocus = true;
  h.frame(build);
  h.frame(build);
  ImGui::GetIO().AddInputCharactersUTF8("ab");
  h.frame(build);
  tap(h, Key::Left, build);
  for (int i = 0; i < 3; ++i) {
    d.askFocus = true;
    h.frame(build);
  }
  ImGui::GetIO().AddInputCharactersUTF8("c");
  h.frame(build);
  EXPECT_EQ(d.value, "acb");
}

}  // namespace
}  // namespace quill::ui
