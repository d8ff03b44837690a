/*
 * Builds the toolkit's stock controls on top of the Ui element builder: buttons, fields, cards,
 * setting rows, tabs, a switch, a meter, notices and menu items. Each control takes its colours
 * from ui.palette() tokens, uses stateLook to pick a tone pair from its selected, pressed or
 * hovered state, and passes the pair through hoverColor. hoverColor keeps per-channel animations
 * in ui.state(el.id()) under a string key. Interaction (hovered, pressed, clicked) is read from
 * the element in the same call that builds it. Controls that edit a caller's value write it
 * through a reference on click, run the callbacks and call ui.invalidate().
 */
#include "ui/kit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/utf8.h"

namespace quill::ui {
namespace {

using theme::mix;
using theme::withAlpha;

// hoverColor returns this value when the animated alpha reaches zero.
constexpr Color kTransparent{0, 0, 0, 0};

TextStyle textStyle(float size, int weight, Color color) {
  TextStyle st;
  st.size = size;
  st.weight = weight;
  st.color = color;
  return st;
}

// Single line, truncated when too long.
TextStyle oneLine(float size, int weight, Color color) {
  TextStyle st = textStyle(size, weight, color);
  st.truncate = true;
  return st;
}

// Wrapped, always at weight 400.
TextStyle paragraph(float size, Color color, float lineHeight) {
  TextStyle st = textStyle(size, 400, color);
  st.wrap = true;
  st.lineHeight = lineHeight;
  return st;
}

// Colours and text weight of the five button kinds.
struct KindColors {
  StateTones tones;
  int weight;
};

// Any value not listed falls through to the secondary look. Primary and dangerSolid use weight
// 600; the other kinds use 500.
KindColors kindColors(const theme::designTokens& p, ButtonKind kind) {
  switch (kind) {
    case primary:
      return {{{p.AccentFill, p.OnAccent},
               {p.AccentHover, p.OnAccent},
               Tones{p.AccentPressed, p.OnAccent}},
              600};
    case ghost: return {{{kTransparent, p.Text3}, {p.Line1, p.Text}, Tones{p.Line2, p.Text}}, 500};
    case destructive:
      return {{{p.DangerSoft, p.Danger},
               {mix(0.20f, p.Canvas, p.Danger), p.Danger},
               Tones{mix(0.26f, p.Canvas, p.Danger), p.Danger}},
              500};
    case dangerSolid:
      return {
          {{p.Danger, p.OnDanger}, {p.DangerHover, p.OnDanger}, Tones{p.DangerPressed, p.OnDanger}},
          600};
    case secondary:
    default: return {{{p.Line1, p.Text2}, {p.Line2, p.Text}, Tones{p.Line3, p.Text}}, 500};
  }
}

// Shared body of the square icon buttons.
Element squareIconButton(Ui& ui, std::string_view label, std::string_view icon,
                         const ButtonOptions& o, float side, const StateTones& tones,
                         std::string_view bgKey, std::string_view fgKey) {
  // The accessible label and the tooltip fall back to the visible label when the options leave
  // them empty.
  Element el = ui.box(o.key).size(side, side).centerContent().radius(6).noShrink();
  el.interactive().label(o.accessible.empty() ? label : o.accessible);
  el.tooltip(o.tooltip.empty() ? label : o.tooltip).disabled(o.disabled).selected(o.selected);
  const StateLook look = stateLook(el, tones);
  el.background(hoverColor(ui, el, bgKey, look.active, look.tones.bg));
  Color fg = hoverColor(ui, el, fgKey, look.active, look.tones.fg);
  el.children([&] { ui.icon(icon, 15, fg); });
  // Applied after the children so the scale covers the whole button.
  applyPressScale(ui, el);
  return el;
}

// A width of 0 or less fills the parent; field passes 0 for that reason.
Element input(Ui& ui, std::string_view key, std::string_view label, std::string& value,
              float width) {
  Element in = applyFieldChrome(ui, ui.input(key, value, fieldInputOptions(ui)), 6,
                                ui.palette().ControlBorder);
  in.height(28).label(label);
  if (width > 0)
    in.width(width);
  else
    in.fillWidth();
  return in;
}

}  // namespace

std::vector<FontSpec> kitFontPresets() {
  return {{12, 400, FontFamily::Sans}, {12, 600, FontFamily::Sans}, {13, 400, FontFamily::Sans},
          {13, 600, FontFamily::Sans}, {14, 600, FontFamily::Sans}, {15, 600, FontFamily::Sans},
          {12, 400, FontFamily::Mono}, {20, 600, FontFamily::Mono}};
}

// Edges::vh(0, 10) pads 10 on the left and right and nothing above or below.
InputOptions fieldInputOptions(const Ui& ui) {
  const theme::designTokens& p = ui.palette();
  InputOptions o;
  o.font = {13, 400, FontFamily::Sans};
  o.textColor = p.Text;
  o.hintColor = p.Text4;
  o.selectionColor = p.Selection;
  o.padding = Edges::vh(0, 10);
  return o;
}

Element applyFieldChrome(Ui& ui, Element in, float radius, Color border) {
  const theme::designTokens& p = ui.palette();
  // While the field has focus the border is the accent colour, whatever border colour was passed
  // in.
  in.radius(radius).background(p.FieldBg).border(1, in.focused() ? p.Accent : border);
  return in;
}

// Priority is selected, then pressed, then hovered, then rest. Missing selected or press tones
// fall back to the hover tone. Any state other than rest reports active, which hoverColor uses to
// jump straight to the new colour; returning to rest fades.
StateLook stateLook(const Element& el, const StateTones& tones, bool selected) {
  if (selected) return {tones.selected.value_or(tones.hover), true};
  if (el.pressed()) return {tones.press.value_or(tones.hover), true};
  if (el.hovered()) return {tones.hover, true};
  return {tones.rest, false};
}

// Animates in premultiplied form, so a fade from transparent keeps its hue instead of passing
// through dark. Take target {255,0,0,128}: a is 0.502 and the wanted R is 128. Halfway up from
// transparent, R is 64 and A is 0.251, which unpremultiplies to 255 with an alpha byte of 64.
Color hoverColor(Ui& ui, const Element& el, std::string_view key, bool instant, Color target) {
  // An invalid element has no state to animate, so the target is returned as is.
  if (!el.valid()) return target;
  ElementState& st = ui.state(el.id());
  const float a = static_cast<float>(target.A) / 255.f;
  const float want[4] = {static_cast<float>(target.R) * a, static_cast<float>(target.G) * a,
                         static_cast<float>(target.B) * a, a};
  float got[4];
  for (int c = 0; c < 4; ++c) {
    Anim& anim = st.anim(key, c);
    // Each channel has its own Anim under (key, c): entering a state snaps, leaving it tweens over
    // animHoverOut.
    got[c] = instant ? anim.jumpTo(want[c]) : anim.tweenTo(want[c], animHoverOut, ui.now());
  }
  // Also keeps the division below from dividing by zero.
  if (got[3] <= 0) return kTransparent;
  const float alpha = std::clamp(got[3], 0.f, 1.f);
  auto channel = [&](float v) {
    return static_cast<std::uint8_t>(std::floor(std::clamp(v / got[3], 0.f, 255.f) + 0.5f));
  };
  return {channel(got[0]), channel(got[1]), channel(got[2]),
          static_cast<std::uint8_t>(std::lround(255.f * alpha))};
}

void applyPressScale(Ui& ui, Element& el) {
  if (!el.valid()) return;
  // Under reduced motion the scale is set back to exactly 1 and no tween runs.
  if (ui.reducedMotion()) {
    el.scale(1);
    return;
  }
  const bool pressed = el.pressed();
  float v =
      ui.tween(el.id(), "press-scale", pressed ? 0.97f : 1.f, pressed ? animPressIn : animPressOut);
  // The scale is only set while it differs from 1, so a button at rest never gets a scale call.
  if (v > 0 && v != 1) el.scale(v);
}

Element applyCardChrome(Ui& ui, Element el) {
  const theme::designTokens& p = ui.palette();
  el.radius(12).background(p.Surface).border(1, p.Line1);
  // Only light palettes get the drop shadow.
  if (!p.Dark) el.shadow({{0, 1}, 2, p.CardShadow});
  return el;
}

Element panel(Ui& ui, std::string_view key) {
  Element el = ui.column(key).fillWidth().gap(14).padding(16, 18);
  return applyCardChrome(ui, el);
}

Element settingGroup(Ui& ui, std::string_view key) {
  Element el = ui.column(key).fillWidth().gap(0);
  return applyCardChrome(ui, el);
}

void settingGroupLabel(Ui& ui, std::string_view label) {
  ui.box().padding(0, 4).children([&] { ui.text(label, oneLine(12, 600, ui.palette().Text3)); });
}

// The row wraps, so the control drops below the text when space is short. The text column grows
// but keeps at least 160 wide, and the control row never shrinks.
Element settingRow(Ui& ui, std::string_view title, std::string_view description,
                   const std::function<void()>& control) {
  const theme::designTokens& p = ui.palette();
  Element row = ui.row().fillWidth().padding(11, 14).gap(16).alignItems(Align::Center).wrap();
  row.children([&] {
    ui.column().grow().minWidth(160).gap(2).children([&] {
      ui.text(title, paragraph(13, p.Text, 0)).style().minWidth =
          0;  // weight 500: the regular face
      // The description line is only added when there is text.
      if (!description.empty()) ui.text(description, paragraph(12, p.Text3, 1.35f));
    });
    ui.row().noShrink().gap(8).alignItems(Align::Center).children([&] {
      // Without a control callback the control row stays empty.
      if (control) control();
    });
  });
  return row;
}

Element sectionHeading(Ui& ui, std::string_view title, std::string_view description) {
  const theme::designTokens& p = ui.palette();
  Element col = ui.column().grow().gap(2);
  col.children([&] {
    TextStyle st = paragraph(14, p.Text, 0);
    st.weight = 600;
    ui.text(title, st);
    if (!description.empty()) ui.text(description, paragraph(12, p.Text3, 1.35f));
  });
  return col;
}

// The title is one truncated line, and its tooltip carries the full text. The actions row is only
// built when an actions callback is given.
Element pageHeader(Ui& ui, std::string_view title, std::string_view subtitle,
                   const std::function<void()>& actions) {
  const theme::designTokens& p = ui.palette();
  Element row = ui.row().fillWidth().gap(12).alignItems(Align::Center).wrap();
  row.children([&] {
    ui.column().grow().minWidth(160).gap(2).children([&] {
      ui.text(title, oneLine(15, 600, p.Text)).tooltip(title);
      if (!subtitle.empty()) ui.text(subtitle, paragraph(12, p.Text3, 1.35f));
    });
    if (actions) ui.row().noShrink().gap(6).alignItems(Align::Center).children(actions);
  });
  return row;
}

// Unlike the square buttons, a tooltip is set only when the options give one.
Element actionButton(Ui& ui, std::string_view label, std::string_view icon, ButtonKind kind,
                     const ButtonOptions& o) {
  const KindColors colors = kindColors(ui.palette(), kind);
  Element el = ui.row(o.key).height(28).padding(0, 10).radius(6).gap(6);
  el.alignItems(Align::Center).justify(Justify::Center).interactive();
  el.label(o.accessible.empty() ? label : o.accessible).disabled(o.disabled).selected(o.selected);
  if (!o.tooltip.empty()) el.tooltip(o.tooltip);
  const StateLook look = stateLook(el, colors.tones);
  el.background(hoverColor(ui, el, "btn-bg", look.active, look.tones.bg));
  // A secondary button's fill barely differs from the surface under it; its
  // edge is what shows where it is.
  if (kind == secondary) el.border(1, ui.palette().ControlBorder);
  const Color fg = hoverColor(ui, el, "btn-fg", look.active, look.tones.fg);
  el.children([&] {
    if (!icon.empty()) ui.icon(icon, 14, fg);
    ui.text(label, oneLine(13, colors.weight, fg));
  });
  applyPressScale(ui, el);
  return el;
}

// 26 px square with transparent rest; dangerIconButton is the 28 px variant in danger colours.
Element iconButton(Ui& ui, std::string_view label, std::string_view icon, const ButtonOptions& o) {
  const theme::designTokens& p = ui.palette();
  return squareIconButton(
      ui, label, icon, o, 26,
      {{kTransparent, p.Text3}, {p.HoverSurface, p.Text}, Tones{p.PressedSurface, p.Text}}, "ib-bg",
      "ib-fg");
}

Element dangerIconButton(Ui& ui, std::string_view label, std::string_view icon,
                         const ButtonOptions& o) {
  const theme::designTokens& p = ui.palette();
  return squareIconButton(ui, label, icon, o, 28,
                          {{kTransparent, p.Text3},
                           {p.DangerSoft, p.Danger},
                           Tones{mix(0.22f, p.Canvas, p.Danger), p.Danger}},
                          "dib-bg", "dib-fg");
}

// "running" uses success colours and "transition" uses warning colours; any other state string
// keeps the neutral idle look.
Element statusPill(Ui& ui, std::string_view state, std::string_view label) {
  const theme::designTokens& p = ui.palette();
  Color fg = p.Text3, bg = p.SubtleFill, dot = p.IdleDot;
  if (state == "running") {
    fg = dot = p.Success;
    bg = p.SuccessSoft;
  } else if (state == "transition") {
    fg = dot = p.Warning;
    bg = p.WarningSoft;
  }
  Element pill =
      ui.row().gap(5).padding(2, 8).radius(999).noShrink().alignItems(Align::Center).background(bg);
  pill.children([&] {
    ui.box().size(6, 6).radius(3).background(dot);
    ui.text(label, textStyle(12, 500, fg));
  });
  return pill;
}

Element badge(Ui& ui, std::string_view text, Color fg, Color bg) {
  Element b =
      ui.box().padding(2, 7).radius(999).background(bg).noShrink().alignItems(Align::Center);
  b.children([&] { ui.text(text, textStyle(12, 500, fg)); });
  return b;
}

// Returns the input element rather than the wrapping column, so the caller queries focus and edits
// on the field itself.
Element field(Ui& ui, std::string_view key, std::string_view label, std::string_view hint,
              std::string& value) {
  const theme::designTokens& p = ui.palette();
  Element in;
  ui.column().fillWidth().gap(5).children([&] {
    ui.text(label, oneLine(12, 500, p.Text2));
    in = input(ui, key, label, value, 0);
    if (!hint.empty()) ui.text(hint, paragraph(12, p.Text3, 1.35f));
  });
  return in;
}

Element compactInput(Ui& ui, std::string_view key, std::string_view label, std::string& value,
                     float width) {
  return input(ui, key, label, value, width);
}

// Multiline, 12 px monospace, padded 10 on every side and rounded at 8, which sets it apart from
// the single-line fields.
Element editor(Ui& ui, std::string_view key, std::string_view label, std::string& value,
               bool resetCaret, float height, bool readOnly) {
  InputOptions o = fieldInputOptions(ui);
  o.multiline = true;
  o.readOnly = readOnly;
  o.resetCaret = resetCaret;
  o.font = {12, 400, FontFamily::Mono};
  o.padding = Edges::all(10);
  Element ed = applyFieldChrome(ui, ui.input(key, value, o), 8, ui.palette().ControlBorder);
  ed.fillWidth().height(height).label(label);
  return ed;
}

Element separator(Ui& ui) {
  return ui.box().fillWidth().height(1).noShrink().background(ui.palette().Line1);
}

// The separator is drawn inside a padded box, so it does not run edge to edge.
Element insetSeparator(Ui& ui) {
  Element outer = ui.box().fillWidth().padding(0, 14).noShrink();
  outer.children([&] { separator(ui); });
  return outer;
}

// Text within kNoticeLimit bytes comes back whole. Longer text is cut with core::cutAtCharBoundary
// at that limit, and a fixed note is added on a new line.
std::string noticeText(std::string_view text) {
  if (text.size() <= kNoticeLimit) return std::string(text);
  std::string out(core::cutAtCharBoundary(text, kNoticeLimit));
  out += "\n…（内容过长，仅显示前 8 KiB）";
  return out;
}

Element notice(Ui& ui, std::string_view text, NoticeKind kind, std::string_view key) {
  // Empty text builds nothing and returns a default Element.
  if (text.empty()) return {};
  const bool failure = kind == NoticeKind::Failure;
  const theme::designTokens& p = ui.palette();
  const Color bg = failure ? p.DangerSoft : p.AccentSoft;
  const Color fg = failure ? p.Danger : p.Accent;
  // The border is a blend of the notice's own background and foreground.
  const Color border = mix(0.22f, bg, fg);
  Element box =
      ui.row(key).fillWidth().gap(8).padding(8, 12).radius(8).border(1, border).background(bg);
  box.alignItems(Align::Start).enter(noticeEnter).exit(noticeExit);
  std::string shown = noticeText(text);
  box.children([&] {
    // The icon sits on the first line of text (12 px text, 1.4 line height).
    ui.box().padding(Edges{1.8f, 0, 0, 0}).noShrink().children([&] {
      ui.icon(failure ? "alert" : "info", 14, fg);
    });
    ui.text(shown, paragraph(12, fg, 1.4f)).grow().minWidth(0);
  });
  return box;
}

// A click is only recorded inside the loop and applied after all tabs are built. This frame still
// draws the old selection, and ui.invalidate() asks for the next frame. Clicking the tab that is
// already selected also returns true and runs the callback.
bool tabsChanged(Ui& ui, std::string_view key, int& index, const std::function<void(int)>& changed,
                 std::span<const std::string> labels) {
  const theme::designTokens& p = ui.palette();
  const StateTones tones{.rest = {kTransparent, p.Text3},
                         .hover = {p.HoverSurface, p.Text},
                         .selected = Tones{p.Dark ? p.Inset : p.Surface, p.Text}};
  bool clicked = false;
  int clickedAt = -1;
  Element track = ui.row(key).height(28).gap(2).padding(2).radius(6).background(p.TrackBg);
  track.border(1, p.Line2).alignSelf(Align::Start).alignItems(Align::Center).noShrink();
  track.children([&] {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const int pos = static_cast<int>(i);
      const bool selected = pos == index;
      // Tab keys are their positions, so a tab's animation state follows its place, not its label.
      Element tab = ui.row(std::to_string(i)).height(22).padding(0, 9).radius(4);
      tab.alignItems(Align::Center).interactive().selected(selected).label(labels[i]);
      const StateLook look = stateLook(tab, tones, selected);
      tab.background(hoverColor(ui, tab, "tab-bg", look.active, look.tones.bg));
      const Color text = hoverColor(ui, tab, "tab-fg", look.active, look.tones.fg);
      tab.children([&] { ui.text(labels[i], oneLine(12, selected ? 600 : 500, text)); });
      if (tab.clicked()) {
        clicked = true;
        clickedAt = pos;
      }
    }
  });
  if (clicked) {
    index = clickedAt;
    if (changed) changed(clickedAt);
    ui.invalidate();
  }
  return clicked;
}

