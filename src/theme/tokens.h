// The design palette: fifty-two named colours derived from a theme's twelve base
// colours with fixed mixing ratios and contrast guarantees. Views and widgets
// take every colour from this palette by name and never from a theme.
//
// Pure computation: the GUI layer decides when to compute a palette (once per
// frame) and maps tokens to its toolkit's colours. Nothing is cached here.
//
// Contrast guarantees (wherever the bounded adjustment loops can reach them):
// `Muted`/`Text3`, `Success`, `Warning` and `Danger` read at 4.5 against the
// page or panel, whichever the theme's text contrasts less with; `OnAccent`
// and `OnDanger` are white or black for their fills; in light mode the accent
// is darkened towards 4.6 against white. Non-text marks reach 3:1 against
// what they sit on: `ControlBorder` (the edge of secondary buttons and text
// fields) against
// the canvas, panels, sidebar and subtle fills, and the state dots
// (`Success` running, `Warning` in transition, `IdleDot` stopped) against
// the sidebar rows and the status pills; `IdleDot` is dimmed from `Muted`
// until it stands out no more than the running dot does.
//
// THREAD-SAFETY: pure functions on values; call from any thread.
#pragma once

#include "theme/color.h"
#include "theme/theme.h"

namespace quill::theme {

// A plain value, copied freely. Field order is fixed.
struct designTokens {
  bool Dark = false;
  Color Canvas;
  Color Sidebar;
  Color Panel;
  Color Surface;
  Color Inset;
  Color SubtleFill;
  Color WellBg;
  Color TrackBg;
  Color ControlBg;
  Color FieldBg;
  Color NavSelected;
  Color RowSelected;
  Color RowSelectedBorder;
  Color Hover;
  Color HoverCanvas;
  Color HoverSidebar;
  Color HoverSurface;
  Color Pressed;
  Color PressedSurface;
  Color Text;
  Color Text2;
  Color Text3;
  Color Text4;
  Color Muted;
  Color IdleDot;
  Color Hairline;
  Color Line1;
  Color Line2;
  Color Line3;
  Color Line4;
  Color BorderSubtle;
  Color Border;
  Color BorderStrong;
  Color ControlBorder;
  Color Accent;
  Color AccentFill;
  Color AccentSoft;
  Color AccentHover;
  Color AccentPressed;
  Color OnAccent;
  Color Selection;
  Color Success;
  Color SuccessSoft;
  Color Warning;
  Color WarningSoft;
  Color Danger;
  Color DangerSoft;
  Color DangerHover;
  Color DangerPressed;
  Color OnDanger;
  Color CardShadow;
  Color ModalBackdrop;

  bool operator==(const designTokens&) const = default;
};

// The palette of `theme`. The base themes fix their own mode (`dark` is dark,
// `light` is light); for any other theme `dark` decides. Callers normally
// pass `theme.Appearance == "dark"`. A required colour that does not parse is
// read as the same colour of the base theme of the mode; a `Border` that does
// not parse is treated as absent.
designTokens tokensFor(bool dark, const Theme& theme);

// Translucent background of the settings window.
Color modalGlassBg(const designTokens& palette);
// `glass` as it looks over the canvas dimmed by the modal backdrop, opaque:
// we draw no blur behind a card, and a translucent one would show the
// page's text sharply through it.
Color frostedOverCanvas(const designTokens& palette, Color glass);
// Translucent background of the settings window's side pane.
Color modalSidebarBg(const designTokens& palette);

}  // namespace quill::theme
