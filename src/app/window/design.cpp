// The per-frame design setup: the theme setting and the system appearance
// become this frame's palette, which the toolkit hands to every widget, and
// Dear ImGui's own style follows the palette for the few things ImGui draws
// itself (text-input carets and selections, scrollbars, focus rings).
#include <imgui.h>

#include "app/window/parts.h"
#include "theme/color.h"

namespace quill::app {

namespace {

ImVec4 toImGui(ui::Color c) {
  return {static_cast<float>(c.R) / 255.f, static_cast<float>(c.G) / 255.f,
          static_cast<float>(c.B) / 255.f, static_cast<float>(c.A) / 255.f};
}

void styleImGui(const theme::designTokens& p) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  ImGuiStyle& style = ImGui::GetStyle();
  if (p.Dark) {
    ImGui::StyleColorsDark(&style);
  } else {
    ImGui::StyleColorsLight(&style);
  }
  ImVec4* c = style.Colors;
  c[ImGuiCol_WindowBg] = toImGui(p.Canvas);
  c[ImGuiCol_PopupBg] = toImGui(p.Surface);
  c[ImGuiCol_FrameBg] = toImGui(p.Surface);
  c[ImGuiCol_FrameBgHovered] = toImGui(p.HoverSurface);
  c[ImGuiCol_FrameBgActive] = toImGui(p.PressedSurface);
  c[ImGuiCol_Text] = toImGui(p.Text);
  c[ImGuiCol_TextDisabled] = toImGui(p.Muted);
  c[ImGuiCol_Border] = toImGui(p.Border);
  c[ImGuiCol_Button] = toImGui(p.AccentFill);
  c[ImGuiCol_ButtonHovered] = toImGui(p.AccentHover);
  c[ImGuiCol_ButtonActive] = toImGui(p.AccentPressed);
  c[ImGuiCol_CheckMark] = toImGui(p.OnAccent);
  c[ImGuiCol_NavHighlight] = toImGui(p.Accent);
  c[ImGuiCol_TextSelectedBg] = toImGui(p.Selection);
  style.FrameRounding = 6;
  style.ChildRounding = 6;
  style.PopupRounding = 6;
  style.ItemSpacing = {4, 4};
  style.ItemInnerSpacing = {4, 4};
}

}  // namespace

bool systemDark(const App& app, const ui::Ui& ui) {
  if (app.SystemDark) return app.SystemDark();
  return ui.palette().Dark;
}

theme::Theme currentTheme(const App& app, const ui::Ui& ui) {
  return theme::Resolve(app.Settings.Theme, systemDark(app, ui));
}

void configureDesign(const App& app, ui::Ui& ui) {
  const theme::Theme th = currentTheme(app, ui);
  const theme::designTokens palette = theme::tokensFor(theme::isDarkAppearance(th), th);
  ui.setPalette(palette);
  styleImGui(palette);
}

const theme::designTokens& design(const ui::Ui& ui) { return ui.palette(); }

}  // namespace quill::app
