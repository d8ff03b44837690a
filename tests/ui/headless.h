// A Dear ImGui context with no renderer driving a Ui frame by frame with
// synthetic input and an injected clock.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string_view>

#include "support/ui_elements.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/fonts.h"
#include "ui/keys.h"
#include "ui/ui.h"

namespace quill::ui::testing {

class Headless {
 public:
  explicit Headless(Vec2 viewport = {800, 600}) : viewport_(viewport) {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = {viewport.x, viewport.y};
    // The toolkit's key codes are GLFW's; ImGui's own text editing looks
    // its keys up through KeyMap.
    const std::pair<ImGuiKey_, Key> map[] = {
        {ImGuiKey_Tab, Key::Tab},
        {ImGuiKey_LeftArrow, Key::Left},
        {ImGuiKey_RightArrow, Key::Right},
        {ImGuiKey_UpArrow, Key::Up},
        {ImGuiKey_DownArrow, Key::Down},
        {ImGuiKey_Home, Key::Home},
        {ImGuiKey_End, Key::End},
        {ImGuiKey_Delete, Key::Delete},
        {ImGuiKey_Backspace, Key::Backspace},
        {ImGuiKey_Enter, Key::Enter},
        {ImGuiKey_Escape, Key::Escape},
        {ImGuiKey_Space, Key::Space},
        {ImGuiKey_A, Key::A},
        {ImGuiKey_C, Key::C},
        {ImGuiKey_V, Key::V},
        {ImGuiKey_X, Key::X},
        {ImGuiKey_Z, Key::Z},
    };
    for (auto [k, v] : map) io.KeyMap[k] = static_cast<int>(v);
    fonts_ = std::make_unique<FontManager>(io.Fonts);
    fonts_->useBuiltinFont();
    ui_ = std::make_unique<Ui>(fonts_.get());
    palette = theme::tokensFor(false, theme::Light);
  }
  ~Headless() {
    ui_.reset();
    fonts_.reset();
    ImGui::DestroyContext(ctx_);
  }

  Ui& ui() { return *ui_; }
  FontManager& fonts() { return *fonts_; }
  double time() const { return time_; }

  FrameResult frame(const std::function<void(Ui&)>& build, double dt = 1.0 / 60) {
    ImGuiIO& io = ImGui::GetIO();
    if (fonts_->prepareFrame() || !uploaded_) {
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
      io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
      uploaded_ = true;
    }
    io.DeltaTime = static_cast<float>(dt);
    ImGui::NewFrame();
    FrameInput in;
    in.Time = time_;
    in.Viewport = viewport_;
    in.Scale = 1;
    in.ReducedMotion = reducedMotion;
    in.Palette = palette;
    ui_->beginFrame(in);
    build(*ui_);
    FrameResult r = ui_->endFrame();
    ImGui::Render();
    time_ += dt;
    return r;
  }

  // Lets time pass without a frame, as a window asleep between events.
  void wait(double seconds) { time_ += seconds; }

  void moveMouse(Vec2 p) { ImGui::GetIO().MousePos = {p.x, p.y}; }
  void mouseButton(bool down) { ImGui::GetIO().MouseDown[0] = down; }
  void key(Key k, bool down) { ImGui::GetIO().KeysDown[static_cast<int>(k)] = down; }
  void ctrl(bool down) { ImGui::GetIO().KeyCtrl = down; }

  // Finds an element of the last frame by accessible name or text.
  std::optional<Ui::ElementInfo> find(std::string_view labelOrText) const {
    return test::findElement(ui_->inspect(), labelOrText);
  }

  // Presses and releases the mouse over the element named `labelOrText`,
  // one frame each, building with `build`.
  void click(std::string_view labelOrText, const std::function<void(Ui&)>& build) {
    auto e = find(labelOrText);
    if (!e) return;
    moveMouse(e->rect.center());
    frame(build);
    mouseButton(true);
    frame(build);
    mouseButton(false);
    frame(build);
  }

  bool reducedMotion = false;
  theme::designTokens palette;

 private:
  ImGuiContext* ctx_;
  Vec2 viewport_;
  std::unique_ptr<FontManager> fonts_;
  std::unique_ptr<Ui> ui_;
  double time_ = 100.0;
  bool uploaded_ = false;
};

}  // namespace quill::ui::testing
