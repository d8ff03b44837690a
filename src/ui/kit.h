// The widget kit every page is built from: cards, setting rows, headings,
// buttons of five kinds, icon buttons, pills and badges, labelled inputs and
// the monospace editor, notices, the segmented tab control, the switch and
// the usage meter, separators and popover menu items, plus the motion
// language they share (hover colours that change at once and ease back, a
// press scale, a spring-driven switch knob, an animated meter, notice
// transitions).
//
// Every colour comes from the frame's palette (Ui::palette()) by token name;
// every size is in device-independent pixels; font sizes are em sizes and
// weights numeric (500 medium, 600 semibold). Texts arrive already
// translated. Widgets keep no state: animated values live in the Ui's keyed
// store under the element, and bound values (strings, bools, indices) belong
// to the caller.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace quill::ui {

// Motion constants of the kit.
inline constexpr Tween animHoverOut{0.150, easeStandard};
inline constexpr Tween animColorOut{0.250, easeOut};  // through Oklab
inline constexpr Tween animPressIn{0.100, easeOut};
inline constexpr Tween animPressOut{0.300, easeOut};
inline constexpr Tween animKnobHold{0.200, easeOut};
inline constexpr Spring springSwitch{0.350, 0.15};
inline constexpr Transition noticeEnter{0.300, easeOut, 0, {0, -4}, 1};
inline constexpr Transition noticeExit{0.120, easeStandard, 0, {}, 1};

// The font sizes and weights the kit draws with; bake them up front.
std::vector<FontSpec> kitFontPresets();

enum ButtonKind : int {
  secondary = 0,
  primary = 1,
  ghost = 2,
  destructive = 3,
  dangerSolid = 4,
};

struct ButtonOptions {
  std::string_view key;  // element key; empty: by position
  bool disabled = false;
  std::string_view accessible;  // accessible name; empty: the label
  std::string_view tooltip;
  bool selected = false;  // marked selected for accessibility
};

Element applyCardChrome(Ui& ui, Element el);
Element panel(Ui& ui, std::string_view key = {});
Element settingGroup(Ui& ui, std::string_view key = {});
void settingGroupLabel(Ui& ui, std::string_view label);
Element settingRow(Ui& ui, std::string_view title, std::string_view description,
                   const std::function<void()>& control);
Element sectionHeading(Ui& ui, std::string_view title, std::string_view description);
Element pageHeader(Ui& ui, std::string_view title, std::string_view subtitle,
                   const std::function<void()>& actions = {});

Element actionButton(Ui& ui, std::string_view label, std::string_view icon, ButtonKind kind,
                     const ButtonOptions& options = {});
Element iconButton(Ui& ui, std::string_view label, std::string_view icon,
                   const ButtonOptions& options = {});
Element dangerIconButton(Ui& ui, std::string_view label, std::string_view icon,
                         const ButtonOptions& options = {});

// `state` is a distribution state: "running", "transition", anything else.
Element statusPill(Ui& ui, std::string_view state, std::string_view label);
Element badge(Ui& ui, std::string_view text, Color fg, Color bg);

// Input options in the kit's look: the palette's text, hint and selection
// colours, 13 px sans text and 10 px of side padding (the one-line field).
// Callers change what differs (a hint, the editor's font and padding).
InputOptions fieldInputOptions(const Ui& ui);
// The kit's frame of an input: the field background, `radius` and a
// one-pixel border in the accent while the input has the focus, else
// `border`.
Element applyFieldChrome(Ui& ui, Element in, float radius, Color border);

// Returns the input element.
Element field(Ui& ui, std::string_view key, std::string_view label, std::string_view hint,
              std::string& value);
Element compactInput(Ui& ui, std::string_view key, std::string_view label, std::string& value,
                     float width);
Element editor(Ui& ui, std::string_view key, std::string_view label, std::string& value,
               bool resetCaret, float height, bool readOnly = false);

Element separator(Ui& ui);
Element insetSeparator(Ui& ui);

// Texts longer than this many bytes are cut for notices.
inline constexpr std::size_t kNoticeLimit = 8192;
// The notice text as shown: cut at the last character boundary at or before
// kNoticeLimit, with a note that only the first 8 KiB are shown.
std::string noticeText(std::string_view text);
enum class NoticeKind { Info, Failure };
// Draws nothing (and returns an invalid element) for empty text.
Element notice(Ui& ui, std::string_view text, NoticeKind kind, std::string_view key = {});

// A segmented tab control bound to `index`. A click stores the tab's
// position in `index` and then calls `changed` (if any) with it, also when
// the tab was already selected. Returns whether a tab was clicked.
bool tabsChanged(Ui& ui, std::string_view key, int& index, const std::function<void(int)>& changed,
                 std::span<const std::string> labels);

// An on/off switch bound to `on`. A click flips `on` and then calls each
// callback in order with the new value.
Element kiteSwitch(Ui& ui, std::string_view key, std::string_view label, bool& on,
                   std::span<const std::function<void(bool)>> changed = {});

// The percentage a meter shows for a ratio: clamped to 0..100, and at least
// 4 for any use above zero.
float meterPercent(double ratio);
// A thin bar filled to meterPercent(ratio); a change of two points or more
// glides there, a smaller one jumps.
Element kiteMeter(Ui& ui, std::string_view key, double ratio, Color bar);

// One look of an interactive element: its background and the colour of
// what it holds (text, icon).
struct Tones {
  Color bg;
  Color fg;
};

// An interactive element's looks by state; unset ones look hovered.
struct StateTones {
  Tones rest;
  Tones hover;
  std::optional<Tones> press;
  std::optional<Tones> selected;
};

struct StateLook {
  Tones tones;
  bool active = false;  // not resting: colours jump to it (hoverColor's `instant`)
};

// This frame's look of `el`: selected first, then pressed, hovered, resting.
StateLook stateLook(const Element& el, const StateTones& tones, bool selected = false);

// The colour to paint this frame: jumps to `target` when `instant`, else
// eases towards it over animHoverOut, interpolating premultiplied RGBA.
Color hoverColor(Ui& ui, const Element& el, std::string_view key, bool instant, Color target);
// Shrinks a pressed element a little (not with reduced motion).
void applyPressScale(Ui& ui, Element& el);

// Popover menu rows. A click closes the popovers and returns true.
struct MenuItemOptions {
  std::string_view icon;
  std::optional<bool> checked;  // set: a check item (mark shown when true)
  bool destructive = false;
  bool disabled = false;
  std::string_view key;
};
bool menuItem(Ui& ui, std::string_view label, const MenuItemOptions& options = {});
void menuSeparator(Ui& ui);

}  // namespace quill::ui