// Track 36 x 22; the knob is 18 high, 2 in from the edges. While pressed, and motion is allowed,
// the knob widens toward 22. Its x springs to 36 - knobW - 2 when on: 16 for an 18-wide knob, 12
// for a 22-wide one, so the knob grows away from the right edge. Off, x is 2.
Element kiteSwitch(Ui& ui, std::string_view key, std::string_view label, bool& on,
                   std::span<const std::function<void(bool)>> changed) {
  const theme::designTokens& p = ui.palette();
  Element sw = ui.box(key).size(36, 22).radius(999).noShrink().alignItems(Align::Center);
  sw.interactive().label(label).selected(on);
  const bool hovered = sw.hovered(), pressed = sw.pressed();

  Color track = p.Dark ? withAlpha(theme::White, 33) : p.Line2;
  Color border = p.Dark ? p.Line1 : p.Line3;
  if (on) {
    track = p.AccentFill;
    border = withAlpha(theme::Black, 10);
  } else if (hovered) {
    border = p.Line3;
  }
  sw.background(ui.tweenColor(sw.id(), "sw-track", track, animColorOut));
  // With hovered as instant, the border snaps in on hover and fades out afterwards.
  sw.border(1, hoverColor(ui, sw, "sw-border", hovered, border));

  const float knobTarget = pressed && !ui.reducedMotion() ? 22.f : 18.f;
  // The max keeps tween overshoot from making the knob narrower than 18.
  const float knobW = std::max(18.f, ui.tween(sw.id(), "sw-w", knobTarget, animKnobHold));
  const float knobX = ui.spring(sw.id(), "sw-x", on ? 36.f - knobW - 2.f : 2.f, springSwitch);
  sw.children([&] {
    ui.box()
        .absolute({knobX, 2})
        .size(knobW, 18)
        .radius(999)
        .background(theme::White)
        .shadow({{0, 1}, 3, withAlpha(theme::Black, 64)});
  });
  if (sw.clicked()) {
    on = !on;
    // Every non-empty callback runs, in span order, with the new value.
    for (const auto& fn : changed)
      if (fn) fn(on);
    ui.invalidate();
  }
  return sw;
}

