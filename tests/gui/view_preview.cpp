// view-preview: the root view over the demo backend in a real window, for
// looking at and for screenshots under Xvfb. Not installed, not a test.
//
//   view-preview [--theme ID] [--lang zh|en] [--size WxH] [--page ID] [--select NAME]
//                [--actions list|editor|error]
//                [--confirm stop|unregister|shutdown] [--detail] [--task]
//                [--tab N] [--sysinfo] [--exit-after SECONDS]
//                [--install-tab 0|1] [--backup-tab N] [--mirror-status]
#include <imgui.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "actions/service.h"
#include "app/core/app.h"
#include "app/core/demo.h"
#include "app/core/snapshot.h"
#include "app/window/root_view.h"
#include "core/files.h"
#include "core/log.h"
#include "i18n/i18n.h"
#include "platform/window.h"
#include "tasks/manager.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/fonts.h"
#include "ui/ui.h"

// Flags are parsed into locals, then the page and confirm names are checked before any window
// exists. A demo App is configured next. The window, fonts and UI are built inside the run
// callback, one snapshot is applied there, and the rest of the scene is posted to the event loop.
// Once run returns, teardown goes in a fixed order.
int main(int argc, char** argv) {
  using namespace quill;
  // An empty select, confirm or query leaves that part of the App as New built it; page starts on
  // the distributions list.
  std::string themeArg = "dark", lang = "zh", page = "distros", select, confirm, query;
  bool settingsOpen = false;
  // sscanf fills only what it parses: "900x700" sets both, while "900" alone sets width to 900 and
  // keeps height at 800.
  int width = 1220, height = 800;
  bool detail = false, task = false;
  int detailTab = 0;  // workspace tab: 0 overview, 1 configuration, 2 management
  bool sysinfo = false;
  double exitAfter = 0;
  // An installTab of -1 leaves the install page's own tab alone; only values of 0 or more are
  // written, and only 0 also fetches the online catalogue.
  int installTab = -1, backupTab = 0;
  bool mirrorStatus = false;
  std::string actionsArg;  // "list", "editor" or "error": a sample action library
  int settingsTab = 0;
  bool readConf = false;  // reads the selected distribution's wsl.conf
  std::string wslconfig;  // a .wslconfig to load for the settings window
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // next advances i past the value it returns; with no argument left it returns an empty string,
    // which atoi turns into 0 and the name lookups below reject.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--theme")
      themeArg = next();
    else if (a == "--lang")
      lang = next();
    else if (a == "--page")
      page = next();
    else if (a == "--select")
      select = next();
    else if (a == "--query")
      query = next();
    else if (a == "--settings")
      settingsOpen = true;
    else if (a == "--confirm")
      confirm = next();
    else if (a == "--detail")
      detail = true;
    else if (a == "--task")
      task = true;
    else if (a == "--tab")
      detailTab = std::atoi(next().c_str());
    else if (a == "--sysinfo")
      sysinfo = true;
    else if (a == "--size")
      std::sscanf(next().c_str(), "%dx%d", &width, &height);
    else if (a == "--exit-after")
      exitAfter = std::atof(next().c_str());
    else if (a == "--install-tab")
      installTab = std::atoi(next().c_str());
    else if (a == "--backup-tab")
      backupTab = std::atoi(next().c_str());
    else if (a == "--mirror-status")
      mirrorStatus = true;
    else if (a == "--actions")
      actionsArg = next();
    else if (a == "--settings-tab")
      settingsTab = std::atoi(next().c_str());
    else if (a == "--read-conf")
      readConf = true;
    else if (a == "--wslconfig")
      wslconfig = next();
    else {
      // Any unknown flag prints usage and ends with status 2, the same status as a bad page or
      // operation name, while platform failures below return 1.
      std::fprintf(stderr,
                   "usage: view-preview [--theme ID] [--lang zh|en] [--size WxH] [--page ID] "
                   "[--select NAME] [--query TEXT] [--settings] [--confirm KIND] [--detail] "
                   "[--task] [--exit-after S] "
                   "[--actions list|editor|error] "
                   "[--settings-tab N] [--read-conf] [--wslconfig PATH] "
                   "[--install-tab 0|1] [--backup-tab N] [--mirror-status]\n");
      return 2;
    }
  }

  // Page and operation names are checked up front so a wrong value stops before a window opens.
  const std::optional<app::Page> startPage = app::pageNamed(page);
  if (!startPage) {
    std::fprintf(stderr, "view-preview: unknown page %s\n", page.c_str());
    return 2;
  }
  std::optional<app::LifecycleOp> confirmOp;
  // The assignment inside the condition stores the parsed operation; the check runs only when
  // --confirm was given.
  if (!confirm.empty() && !(confirmOp = app::lifecycleOpNamed(confirm))) {
    std::fprintf(stderr, "view-preview: unknown operation %s\n", confirm.c_str());
    return 2;
  }

  auto created = platform::Application::create("Quill WSL preview");
  if (!created) {
    core::logLine("窗口不可用: " + created.error().message());
    return 1;
  }
  platform::Application& application = **created;
  auto tm = std::make_shared<tasks::Manager>();
  // tm is kept outside the App as well, so the preview can submit tasks to the same manager and
  // release it after the App.
  std::unique_ptr<app::App> a = app::New(app::NewDemo(), nullptr, nullptr, tm);
  a->Demo = true;
  a->Settings.Language = lang;
  a->Settings.Theme = themeArg;
  // Language and Theme are written into Settings first, and applySettingsFields makes them take
  // effect.
  a->applySettingsFields();
  a->Nav.Page = *startPage;
  a->DetailsPage.Open = detail;
  // The numeric --tab and --settings-tab values are cast to the enums without a range check.
  a->DetailsPage.Tab = static_cast<app::DetailTab>(detailTab);
  a->DetailsPage.SystemInfoOpen = sysinfo;
  a->DistrosPage.Query = query;
  a->SettingsPage.Open = settingsOpen;
  a->SettingsPage.Tab = static_cast<app::SettingsTab>(settingsTab);
  // LoadWSLConfig runs only for an explicit path; without one, ConfigPage keeps its own path.
  if (!wslconfig.empty()) {
    a->ConfigPage.Global.Path = wslconfig;
    a->LoadWSLConfig();
  }
  // application is captured by reference; it lives until main returns, and a is reset before that.
  a->SystemDark = [&] { return application.systemAppearance() != platform::Appearance::Light; };
  std::filesystem::path actionsDir;
  if (!actionsArg.empty()) {
    // If the temporary directory cannot be made, actionsDir stays empty and the cleanup after run
    // skips it.
    actionsDir = core::makeTempDir("quill-preview-actions-").value_or(std::filesystem::path());
    a->Actions = actions::NewService(actionsDir / "actions.json");
    // The three sample actions cover the pattern, all and specific scopes, so the library list
    // shows each kind.
    actions::Action upgrade{.ID = "apt-upgrade",
                            .Name = "系统升级 / Upgrade packages",
                            .Command = "sudo apt update && sudo apt full-upgrade -y",
                            .Scope = "pattern",
                            .Pattern = "(?i)ubuntu|debian",
                            .RunInTerminal = true,
                            .Confirm = true,
                            .RequiresSudo = true};
    actions::Action disk{
        .ID = "disk", .Name = "Disk usage", .Command = "df -h / $HOME", .Scope = "all"};
    actions::Action logs{.ID = "journal",
                         .Name = "Recent errors of ${DISTRO_NAME}",
                         .Command = "journalctl -p err -n 50 --no-pager",
                         .Scope = "specific",
                         .Distros = {"Ubuntu", "Debian"}};
    (void)a->Actions->Save({upgrade, disk, logs});
    // Both "editor" and "error" open the editor on the upgrade action; "list" shows only the
    // library.
    if (actionsArg != "list") a->OpenEditAction(upgrade);
    // For "error", the draft's scope becomes "Specific" and AddAction submits it, so the editor
    // shows what AddAction reports for that draft.
    if (actionsArg == "error") {
      a->ActionsPage.Draft.Scope = "Specific";
      a->AddAction();
    }
  }

  // These live outside run so that the frame lambdas can capture them by reference and the
  // teardown after run can release them in order.
  platform::Window* window = nullptr;
  std::unique_ptr<ui::FontManager> fonts;
  std::unique_ptr<ui::Ui> ui;
  std::jthread timer;

  // The callback runs once the event loop has started; window creation and everything that needs
  // the ImGui context happen inside it.
  auto status = application.run([&] {
    platform::WindowOptions o;
    o.Title = "Quill WSL";
    o.Width = width;
    o.Height = height;
    o.MinWidth = 600;
    auto w = application.createWindow(o);
    if (!w) {
      core::logLine("窗口不可用: " + w.error().message());
      application.requestQuit();
      return;
    }
    window = *w;
    // Dispatch hands work to the application's event loop, and Invalidate asks the window for a
    // redraw; both are set only after the window exists.
    a->Dispatch = [&application](std::function<void()> fn) { application.post(std::move(fn)); };
    a->Invalidate = [&window] {
      if (window) window->requestRedraw();
    };
    fonts = std::make_unique<ui::FontManager>(ImGui::GetIO().Fonts);
    // The text of every catalogue entry in both languages is registered with the font manager
    // before load.
    for (const i18n::Entry& e : i18n::Entries()) {
      fonts->registerText(e.Zh);
      fonts->registerText(e.En);
    }
    ui::FontManager::Options fo;
    fo.presets = app::viewFontPresets();
    // A failed font load is logged and the built-in font is used, so the preview still opens.
    if (auto st = fonts->load(fo); !st) {
      core::logLine("字体不可用，改用内置字体: " + st.error().message());
      fonts->useBuiltinFont();
    }
    ui = std::make_unique<ui::Ui>(fonts.get());
    window->onBeforeFrame = [&] { return fonts->prepareFrame(); };
    window->onFrame = [&](const platform::FrameInfo& fi) {
      ui::FrameInput in;
      in.Time = fi.Time;
      in.Viewport = {fi.Width, fi.Height};
      in.Scale = fi.Scale;
      in.ReducedMotion = true;  // screenshots show the settled state
      in.Palette = theme::tokensFor(true, theme::Dark);
      app::WindowChrome chrome;
      // Window buttons are drawn by the view only when the platform window has no system frame of
      // its own.
      chrome.DrawWindowButtons = !window->hasSystemFrame();
      chrome.Maximized = window->isMaximized();
      chrome.Minimize = [&] { window->minimize(); };
      chrome.ToggleMaximize = [&] { window->toggleMaximize(); };
      chrome.Close = [&] { window->requestClose(); };
      ui->beginFrame(in);
      app::View(*a, *ui, chrome);
      ui::FrameResult r = ui->endFrame();
      std::vector<platform::WindowRect> drag;
      // Drag areas are recomputed every frame from the UI's result and converted to platform
      // rectangles for the window.
      for (const ui::Rect& d : r.DragAreas) drag.push_back({d.x, d.y, d.w, d.h});
      window->setDragAreas(std::move(drag));
      // The outcome tells the platform whether to draw again, when to wake and whether any glyphs
      // were missing.
      return platform::FrameOutcome{r.NeedsFrame, r.WakeAfter, r.GlyphsMissing};
    };

    // One snapshot, as the poller would bring it.
    {
      auto backend = a->Backend;
      // One synchronous fetch on a background context; if it fails, the App keeps the state it
      // started with.
      auto [snapshot, st] = app::FetchSnapshot(Context::background(), *backend);
      if (st) a->ApplySnapshot(snapshot);
    }
    // Posted so it runs on the loop after this callback returns, with the window and snapshot in
    // place; it ends by asking for a redraw.
    application.post([&] {
      if (!select.empty()) a->Select(select);
      // Install and backup pages: a fetched catalogue, a tab, a mirror run
      // drawn from made-up results (nothing touches the network).
      if (installTab >= 0) a->InstallPage.Tab = static_cast<app::InstallTab>(installTab);
      if (installTab == 0) a->RefreshOnline();
      a->BackupPage.Tab = static_cast<app::BackupTab>(backupTab);
      if (mirrorStatus) {
        // Indexing src[0] to src[2] needs at least three configured mirror sources.
        const auto& src = a->MirrorPage.Config.Sources;
        a->MirrorPage.ConfigOpen = true;
        a->MirrorPage.Status->change([&](app::MirrorRunStatus& ms) {
          ms.Phase = app::MirrorPhase::Downloading;
          ms.TaskID = "task-1";
          ms.Results = {
              {.Source = src[0],
               .Latency = std::chrono::milliseconds(212),
               .BytesPerSecond = 2.4e6},
              {.Source = src[1], .Latency = std::chrono::milliseconds(38), .BytesPerSecond = 9.1e6},
              {.Source = src[2], .Error = "context deadline exceeded"}};
          ms.Failures = {"TUNA: sha256 mismatch"};
          ms.Source = src[1].Name;
          // BytesDone is half of BytesTotal: 175 MiB of 350 MiB (183500800 and 367001600 bytes).
          ms.BytesDone = 183500800;
          ms.BytesTotal = 367001600;
        });
      }
      if (readConf) a->ReadConf();
      if (confirmOp) {
        auto d = a->SelectedDistro();
        // With nothing selected the first listed distribution is used, and with an empty list an
        // empty Distro is used.
        if (!d && !a->Distros.empty()) d = a->Distros.front();
        a->AskLifecycle(*confirmOp, d.value_or(wsl::Distro{}));
        // Confirm is checked before use so the typed name is only set when a dialog is open.
        if (confirmOp == app::LifecycleOp::Unregister && a->Confirm) {
          a->Confirm->Input = "ArchLinux";
          a->ConfirmRun();  // shows the mismatch line
        }
      }
      // The first task blocks in ctx.wait until it is canceled, so it stays active; the second
      // fails at once with an error message.
      if (task) {
        (void)tm->Submit(Context::background(), "preview", "mirror-install",
                         "从镜像源安装 Ubuntu-24.04",
                         [](const Context& ctx, const tasks::StageFunc& stage) -> Status {
                           stage("下载镜像");
                           ctx.wait();
                           return fail(Error::canceled());
                         });
        (void)tm->Submit(Context::background(), "preview-2", "export", "导出 Debian",
                         [](const Context&, const tasks::StageFunc&) -> Status {
                           return fail("写入归档失败: 磁盘空间不足");
                         });
      }
      if (window) window->requestRedraw();
    });
    if (exitAfter > 0) {
      // The predicate is always false, so wait_for returns only on the timeout or on a stop
      // request, and requestQuit is called only on the timeout.
      timer = std::jthread([&application, exitAfter](std::stop_token stop) {
        std::mutex mu;
        std::condition_variable_any cv;
        std::unique_lock lock(mu);
        cv.wait_for(lock, stop, std::chrono::duration<double>(exitAfter), [] { return false; });
        if (!stop.stop_requested()) application.requestQuit();
      });
    }
  });
  // Resetting the jthread requests stop and joins first. Then the App goes before its actions
  // directory is removed and before the task manager, and the Ui goes before the fonts it was
  // built on.
  timer = {};
  a.reset();
  if (!actionsDir.empty()) std::filesystem::remove_all(actionsDir);
  tm.reset();
  ui.reset();
  fonts.reset();
  // A loop failure is reported only after teardown and ends with status 1.
  if (!status) {
    core::logLine("事件循环失败: " + status.error().message());
    return 1;
  }
  return 0;
}
