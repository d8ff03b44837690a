// Builds frames of the root View over an App with a fake backend, a real
// task manager and a dispatcher the test drains by hand, in a Dear ImGui
// context without a renderer (tests/ui/headless.h), with synthetic mouse and
// keyboard input.
#pragma once

#include <imgui.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app.h"
#include "app/pages/actions/actions_view.h"
#include "app/pages/activity/activity_view.h"
#include "app/pages/configuration/config_view.h"
#include "app/pages/details/details_view.h"
#include "app/pages/distros/distros_view.h"
#include "app/pages/install/install_view.h"
#include "app/pages/mirror/mirror_view.h"
#include "app/pages/settings/settings_view.h"
#include "app/window/parts.h"
#include "app/window/root_view.h"
#include "app_fakes.h"
#include "headless.h"
#include "support/ui_elements.h"
#include "tasks/manager.h"

namespace quill::app::test {

// Five distributions: two running (archlinux the default), two stopped, one
// in transition; kali and Alpine are WSL 1.
inline std::vector<wsl::Distro> sampleDistros() {
  auto make = [](std::string name, wsl::State s, int version, bool def = false) {
    wsl::Distro d = distro(name, s, "{" + name + "-guid}", "C:\\WSL\\" + name);
    d.Version = version;
    d.Default = def;
    return d;
  };
  return {make("archlinux", wsl::State::Running, 2, true), make("Ubuntu", wsl::State::Running, 2),
          make("Debian", wsl::State::Stopped, 2), make("Alpine", wsl::State::Transition, 1),
          make("kali", wsl::State::Stopped, 1)};
}

class ViewHarness {
 public:
  explicit ViewHarness(ui::Vec2 viewport = {1220, 800},
                       std::vector<wsl::Distro> distros = sampleDistros())
      : h(viewport) {
    backend = std::make_shared<FakeBackend>();
    backend->list = distros;
    tasks = std::make_shared<tasks::Manager>();
    app = New(backend, nullptr, nullptr, tasks);
    app->Dispatch = dispatch.hook();
    app->Settings.Language = "en";
    app->applySettingsFields();
    app->Distros = std::move(distros);
  }
  ~ViewHarness() {
    // Workers must be gone before the dispatcher and the backend.
    app.reset();
  }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) h.frame(build);
  }

  std::vector<ui::Ui::ElementInfo> elements() { return h.ui().inspect(); }

  // The first element of the last frame named or showing `text`; with
  // `layer` set, only in that layer (0 the page, above it modals and
  // popovers).
  std::optional<ui::Ui::ElementInfo> find(std::string_view text, std::optional<int> layer = {}) {
    return quill::test::findElement(h.ui().inspect(), text, layer);
  }
  bool shows(std::string_view text) { return find(text).has_value(); }
  // Topmost layer first: what a click on `text` would reach.
  std::optional<ui::Ui::ElementInfo> findTop(std::string_view text) {
    return quill::test::findTopElement(h.ui().inspect(), text);
  }

  // Presses and releases the mouse over the element; false when it is not
  // on screen.
  bool click(std::string_view text) {
    auto e = findTop(text);
    if (!e) return false;
    clickAt(e->rect);
    return true;
  }
  void clickAt(const ui::Rect& r) {
    h.moveMouse(r.center());
    frame();
    h.mouseButton(true);
    frame();
    h.mouseButton(false);
    frame();
    h.moveMouse({-1e9f, -1e9f});
    frame();
  }

  void press(ui::Key key, bool ctrl = false) {
    h.ctrl(ctrl);
    h.key(key, true);
    frame();
    h.key(key, false);
    h.ctrl(false);
    frame();
  }

  void type(std::string_view text) {
    ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
    frame(2);
  }

  // Runs the results that asynchronous calls dispatched, waiting for the
  // first one.
  void drain() {
    ASSERT_TRUE(dispatch.waitQueued()) << "nothing was dispatched";
    dispatch.runAll();
    frame();
  }

  // Runs dispatched results until `done` holds (each round waits for
  // something to be dispatched), so a result that arrives while another is
  // being applied is never waited for twice.
  template <class Pred>
  void drainUntil(Pred done) {
    while (!done()) {
      ASSERT_TRUE(dispatch.waitQueued()) << "nothing was dispatched";
      dispatch.runAll();
    }
    frame();
  }

  ManualDispatcher dispatch;  // outlives app: workers dispatch into it
  std::shared_ptr<FakeBackend> backend;
  std::shared_ptr<tasks::Manager> tasks;
  std::unique_ptr<App> app;
  ui::testing::Headless h;
  std::function<void(ui::Ui&)> build = [this](ui::Ui& ui) { View(*app, ui); };
};

}  // namespace quill::app::test
