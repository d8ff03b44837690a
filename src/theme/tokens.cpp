#include "theme/tokens.h"

#include <algorithm>

namespace quill::theme {
namespace {

// The theme's base colours, parsed once per palette.
struct BaseColors {
  Color Page, Sidebar, Surface, Raise, Text, Muted, Accent, Selection, Success, Warning, Danger;
  std::optional<Color> Border;
};

Color parseOr(std::string_view text, std::string_view fallback) {
  if (auto c = parseColor(text)) return *c;
  return parseColor(fallback).value_or(Black);
}

BaseColors parseBase(const Theme& t, const Theme& fallback) {
  BaseColors b;
  b.Page = parseOr(t.Page, fallback.Page);
  b.Sidebar = parseOr(t.Sidebar, fallback.Sidebar);
  b.Surface = parseOr(t.Surface, fallback.Surface);
  b.Raise = parseOr(t.Raise, fallback.Raise);
  b.Text = parseOr(t.Text, fallback.Text);
  b.Muted = parseOr(t.Muted, fallback.Muted);
  b.Accent = parseOr(t.Accent, fallback.Accent);
  b.Selection = parseOr(t.Selection, fallback.Selection);
  b.Success = parseOr(t.Success, fallback.Success);
  b.Warning = parseOr(t.Warning, fallback.Warning);
  b.Danger = parseOr(t.Danger, fallback.Danger);
  b.Border = parseColor(t.Border);
  return b;
}

// A dark theme whose surface is no lighter than its page gets a lifted panel,
// so cards still stand out from the canvas.
Color panelOf(bool dark, const BaseColors& b) {
  if (!dark) return b.Surface;
  const double page = luminance(b.Page);
  if (luminance(b.Surface) > page + 0.002) return b.Surface;
  const Color lifted = mix(0.45f, b.Page, b.Raise);
  if (luminance(lifted) <= page + 0.001) return mix(0.04f, b.Page, White);
  return lifted;
}

struct Lines {
  Color L1, L2, L3, L4;
};

Lines linesOf(bool dark, const BaseColors& b, Color panel) {
  if (b.Border) {
    const Color border = *b.Border;
    return {mix(0.42f, panel, border), mix(0.56f, b.Page, border), mix(0.85f, b.Page, border),
            mix(0.20f, border, b.Text)};
  }
  if (dark) {
    return {mix(0.07f, panel, b.Text), mix(0.10f, b.Page, b.Text), mix(0.15f, b.Page, b.Text),
            mix(0.24f, b.Page, b.Text)};
  }
  return {mix(0.06f, panel, b.Text), mix(0.09f, b.Page, b.Text), mix(0.14f, b.Page, b.Text),
          mix(0.22f, b.Page, b.Text)};
}

// Light mode only: an accent that nearly reads on white is darkened to 4.6;
// one far below (under 3.2) is left as the theme's identity colour.
Color accentOf(bool dark, Color accent) {
  if (dark) return accent;
  const double onWhite = contrast(White, accent);
  if (onWhite >= 4.6 || onWhite < 3.2) return accent;
  for (int i = 0; i < 6 && contrast(White, accent) < 4.6; ++i) accent = mix(0.04f, accent, Black);
  return accent;
}

Color accentFillOf(bool dark, Color accent) {
  if (!dark) return mix(0.08f, accent, Black);
  Color fill = accent;
  for (int i = 0; i < 8 && contrast(White, fill) < 4.5; ++i) fill = mix(0.06f, fill, Black);
  return fill;
}

// Steps the line colour towards the text until it reads at 3:1 against every
// background a control sits on; the least contrasting one decides.
Color controlBorderOf(const designTokens& p) {
  const Color backgrounds[] = {p.Canvas, p.Panel, p.Sidebar, p.SubtleFill};
  auto weakest = [&](Color c) {
    double least = 21;
    for (Color bg : backgrounds) least = std::min(least, contrast(c, bg));
    return least;
  };
  Color edge = p.Line3;
  for (int i = 0; i < 30 && weakest(edge) < 3; ++i) edge = mix(0.05f, edge, p.Text);
  return edge;
}

// The stopped dot starts as the muted text colour, which in some themes
// outshines the running dot. It is dimmed towards the page until it stands
// out no more than the running dot on each background they share (and its
// pill against the running pill), without dropping below 3:1.
Color idleDotOf(const designTokens& p) {
  struct Pair {
    Color running, idle;  // the backgrounds of the two dots
  };
  const Pair pairs[] = {{p.SuccessSoft, p.SubtleFill},
                        {p.Sidebar, p.Sidebar},
                        {p.HoverSidebar, p.HoverSidebar},
                        {p.AccentSoft, p.AccentSoft}};
  auto outshines = [&](Color idle) {
    for (const Pair& pair : pairs) {
      if (contrast(idle, pair.idle) > contrast(p.Success, pair.running)) return true;
    }
    return false;
  };
  auto weakest = [&](Color idle) {
    double least = 21;
    for (const Pair& pair : pairs) least = std::min(least, contrast(idle, pair.idle));
    return least;
  };
  Color idle = p.Muted;
  for (int i = 0; i < 20 && outshines(idle); ++i) {
    const Color next = mix(0.05f, idle, p.Canvas);
    if (weakest(next) < 3) break;
    idle = next;
  }
  return idle;
}

}  // namespace

designTokens tokensFor(bool dark, const Theme& theme) {
  if (theme.ID == Dark.ID) dark = true;
  if (theme.ID == Light.ID) dark = false;

  const BaseColors b = parseBase(theme, dark ? Dark : Light);
  const Color panel = panelOf(dark, b);
  const Lines lines = linesOf(dark, b, panel);
  const Color accent = accentOf(dark, b.Accent);
  const Color fill = accentFillOf(dark, accent);

  // Secondary and status colours must read on the background where the
  // theme's own text is weakest; a tie takes the page.
  const Color reference = contrast(b.Text, panel) < contrast(b.Text, b.Page) ? panel : b.Page;
  const Color muted = ensureContrast(dark, b.Muted, reference);
  const Color success = ensureContrast(dark, b.Success, reference);
  const Color warning = ensureContrast(dark, b.Warning, reference);
  const Color danger = ensureContrast(dark, b.Danger, reference);

  designTokens p;
  p.Dark = dark;
  p.Canvas = b.Page;
  p.Sidebar = b.Sidebar;
  p.Panel = panel;
  p.Surface = panel;
  p.Inset = b.Raise;
  p.SubtleFill = mix(dark ? 0.45f : 0.58f, panel, b.Page);
  p.WellBg = dark ? mix(0.03f, b.Page, b.Text) : mix(0.025f, b.Page, Black);
  p.TrackBg = dark ? mix(0.55f, b.Page, b.Sidebar) : mix(0.05f, b.Page, b.Text);
  p.ControlBg = dark ? mix(0.5f, b.Page, panel) : panel;
  p.FieldBg = dark ? mix(0.22f, b.Page, Black) : mix(0.04f, panel, Black);
  p.NavSelected = mix(dark ? 0.11f : 0.08f, b.Sidebar, b.Text);
  p.RowSelected = mix(dark ? 0.11f : 0.08f, panel, accent);
  p.RowSelectedBorder = mix(0.32f, lines.L2, accent);
  p.Hover = mix(0.06f, b.Page, b.Text);
  p.HoverCanvas = p.Hover;
  p.HoverSidebar = mix(0.07f, b.Sidebar, b.Text);
  p.HoverSurface = mix(0.07f, panel, b.Text);
  p.Pressed = mix(0.12f, b.Page, b.Text);
  p.PressedSurface = mix(0.13f, panel, b.Text);
  p.Text = b.Text;
  p.Text2 = mix(0.55f, b.Text, muted);
  p.Text3 = muted;
  p.Text4 = mix(0.35f, muted, b.Page);
  p.Muted = muted;
  p.Hairline = lines.L1;
  p.Line1 = lines.L1;
  p.Line2 = lines.L2;
  p.Line3 = lines.L3;
  p.Line4 = lines.L4;
  p.BorderSubtle = lines.L1;
  p.Border = lines.L2;
  p.BorderStrong = lines.L3;
  p.Accent = accent;
  p.AccentFill = fill;
  p.AccentSoft = mix(dark ? 0.15f : 0.11f, b.Page, accent);
  p.AccentHover = dark ? mix(0.12f, fill, White) : mix(0.10f, fill, Black);
  p.AccentPressed = mix(dark ? 0.20f : 0.18f, fill, Black);
  p.OnAccent = readableOn(fill);
  p.Selection = b.Selection;
  p.Success = success;
  p.SuccessSoft = mix(0.14f, b.Page, success);
  p.Warning = warning;
  p.WarningSoft = mix(0.14f, b.Page, warning);
  p.Danger = danger;
  p.DangerSoft = mix(0.13f, b.Page, danger);
  p.DangerHover = dark ? mix(0.12f, danger, White) : mix(0.12f, danger, Black);
  p.DangerPressed = mix(dark ? 0.18f : 0.22f, danger, Black);
  p.OnDanger = readableOn(danger);
  p.CardShadow = dark ? withAlpha(Black, 61) : withAlpha(Black, 15);
  p.ModalBackdrop = dark ? withAlpha(Black, 122) : Color{24, 26, 44, 71};
  p.ControlBorder = controlBorderOf(p);
  p.IdleDot = idleDotOf(p);
  return p;
}

Color modalGlassBg(const designTokens& palette) {
  return palette.Dark ? withAlpha(palette.Canvas, 219) : withAlpha(palette.Panel, 230);
}

Color frostedOverCanvas(const designTokens& palette, Color glass) {
  const Color dim = palette.ModalBackdrop;
  const Color behind = mix(dim.A / 255.f, palette.Canvas, withAlpha(dim, 255));
  return mix(glass.A / 255.f, behind, withAlpha(glass, 255));
}

Color modalSidebarBg(const designTokens& palette) {
  return withAlpha(palette.Sidebar, palette.Dark ? 224 : 235);
}

}  // namespace quill::theme