// Changes of a meter smaller than this (in points) are not animated.
constexpr float kMeterNudge = 2;

// Zero, negative and NaN ratios give 0, and ratios over 1 give 100. Any non-zero value under 4
// percent is raised to 4 so small use stays visible: 0.01 gives 4, 2.5 gives 100.
float meterPercent(double ratio) {
  if (!(ratio > 0)) return 0;
  double pct = std::min(ratio, 1.0) * 100;
  if (pct > 0 && pct < 4) pct = 4;
  return static_cast<float>(pct);
}

Element kiteMeter(Ui& ui, std::string_view key, double ratio, Color bar) {
  const theme::designTokens& p = ui.palette();
  Element trackEl =
      ui.box(key).fillWidth().height(4).radius(999).background(p.Line2).clip().noShrink();
  // A nudge of a couple of points jumps: gliding it would cost half a second
  // of frames for a few pixels, on every poll that moves a resource meter.
  const float target = meterPercent(ratio);
  Anim& shown = ui.state(trackEl.id()).anim("meter-pct");
  // The new target is compared with the stored target under the same key. A change under
  // kMeterNudge jumps (40 to 41.5); a larger one springs (40 to 60). The max and the later min
  // keep spring overshoot inside 0–100.
  const float pct = std::max(0.f, std::abs(target - shown.target()) < kMeterNudge
                                      ? shown.jumpTo(target)
                                      : ui.spring(trackEl.id(), "meter-pct", target, springSmooth));
  trackEl.children(
      [&] { ui.box().widthPercent(std::min(pct, 100.f)).height(4).radius(999).background(bar); });
  trackEl.alignItems(Align::Start);
  return trackEl;
}

