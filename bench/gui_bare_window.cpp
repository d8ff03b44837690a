// The yardstick for the window benchmarks: a bare GLFW + OpenGL 3 + Dear
// ImGui window of the main window's size that bakes the same glyph set as
// Quill WSL (every character of the message catalogue plus Latin, for each
// size and weight the views bake, with the same FreeType builder) and draws
// one line of Chinese text. Like the program it draws only when an event
// arrives and otherwise sleeps in glfwWaitEvents.
//
// It writes the program's start-up log line (QUILL_WSL_STARTUP_LOG) once its
// window exists and its fonts are baked, so gui_bench.sh reads both the same
// way. It runs until its window is closed or it receives SIGTERM.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/window/root_view.h"
#include "core/files.h"
#include "entry/second_stage.h"
#include "i18n/i18n.h"

namespace {

std::atomic<bool> gStop{false};

void onTerm(int) {
  gStop.store(true);
  glfwPostEmptyEvent();
}

}  // namespace

int main() {
  const auto start = std::chrono::system_clock::now();
  std::signal(SIGTERM, onTerm);
  if (!glfwInit()) {
    std::fprintf(stderr, "gui_bare_window: no display\n");
    return 1;
  }
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
  GLFWwindow* w = glfwCreateWindow(1220, 800, "Bare ImGui", nullptr, nullptr);
  if (!w) return 1;
  glfwMakeContextCurrent(w);
  glfwSwapInterval(1);
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  ImGui_ImplOpenGL3_Init("#version 130");

  // The same glyphs as the program: Latin and punctuation everywhere, the
  // catalogue's characters in the sans-serif fonts.
  ImFontGlyphRangesBuilder latin;
  const ImWchar latinRanges[] = {0x20,   0x7E,   0xA0,   0xFF,   0x2010, 0x2027, 0x2030,
                                 0x203A, 0x2190, 0x2193, 0xD7,   0xD7,   0x2212, 0x2212,
                                 0x2713, 0x2713, 0xFFFD, 0xFFFD, 0};
  latin.AddRanges(latinRanges);
  ImFontGlyphRangesBuilder sans;
  sans.AddRanges(latinRanges);
  for (const quill::i18n::Entry& e : quill::i18n::Entries()) {
    sans.AddText(e.Zh.data(), e.Zh.data() + e.Zh.size());
    sans.AddText(e.En.data(), e.En.data() + e.En.size());
  }
  ImVector<ImWchar> latinSet, sansSet;
  latin.BuildRanges(&latinSet);
  sans.BuildRanges(&sansSet);

  // Each font file read once and shared by every size.
  std::string regular =
      quill::core::readFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc").value_or("");
  std::string bold =
      quill::core::readFile("/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc").value_or("");
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  io.Fonts->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  for (const quill::ui::FontSpec& f : quill::app::viewFontPresets()) {
    const bool mono = f.family == quill::ui::FontFamily::Mono;
    std::string& file = f.weight >= 600 ? bold : regular;
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.FontNo = mono ? 7 : 2;
    cfg.PixelSnapH = true;
    io.Fonts->AddFontFromMemoryTTF(file.data(), static_cast<int>(file.size()), f.size, &cfg,
                                   mono ? latinSet.Data : sansSet.Data);
  }
  io.Fonts->Build();

  const char* log = std::getenv("QUILL_WSL_STARTUP_LOG");
  quill::entry::writeStartupLog(
      log ? log : "", quill::entry::startupLogLine(start, std::chrono::system_clock::now()));

  int framesDue = 2;
  while (!glfwWindowShouldClose(w) && !gStop.load()) {
    if (framesDue == 0) {
      glfwWaitEvents();
      framesDue = 2;  // ImGui needs two frames to settle after input
      continue;
    }
    --framesDue;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("bare", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("发行版 4 个 · 2 个运行中");
    ImGui::End();
    ImGui::Render();
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(w, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0.05f, 0.05f, 0.06f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(w);
    glfwPollEvents();
  }
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  glfwDestroyWindow(w);
  glfwTerminate();
  return 0;
}
