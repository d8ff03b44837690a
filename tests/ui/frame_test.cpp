/*
 * Drives the toolkit through Headless and checks what the Ui reports back: clicks and shortcuts,
 * hover, press and fade animations, popovers and modals taking input, keyed ids, virtual lists and
 * text fields. Each test passes one build callback to every frame call, so the Ui rebuilds the
 * same tree each time. Results are read either through locals the callback captures or through
 * find and inspect on the last frame's elements. Input written to ImGui's IO is only read by the
 * next frame call, so each change of mouse or key state is followed by a frame before anything is
 * checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless.h"
#include "ui/kit.h"

namespace quill::ui {
namespace {

using testing::Headless;

// A click counts only when the press and the release both land on the button. A disabled button
// never reports clicked(), even though click() presses and releases right over it.
TEST(Frame, ButtonClickNeedsPressAndReleaseOverIt) {
  Headless h;
  int clicks = 0;
  bool disabledClicked = false;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).gap(10).children([&] {
      actionButton(ui, "Save", "check", primary).onClick([&] { ++clicks; });
      if (actionButton(ui, "Locked", "", secondary, {.disabled = true}).clicked())
        disabledClicked = true;
    });
  };
  // The first frame lays out the tree, so find() inside click() has rects to aim at.
  h.frame(build);
  h.click("Save", build);
  EXPECT_EQ(clicks, 1);
  h.click("Locked", build);
  EXPECT_FALSE(disabledClicked);

  // Pressing on the button and releasing elsewhere is no click.
  auto save = h.find("Save");
  ASSERT_TRUE(save);
  h.moveMouse(save->rect.center());
  h.frame(build);
  h.mouseButton(true);
  h.frame(build);
  // The release happens at (700, 500), away from the padded column of buttons, so the press that
  // began on Save never completes a click.
  h.moveMouse({700, 500});
  h.frame(build);
  h.mouseButton(false);
  h.frame(build);
  EXPECT_EQ(clicks, 1);
}

// A shortcut fires only on the frame its key goes down, and a chord matches only with exactly its
// modifiers. F5 held over two frames counts once, R alone is not Ctrl+R, and Ctrl+/ does not count
// as a bare slash.
TEST(Frame, ShortcutsFireOnceAndRespectModifiers) {
  Headless h;
  int refresh = 0, settings = 0, slash = 0;
  auto build = [&](Ui& ui) {
    if (ui.shortcut({Key::F5})) ++refresh;
    if (ui.shortcut({Key::R, ModCommand})) ++refresh;
    if (ui.shortcut({Key::Comma, ModCommand})) ++settings;
    // The textInputActive check keeps a bare slash from firing while a field takes text. No field
    // exists here, so only the modifier rule decides.
    if (ui.shortcut({Key::Slash}) && !ui.textInputActive()) ++slash;
  };
  h.frame(build);
  h.key(Key::F5, true);
  h.frame(build);
  h.frame(build);  // held, no repeat
  h.key(Key::F5, false);
  h.frame(build);
  EXPECT_EQ(refresh, 1);

  h.key(Key::R, true);  // R alone is not Ctrl+R
  h.frame(build);
  h.key(Key::R, false);
  // Ctrl goes down a frame before R, so the press of R already sees the modifier held.
  h.ctrl(true);
  h.frame(build);
  h.key(Key::R, true);
  h.frame(build);
  h.key(Key::R, false);
  h.key(Key::Comma, true);
  h.frame(build);
  h.key(Key::Comma, false);
  h.ctrl(false);
  h.frame(build);
  // F5 once plus Ctrl+R once gives 2. The lone R adds nothing.
  EXPECT_EQ(refresh, 2);
  EXPECT_EQ(settings, 1);

  h.ctrl(true);
  h.key(Key::Slash, true);  // Ctrl+/ is not /
  h.frame(build);
  h.key(Key::Slash, false);
  h.ctrl(false);
  h.frame(build);
  h.key(Key::Slash, true);
  h.frame(build);
  h.key(Key::Slash, false);
  EXPECT_EQ(slash, 1);
}

// The hover colour appears in the same frame the pointer arrives, but leaving eases over 150 ms.
// Each frame runs at the clock's current value and then advances it by dt. The frame where the
// pointer leaves starts the ease at some time t. The next frame runs at t+75 ms, halfway, and the
// one after at t+150 ms, when the ease is done.
TEST(Frame, HoverColourIsInstantThenEasesBack) {
  Headless h;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).children([&] { actionButton(ui, "Go", "", secondary); });
  };
  h.frame(build);
  auto button = [&] {
    // Falls back to a default ElementInfo, so a missing button fails the comparisons instead of
    // dereferencing an empty optional.
    return test::findLabelled(h.ui().inspect(), "Go").value_or(Ui::ElementInfo{});
  };
  EXPECT_EQ(button().background, h.palette.Line1);
  h.moveMouse(button().rect.center());
  h.frame(build);
  EXPECT_EQ(button().background, h.palette.Line2) << "hover colour shows in the same frame";
  h.moveMouse({700, 500});
  h.frame(build, 0.075);  // the pointer leaves: the colour starts easing back
  h.frame(build, 0.075);
  auto mid = button().background;
  ASSERT_TRUE(mid);
  EXPECT_NE(*mid, h.palette.Line1);
  EXPECT_NE(*mid, h.palette.Line2);
  h.frame(build);
  EXPECT_EQ(button().background, h.palette.Line1) << "back to resting after 150 ms";
}

// Selected tones win in every pointer state when the element is selected. Press tones that are
// unset fall back to hover. Selected tones that are unset make a selected element look hovered
// even at rest. active is true while selected, hovered or pressed.
TEST(Frame, StateLookFollowsSelectedThenPressedThenHovered) {
  const Color rest{1, 0, 0, 255}, hover{2, 0, 0, 255}, press{3, 0, 0, 255}, chosen{4, 0, 0, 255};
  struct Case {
    const char* name;
    bool withPress, withSelected, selected;
    Color atRest, hovered, pressed;  // backgrounds seen in each pointer state
  };
  const Case cases[] = {
      {"every look", true, true, false, rest, hover, press},
      {"selected wins", true, true, true, chosen, chosen, chosen},
      {"pressed looks hovered when unset", false, true, false, rest, hover, hover},
      {"selected looks hovered when unset", true, false, true, hover, hover, hover},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Headless h;
    // rest and hover are always given. press and selected are optional, filled in per case.
    StateTones tones{.rest = {rest, rest}, .hover = {hover, hover}};
    if (c.withPress) tones.press = Tones{press, press};
    if (c.withSelected) tones.selected = Tones{chosen, chosen};
    StateLook look;
    auto build = [&](Ui& ui) {
      Element el = ui.box("x").size(40, 20).interactive().label("x");
      look = stateLook(el, tones, c.selected);
    };
    h.frame(build);
    EXPECT_EQ(look.tones.bg, c.atRest);
    EXPECT_EQ(look.active, c.selected);
    h.moveMouse(h.find("x")->rect.center());
    h.frame(build);
    EXPECT_EQ(look.tones.bg, c.hovered);
    EXPECT_TRUE(look.active);
    h.mouseButton(true);
    h.frame(build);
    EXPECT_EQ(look.tones.bg, c.pressed);
    EXPECT_TRUE(look.active);
    h.mouseButton(false);
    h.frame(build);
  }
}

// hoverColor eases in premultiplied space. Halfway to transparent black, red is 200 x 0.5 = 100 at
// alpha 0.5, which unpremultiplies back to 200. A straight blend would show a darkened 100.
TEST(Frame, HoverColourPremultipliesSoFadesToTransparentKeepTheirHue) {
  Headless h;
  Color seen{};
  // With instant set, the first frame takes the target at once without easing.
  bool instant = true;
  Color target{200, 40, 40, 255};
  auto build = [&](Ui& ui) {
    Element el = ui.box("x").size(10, 10);
    seen = hoverColor(ui, el, "bg", instant, target);
  };
  h.frame(build);
  EXPECT_EQ(seen, target);
  instant = false;
  target = {0, 0, 0, 0};
  h.frame(build, 0.05);
  h.frame(build, 0.05);
  EXPECT_GT(seen.A, 0);
  EXPECT_LT(seen.A, 255);
  EXPECT_EQ(seen.R, 200) << "no darkening towards the transparent black";
  EXPECT_EQ(seen.G, 40);
  // The 0.2 s step moves the clock well past the ease, so the following frame reads the final
  // transparent black.
  h.frame(build, 0.2);
  h.frame(build);
  EXPECT_EQ(seen, (Color{0, 0, 0, 0}));
}

// A pressed button shrinks towards a scale of 0.97 over time. With reduced motion it stays at 1
// throughout.
TEST(Frame, PressScaleUnlessReducedMotion) {
  for (bool reduced : {false, true}) {
    Headless h;
    h.reducedMotion = reduced;
    auto build = [&](Ui& ui) {
      ui.column().padding(20).children([&] { actionButton(ui, "Go", "", secondary); });
    };
    h.frame(build);
    auto go = h.find("Go");
    ASSERT_TRUE(go);
    h.moveMouse(go->rect.center());
    h.frame(build);
    h.mouseButton(true);
    h.frame(build);
    h.frame(build, 0.05);
    float scale = h.find("Go")->scale;
    if (reduced)
      EXPECT_EQ(scale, 1.f);
    else
      EXPECT_LT(scale, 0.99f);
    // This frame and the next put the press 0.15 s or more in the past, enough for the shrink to
    // settle at 0.97.
    h.frame(build, 0.1);
    h.frame(build);
    if (!reduced) {
      EXPECT_FLOAT_EQ(h.find("Go")->scale, 0.97f);
    }
    h.mouseButton(false);
  }
}

// Releasing over the switch flips the bound bool before any callback runs, and the callbacks run
// in list order with the new value. Callback a appends "!" when on disagrees with v, so a plain
// "a:on" shows on was already true.
TEST(Frame, SwitchFlipsThenCallsEveryCallbackInOrder) {
  for (bool reduced : {false, true}) {
    Headless h;
    h.reducedMotion = reduced;
    bool on = false;
    std::vector<std::string> calls;
    std::vector<std::function<void(bool)>> callbacks = {
        [&](bool v) {
          calls.push_back(std::string("a:") + (v ? "on" : "off") + (on == v ? "" : "!"));
        },
        [&](bool v) { calls.push_back(std::string("b:") + (v ? "on" : "off")); },
    };
    auto build = [&](Ui& ui) {
      ui.column().padding(20).children([&] { kiteSwitch(ui, "sw", "Wi-Fi", on, callbacks); });
    };
    h.frame(build);
    auto sw = h.find("Wi-Fi");
    ASSERT_TRUE(sw);
    h.moveMouse(sw->rect.center());
    h.frame(build);
    h.mouseButton(true);
    h.frame(build);
    h.frame(build, 0.25);
    h.frame(build);
    // The knob is the switch's only child: the element right after it.
    auto els = h.ui().inspect();
    float knobWidth = 0;
    // The condition i + 1 < size keeps els[i + 1] in range even if the labelled switch came last.
    for (std::size_t i = 0; i + 1 < els.size(); ++i)
      if (els[i].label == "Wi-Fi") knobWidth = els[i + 1].rect.w;
    // While the switch is held, its knob widens from 18 to 22 dp. Reduced motion skips this, so
    // the knob stays at 18.
    EXPECT_EQ(knobWidth, reduced ? 18.f : 22.f);
    h.mouseButton(false);
    h.frame(build);
    EXPECT_TRUE(on);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:on", "b:on"}));
  }
}

// tabsChanged writes the new index and calls back on every click, including the tab already
// selected. index starts at 1, so clicking Configuration still records 1, and Management then
// records 2.
TEST(Frame, ClickingTheSelectedTabStillCallsBack) {
  Headless h;
  int index = 1;
  std::vector<int> changes;
  std::vector<std::string> labels = {"Overview", "Configuration", "Management"};
  auto build = [&](Ui& ui) {
    ui.column().padding(20).children([&] {
      tabsChanged(
          ui, "workspace-tabs", index, [&](int i) { changes.push_back(i); }, labels);
    });
  };
  h.frame(build);
  h.click("Configuration", build);
  h.click("Management", build);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(changes, (std::vector<int>{1, 2}));
  h.frame(build);  // the new selection shows from the next frame
  EXPECT_TRUE(h.find("Management")->selected);
  EXPECT_FALSE(h.find("Overview")->selected);
}

// meterPercent clamps the ratio to 0..100 percent and gives tiny positive ratios a visible
// minimum. 0.01 becomes 4 rather than 1, 1.7 clamps to 100, and -1 clamps to 0.
TEST(Frame, MeterWidthFollowsTheRatio) {
  struct Case {
    double ratio;
    float percent;
  };
  for (Case c : {Case{0.01, 4}, Case{0, 0}, Case{1.7, 100}, Case{-1, 0}, Case{0.5, 50}}) {
    EXPECT_EQ(meterPercent(c.ratio), c.percent) << c.ratio;
    Headless h;
    auto build = [&](Ui& ui) {
      ui.column().width(200).children(
          [&] { kiteMeter(ui, "meter", c.ratio, ui.palette().Accent); });
    };
    h.frame(build);
    auto els = h.ui().inspect();
    // Track then bar, as the last two elements.
    ASSERT_GE(els.size(), 2u);
    // The bar is the last element. In the 200 dp column, a ratio of 0.01 gives 200 x 4 / 100 = 8
    // dp, and 0.5 gives 100 dp.
    EXPECT_FLOAT_EQ(els[els.size() - 1].rect.w, 200 * c.percent / 100) << c.ratio;
  }
}

TEST(Frame, InspectTellsWhereTextIsDrawnAndWhatHidesIt) {
  Headless h;
  TextStyle plain, cut, wrapped;
  cut.truncate = true;
  wrapped.wrap = true;
  const std::string longText = "a line far too long for the narrow box it sits in";
  auto build = [&](Ui& ui) {
    ui.column().padding(20).gap(4).children([&] {
      ui.column("box").width(100).clip().children([&] {
        ui.text(longText, plain, "plain");
        // The trailing spaces make the three strings differ, so byText can tell the elements
        // apart.
        ui.text(longText + " ", cut, "cut");
        ui.text(longText + "  ", wrapped, "wrapped");
      });
      ui.text("中a", plain, "glyphs");
    });
  };
  h.frame(build);
  h.frame(build);
  auto els = h.ui().inspect();
  auto byText = [&](const std::string& t) {
    for (const auto& e : els)
      if (e.text == t) return e;
    ADD_FAILURE() << "no element reads " << t;
    return Ui::ElementInfo{};
  };
  const auto plainEl = byText(longText), cutEl = byText(longText + " "),
             wrapEl = byText(longText + "  "), glyphEl = byText("中a");
  // The box clips its children to its 100 dp: the one-line text runs past it,
  // the truncated one ends inside, the wrapped one grows downwards instead.
  EXPECT_FLOAT_EQ(plainEl.clip.w, 100);
  // The +1 demands that the plain line overrun the clip by more than a pixel, not merely touch it.
  EXPECT_GT(plainEl.textExtent.right(), plainEl.clip.right() + 1);
  EXPECT_LE(cutEl.textExtent.right(), cutEl.clip.right() + 0.5f);
  EXPECT_LE(wrapEl.textExtent.right(), wrapEl.clip.right() + 0.5f);
  // The wrapped text must be at least two plain lines tall, with half a pixel of slack.
  EXPECT_GT(wrapEl.textExtent.h, 2 * plainEl.textExtent.h - 0.5f);
  EXPECT_EQ(plainEl.missingGlyphs, 0);
  // The test font has Latin only.
  EXPECT_EQ(glyphEl.missingGlyphs, 1);
}

// noticeText keeps the first 8 KiB and backs up to a UTF-8 boundary. The 8190 x's plus the 3-byte
// 中 would be cut at byte 8192, in the middle of 中, so the cut moves back to 8190 and the note
// follows.
TEST(Frame, NoticeCutsLongTextAtACharacterBoundary) {
  std::string text(8190, 'x');
  text += "中文";  // 8196 bytes; the cut falls inside 中
  std::string shown = noticeText(text);
  const std::string note = "\n…（内容过长，仅显示前 8 KiB）";
  ASSERT_GT(shown.size(), note.size());
  EXPECT_EQ(shown.substr(shown.size() - note.size()), note);
  EXPECT_EQ(shown.substr(0, shown.size() - note.size()), std::string(8190, 'x'));
  EXPECT_EQ(noticeText("short"), "short");

  Headless h;
  // An empty message yields no notice element at all.
  auto build = [&](Ui& ui) { EXPECT_FALSE(notice(ui, "", NoticeKind::Failure).valid()); };
  h.frame(build);
}

// Clicking the anchor opens a popover built inside the same tree. Choosing an item closes it. A
// press outside closes it and is swallowed. Escape closes it before the page's own shortcut sees
// the key.
TEST(Frame, PopoverMenuOpensClosesAndBlocksWhatIsUnderIt) {
  Headless h;
  int underneath = 0;
  int chosen = -1;
  int version = 0;
  bool escapeSeen = false;
  auto build = [&](Ui& ui) {
    if (ui.shortcut({Key::Escape})) escapeSeen = true;
    ui.column().padding(20).gap(8).children([&] {
      Element anchor =
          actionButton(ui, "Versions", "chevron-down", ghost, {.key = "directory-version"});
      if (anchor.clicked()) ui.openPopover(anchor);
      actionButton(ui, "Under", "", secondary).onClick([&] { ++underneath; });
      if (Element menu = ui.popover(anchor)) {
        menu.children([&] {
          const char* items[] = {"All versions", "WSL 1", "WSL 2"};
          for (int i = 0; i < 3; ++i)
            if (menuItem(ui, items[i], {.checked = version == i})) chosen = i;
          menuSeparator(ui);
          menuItem(ui, "Unregister", {.icon = "trash", .destructive = true});
        });
      }
    });
  };
  h.frame(build);
  h.click("Versions", build);
  ASSERT_TRUE(h.find("WSL 2")) << "the menu is open";
  h.click("WSL 2", build);
  EXPECT_EQ(chosen, 2);
  h.frame(build);
  EXPECT_FALSE(h.find("WSL 2")) << "choosing closes the menu";

  // A press outside closes the menu without reaching the button under it.
  h.click("Versions", build);
  ASSERT_TRUE(h.find("WSL 1"));
  h.click("Under", build);
  h.frame(build);
  EXPECT_EQ(underneath, 0);
  EXPECT_FALSE(h.find("WSL 1"));

  // Escape closes the menu and is not seen by the page.
  h.click("Versions", build);
  ASSERT_TRUE(h.find("WSL 1"));
  h.key(Key::Escape, true);
  h.frame(build);
  h.key(Key::Escape, false);
  h.frame(build);
  EXPECT_FALSE(h.find("WSL 1"));
  EXPECT_FALSE(escapeSeen);
}

// Once the modal is up, its backdrop blocks the page buttons. After it closes, frames keep asking
// for another frame while it fades out, and stop once the fade ends.
TEST(Frame, ModalBackdropTakesPointerInput) {
  Headless h;
  bool open = false;
  int page = 0, dialog = 0;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).children(
        [&] { actionButton(ui, "Page button", "", secondary).onClick([&] { ++page; }); });
    if (open) {
      Ui::Modal m = ui.modal("confirm");
      m.card.padding(20).children(
          [&] { actionButton(ui, "Confirm", "", primary).onClick([&] { ++dialog; }); });
    }
  };
  h.frame(build);
  h.click("Page button", build);
  EXPECT_EQ(page, 1);
  open = true;
  h.frame(build);
  // Half a second lets the modal finish coming in before the clicks are tried.
  h.frame(build, 0.5);
  h.click("Page button", build);
  EXPECT_EQ(page, 1) << "the backdrop is over it";
  h.click("Confirm", build);
  EXPECT_EQ(dialog, 1);
  open = false;
  FrameResult r = h.frame(build);
  EXPECT_TRUE(r.NeedsFrame) << "the dialog fades out";
  h.frame(build, 0.2);
  r = h.frame(build);
  r = h.frame(build);
  EXPECT_FALSE(r.NeedsFrame);
  h.click("Page button", build);
  EXPECT_EQ(page, 2);
}

// A command marked passesModals is reached through the backdrop of a modal
// that lets commands pass, never through one that does not, nor through the
// card over it.
TEST(Frame, OnlyMarkedCommandsPassALettingBackdrop) {
  for (bool lets : {true, false}) {
    SCOPED_TRACE(lets);
    Headless h;
    int command = 0, other = 0, backdrop = 0;
    auto build = [&](Ui& ui) {
      ui.row().padding(20).gap(8).children([&] {
        actionButton(ui, "Tasks", "", secondary).passesModals().onClick([&] { ++command; });
        actionButton(ui, "Other", "", secondary).onClick([&] { ++other; });
      });
      Ui::Modal m = ui.modal("settings", {.letCommandsPass = lets});
      if (m.backdrop.clicked()) ++backdrop;
      m.card.padding(20).children([&] { ui.text("Card", TextStyle{}); });
    };
    h.frame(build);
    h.frame(build, 0.5);
    h.click("Tasks", build);
    EXPECT_EQ(command, lets ? 1 : 0);
    // When commands may not pass, the press on Tasks lands on the backdrop instead, counting one
    // backdrop click.
    EXPECT_EQ(backdrop, lets ? 0 : 1);
    h.click("Other", build);
    EXPECT_EQ(other, 0) << "an unmarked button stays behind the backdrop";
  }
}

TEST(Frame, IdleFramesAskForNothing) {
  Headless h;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).gap(8).children([&] {
      pageHeader(ui, "Activity", "Tasks", [&] { actionButton(ui, "Clear", "check", secondary); });
      notice(ui, "Something happened", NoticeKind::Info);
      kiteMeter(ui, "m", 0.3, ui.palette().Accent);
    });
  };
  FrameResult r;
  // 40 frames of 50 ms make 2 s, enough for every entry animation here to settle. An idle Ui then
  // neither asks for a frame nor schedules a wake-up, so WakeAfter is infinite.
  for (int i = 0; i < 40; ++i) r = h.frame(build, 0.05);
  EXPECT_FALSE(r.NeedsFrame);
  EXPECT_TRUE(std::isinf(r.WakeAfter));
}

// A keyed box keeps its id when an unkeyed sibling is inserted before it, while an unkeyed box's
// id follows its position. The tween hangs off the stable id, so it carries on. It starts at
// target 100 over 1 s, linear, and half a second later reads about 50.
TEST(Frame, KeyedElementsKeepStateWhenSiblingsChange) {
  Headless h;
  bool extra = false;
  Id keyed = 0, unkeyed = 0;
  float value = 0;
  float target = 0;
  auto build = [&](Ui& ui) {
    ui.column().children([&] {
      if (extra) ui.box().size(5, 5);
      Element k = ui.box("stable").size(10, 10);
      Element u = ui.box().size(10, 10);
      keyed = k.id();
      unkeyed = u.id();
      value = ui.tween(k.id(), "v", target, Tween{1.0, easeLinear});
    });
  };
  h.frame(build);
  Id keyedBefore = keyed, unkeyedBefore = unkeyed;
  target = 100;
  h.frame(build, 0.5);  // animation starts at this frame's time
  extra = true;
  h.frame(build);
  EXPECT_EQ(keyed, keyedBefore);
  EXPECT_NE(unkeyed, unkeyedBefore) << "position-based ids move with their position";
  EXPECT_GT(value, 40.f) << "the animation carried on";
  EXPECT_LT(value, 60.f);

  // An element absent for one frame starts afresh.
  auto skip = [&](Ui& ui) { ui.column(); };
  // skip builds an empty column, so neither box exists in this frame.
  h.frame(skip);
  target = 7;
  h.frame(build);
  EXPECT_EQ(value, 7) << "a fresh value takes its first target at once";
}

// The list is 300 dp tall with 30 dp rows, so 10 rows fit. The test allows up to 15 built rows for
// any extra rows around them.
TEST(Frame, VirtualListBuildsOnlyVisibleRows) {
  Headless h;
  ListState state;
  int built = 0;
  auto build = [&](Ui& ui) {
    built = 0;
    ui.column().height(300).children([&] {
      ui.virtualList(
            "directory-list", state, 1000, [](int) { return 30.f; }, 0,
            [&](int i) {
              ++built;
              ui.text("row " + std::to_string(i), TextStyle{});
            })
          .grow();
    });
  };
  h.frame(build);
  h.frame(build);
  EXPECT_LE(built, 15);
  EXPECT_GE(built, 10);
  state.ScrollTo = 500;
  h.frame(build);
  h.frame(build);
  EXPECT_TRUE(h.find("row 500"));
  EXPECT_FALSE(h.find("row 0"));
  // ScrollTo puts row 500 at the bottom of the view. Its bottom edge is 501 x 30 = 15030, minus
  // the 300 dp viewport gives 14730.
  EXPECT_FLOAT_EQ(state.Scroll, 501 * 30 - 300);

  // The wheel scrolls the list under the pointer.
  auto row = h.find("row 500");
  ASSERT_TRUE(row);
  h.moveMouse(row->rect.center());
  h.frame(build);
  ImGui::GetIO().MouseWheel = 2;
  h.frame(build);
  ImGui::GetIO().MouseWheel = 0;
  h.frame(build);
  // A wheel value of 2 scrolls up by 96 dp, which is 48 per notch.
  EXPECT_FLOAT_EQ(state.Scroll, 501 * 30 - 300 - 96);
}

// visibleRange returns the first visible row and one past the last, over rows that are 30 dp tall,
// or 26 for every tenth row, with a 2 dp gap. The row tops are 0, 28, 60, 92 and so on. A window
// from 0 to 100 covers rows 0 to 3, giving {0, 4}. Overscan 2 adds two rows after and clamps at 0
// before, giving {0, 6}. A window from 33 to 64 touches rows 1 and 2, giving {1, 3}. A zero height
// gives an empty range.
TEST(VirtualList, VisibleRange) {
  std::vector<float> tops, heights;
  float y = 0;
  for (int i = 0; i < 100; ++i) {
    float hgt = i % 10 == 0 ? 26 : 30;  // group headers are shorter
    tops.push_back(y);
    heights.push_back(hgt);
    y += hgt + 2;
  }
  struct Case {
    float top, height;
    int overscan;
    VisibleRange want;
  };
  for (Case c : {Case{0, 100, 0, {0, 4}}, Case{0, 100, 2, {0, 6}}, Case{33, 31, 0, {1, 3}},
                 Case{3000, 500, 1, {94, 100}}, Case{0, 0, 2, {0, 0}}}) {
    VisibleRange r = visibleRange(tops, heights, c.top, c.height, c.overscan);
    EXPECT_EQ(r.first, c.want.first) << c.top;
    EXPECT_EQ(r.last, c.want.last) << c.top;
  }
}

// The bound string follows typing and onChange sees each new value. The field re-reads a value the
// caller clears while it is focused. Escape leaves the field without reverting the text.
TEST(Frame, TypingIntoAFieldUpdatesTheBoundValue) {
  Headless h;
  std::string query;
  std::string changedTo;
  auto build = [&](Ui& ui) {
    ui.column().padding(20).children([&] {
      InputOptions o;
      o.hint = "Search";
      o.onChange = [&](const std::string& v) { changedTo = v; };
      ui.input("directory-search", query, o).size(200, 28).label("Search");
    });
  };
  h.frame(build);
  h.click("Search", build);
  // AddInputCharactersUTF8 queues characters that ImGui hands to the focused field in the next
  // frame.
  ImGui::GetIO().AddInputCharactersUTF8("ubu");
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(query, "ubu");
  EXPECT_EQ(changedTo, "ubu");
  EXPECT_TRUE(h.ui().textInputActive());

  // The caller clears the value while it is being edited: the field follows.
  query.clear();
  h.frame(build);
  h.frame(build);  // the field takes the new value and the focus back
  ImGui::GetIO().AddInputCharactersUTF8("d");
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(query, "d");

  // Escape leaves the field without reverting the text.
  h.key(Key::Escape, true);
  h.frame(build);
  h.key(Key::Escape, false);
  h.frame(build);
  h.frame(build);
  EXPECT_EQ(query, "d");
  EXPECT_FALSE(h.ui().textInputActive());
}

}  // namespace
}  // namespace quill::ui
