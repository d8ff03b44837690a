// The time to build one frame of the main window with 1,000 distributions:
// the root View over App, laid out and drawn into Dear ImGui's draw lists,
// without a GPU (no renderer backend; the draw data is produced, not
// submitted). Fonts are the program's own (Noto Sans CJK with the
// catalogue's glyphs) when installed, else ImGui's built-in font.
//
//   ui_frame_bench [--benchmark_filter=...]   (target: under 2 ms per frame)
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/demo.h"
#include "app/window/root_view.h"
#include "i18n/i18n.h"
#include "tasks/manager.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace {

using namespace quill;

class Frames {
 public:
  explicit Frames(ui::Vec2 viewport) : viewport_(viewport) {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {viewport.x, viewport.y};
    fonts_ = std::make_unique<ui::FontManager>(io.Fonts);
    for (const i18n::Entry& e : i18n::Entries()) {
      fonts_->registerText(e.Zh);
      fonts_->registerText(e.En);
    }
    ui::FontManager::Options o;
    o.presets = app::viewFontPresets();
    if (!fonts_->load(std::move(o))) fonts_->useBuiltinFont();
    ui_ = std::make_unique<ui::Ui>(fonts_.get());

    tasks_ = std::make_shared<tasks::Manager>();
    app_ = app::New(app::NewDemo(), nullptr, nullptr, tasks_);
    app_->Settings.Theme = "dark";
    app_->applySettingsFields();
    for (int i = 0; i < 1000; ++i) {
      wsl::Distro d;
      d.Name = "distro-" + std::to_string(i);
      d.ID = "{" + std::to_string(i) + "}";
      d.Path = "C:\\WSL\\" + d.Name;
      d.State = i % 3 == 0   ? wsl::State::Running
                : i % 7 == 0 ? wsl::State::Transition
                             : wsl::State::Stopped;
      d.Version = i % 5 == 0 ? 1 : 2;
      d.Default = i == 0;
      app_->Distros.push_back(std::move(d));
    }
  }
  ~Frames() {
    app_.reset();
    ui_.reset();
    fonts_.reset();
    ImGui::DestroyContext(ctx_);
  }

  app::App& app() { return *app_; }

  void frame() {
    ImGuiIO& io = ImGui::GetIO();
    if (fonts_->prepareFrame() || !uploaded_) {
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
      io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
      uploaded_ = true;
    }
    io.DeltaTime = 1.f / 60;
    ImGui::NewFrame();
    ui::FrameInput in;
    in.Time = time_ += 1.0 / 60;
    in.Viewport = viewport_;
    in.Palette = theme::tokensFor(true, theme::Dark);
    ui_->beginFrame(in);
    app::View(*app_, *ui_);
    benchmark::DoNotOptimize(ui_->endFrame());
    ImGui::Render();
  }

 private:
  ImGuiContext* ctx_;
  ui::Vec2 viewport_;
  std::unique_ptr<ui::FontManager> fonts_;
  std::unique_ptr<ui::Ui> ui_;
  std::shared_ptr<tasks::Manager> tasks_;
  std::unique_ptr<app::App> app_;
  double time_ = 100;
  bool uploaded_ = false;
};

// The distributions page: directory, workspace overview, status bar.
void BM_FrameThousandDistros(benchmark::State& state) {
  Frames f({1220, 800});
  for (int i = 0; i < 30; ++i) f.frame();  // glyphs baked, animations settled
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_FrameThousandDistros)->Unit(benchmark::kMillisecond);

// The same with a search that keeps every row and a confirmation open.
void BM_FrameThousandDistrosSearchAndDialog(benchmark::State& state) {
  Frames f({1220, 800});
  f.app().Query = "distro";
  f.app().AskLifecycle("stop", f.app().Distros[0]);
  for (int i = 0; i < 30; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_FrameThousandDistrosSearchAndDialog)->Unit(benchmark::kMillisecond);

// The narrow window's full-page directory.
void BM_FrameThousandDistrosNarrow(benchmark::State& state) {
  Frames f({900, 800});
  for (int i = 0; i < 30; ++i) f.frame();
  for (auto _ : state) f.frame();
}
BENCHMARK(BM_FrameThousandDistrosNarrow)->Unit(benchmark::kMillisecond);

// What the same ImGui context costs for one line of text: the floor under
// every frame.
void BM_FrameBareImGui(benchmark::State& state) {
  Frames f({1220, 800});
  f.frame();
  for (auto _ : state) {
    ImGui::NewFrame();
    ImGui::Begin("bare");
    ImGui::TextUnformatted("Quill WSL 工作区就绪");
    ImGui::End();
    ImGui::Render();
  }
}
BENCHMARK(BM_FrameBareImGui)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