bool menuItem(Ui& ui, std::string_view label, const MenuItemOptions& o) {
  const theme::designTokens& p = ui.palette();
  Element item = ui.row(o.key).fillWidth().height(30).padding(0, 10).gap(8).radius(6);
  item.alignItems(Align::Center).interactive().label(label).disabled(o.disabled);
  // The selected state is only set for check items.
  if (o.checked) item.selected(*o.checked);
  const StateLook look =
      stateLook(item, {.rest = {kTransparent, o.destructive ? p.Danger : p.Text2},
                       .hover = {o.destructive ? p.DangerSoft : p.HoverSurface,
                                 o.destructive ? p.Danger : p.Text}});
  item.background(hoverColor(ui, item, "menu-bg", look.active, look.tones.bg));
  // Only the background animates; the text colour switches at once.
  const Color fg = look.tones.fg;
  item.children([&] {
    // When checked is set, a 14 px column is always reserved and the mark is drawn only when it is
    // true, so the icon option is ignored.
    if (o.checked) {
      // Check items keep a column for the mark so labels line up.
      ui.box().size(14, 14).noShrink().children([&] {
        if (*o.checked) ui.icon("check", 14, p.Accent);
      });
    } else if (!o.icon.empty()) {
      ui.icon(o.icon, 14, fg);
    }
    ui.text(label, oneLine(13, 400, fg)).grow();
  });
  // A click closes every popover before reporting true.
  if (item.clicked()) {
    ui.closePopovers();
    return true;
  }
  return false;
}

void menuSeparator(Ui& ui) {
  ui.box().fillWidth().padding(4, 6).noShrink().children([&] { separator(ui); });
}

}  // namespace quill::ui
