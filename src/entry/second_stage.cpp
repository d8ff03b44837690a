#include "entry/second_stage.h"

#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "app/core/app.h"
#include "app/core/snapshot.h"
#include "app/core/workers.h"
#include "app/shell/app_icon.h"
#include "app/shell/quit.h"
#include "app/window/root_view.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/timestamps.h"
#include "i18n/i18n.h"
#include "platform/dialogs.h"
#include "theme/theme.h"
#include "theme/tokens.h"
#include "ui/fonts.h"
#include "ui/ui.h"
#include "wsl/client.h"

namespace quill::entry {

using namespace std::chrono_literals;

platform::WindowOptions mainWindowOptions() {
  platform::WindowOptions o;
  o.Title = std::string(ApplicationName);
  o.Width = 1220;
  o.Height = 800;
  o.MinWidth = 760;
  o.MinHeight = 520;
  o.HiddenTitleBar = true;
  o.TitleBarHeight = 36;
  return o;
}

AppearanceSource themeSource(std::string_view theme) {
  if (theme == theme::ModeSystem) return AppearanceSource::System;
  if (theme == theme::ModeDark) return AppearanceSource::Dark;
  if (theme == theme::ModeLight || theme.empty()) return AppearanceSource::Light;
  for (const theme::Theme& t : theme::Themes) {
    if (t.ID == theme)
      return theme::isDarkAppearance(t) ? AppearanceSource::Dark : AppearanceSource::Light;
  }
  return AppearanceSource::Dark;
}

bool RefreshRequests::post() {
  {
    std::lock_guard lock(mu_);
    if (queued_) return false;
    queued_ = true;
  }
  cv_.notify_one();
  return true;
}

bool RefreshRequests::wait(const Context& ctx) {
  // The token's callback takes the lock before notifying, so a cancellation
  // between the predicate check and the wait cannot be missed.
  Context::Callback wake = ctx.onDone([this] {
    { std::lock_guard lock(mu_); }
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return queued_ || ctx.done(); });
  if (ctx.done()) return false;
  queued_ = false;
  return true;
}

std::shared_ptr<app::Poller> PollerSlot::get() const {
  std::lock_guard lock(mu_);
  return poller_;
}

void PollerSlot::set(std::shared_ptr<app::Poller> p) {
  std::lock_guard lock(mu_);
  poller_ = std::move(p);
}

void serveRefreshRequests(const Context& ctx, RefreshRequests& requests, const PollerSlot& slot) {
  while (requests.wait(ctx)) {
    if (auto p = slot.get()) p->Refresh();
  }
}

namespace {

// Replaces `path` by `text` through a rename, so a reader never sees half a
// file. For the test hook and the timing log: not flushed to the disk, no
// folders created, errors ignored.
void replaceQuietly(const std::string& path, std::string_view text) {
  (void)core::writeFileAtomic(core::pathFromUtf8(path), text,
                              {.createParents = false, .sync = false});
}

}  // namespace

std::string pathFilterLabel(std::string_view lang, std::string_view kind) {
  const platform::PathDialog d = platform::pathDialogFor(kind);
  if (d.Extension == "json") return std::string(i18n::T(lang, "file.filterJson"));
  if (d.Extension == "tar") return std::string(i18n::T(lang, "file.filterTar"));
  return {};
}

std::string startupLogLine(std::chrono::system_clock::time_point start,
                           std::chrono::system_clock::time_point now) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
  char elapsed[48];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", static_cast<double>(micros) / 1000.0);
  return "main_start=" + core::rfc3339Nano(start) + " window_ready=" + core::rfc3339Nano(now) +
         " elapsed_ms=" + elapsed + " endpoint=window_content_created\n";
}

void writeStartupLog(const std::string& path, std::string_view line) {
  if (!path.empty()) replaceQuietly(path, line);
}

std::string frameDumpText(const std::vector<ui::Ui::ElementInfo>& elements) {
  auto clean = [](std::string_view v) {
    std::string out(v);
    for (char& c : out)
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
  };
  std::string out;
  for (const ui::Ui::ElementInfo& e : elements) {
    if (e.text.empty() && e.label.empty()) continue;
    char head[96];
    std::snprintf(head, sizeof head, "%d\t%.0f\t%.0f\t%.0f\t%.0f\t%c\t%c\t", e.layer, e.rect.x,
                  e.rect.y, e.rect.w, e.rect.h, e.interactive ? 'i' : '-', e.selected ? 's' : '-');
    out += head;
    out += clean(e.label);
    out += '\t';
    out += clean(e.text);
    out += e.focused ? "\tf\t" : "\t-\t";
    out += clean(e.value);
    // Then what the checks of scripts/gallery need: the clip, the text's
    // drawn extent and its characters without a glyph.
    char tail[160];
    std::snprintf(tail, sizeof tail, "\t%.0f %.0f %.0f %.0f\t%.1f %.1f %.1f %.1f\t%d", e.clip.x,
                  e.clip.y, e.clip.w, e.clip.h, e.textExtent.x, e.textExtent.y, e.textExtent.w,
                  e.textExtent.h, e.missingGlyphs);
    out += tail;
    out += '\n';
  }
  return out;
}

namespace {

// The snapshot cells shared by the poller's fetch and apply functions; both
// run on the poller's worker, one after the other.
struct PendingSnapshot {
  app::Snapshot snapshot;
  std::optional<Error> err;
};

}  // namespace

// What the hooks reach from any thread.
struct Shell::Shared {
  app::ShellFlags flags;
  // Admits calls into the platform application while it exists.
  app::CallGate gate;
  std::atomic<platform::Application*> application{nullptr};
  std::atomic<platform::Window*> window{nullptr};
  std::atomic<AppearanceSource> appearance{AppearanceSource::Dark};
  app::WorkerSet dialogs;
  // The window stage's show-and-focus routine; UI thread only.
  std::function<void()> showWindow;

  void post(std::function<void()> fn) {
    gate.run([&] {
      if (platform::Application* a = application.load()) a->post(std::move(fn));
    });
  }
  void redraw() {
    gate.run([&] {
      if (platform::Window* w = window.load()) w->requestRedraw();
    });
  }
  bool systemDark() {
    bool dark = false;
    gate.run([&] {
      if (platform::Application* a = application.load())
        dark = a->systemAppearance() == platform::Appearance::Dark;
    });
    return dark;
  }
};

// UI-thread state of the window stage.
struct Shell::Stage {
  Stage(StageInputs inputs, std::shared_ptr<Shared> shared, platform::Application& application)
      : in(std::move(inputs)), a(*in.App), sh(std::move(shared)), app(application) {}

  StageInputs in;
  app::App& a;
  std::shared_ptr<Shared> sh;
  platform::Application& app;
  platform::Window* window = nullptr;
  std::unique_ptr<platform::Tray> tray;
  app::TrayLanguage trayLanguage;
  std::unique_ptr<ui::FontManager> fonts;
  std::unique_ptr<ui::Ui> ui;
  std::jthread refreshWorker;
  std::optional<Error> fatal;
  // The before-quit handler has just raised the quit confirmation for the
  // quit that the platform is about to report cancelled.
  bool askedByBeforeQuit = false;
  std::string lastDump;  // what the UI dump file holds
  std::uint64_t framesBuilt = 0;
  std::uint64_t pollsApplied = 0;

  app::Poller::Duration pollEvery() const { return std::chrono::seconds(a.Settings.PollSeconds); }
  void configurePoller(bool foreground) {
    if (auto p = in.Poller->get()) {
      p->Configure(pollEvery(), foreground ? app::PollPace::Foreground : app::PollPace::Background);
    }
  }
  void cancelAppContext() {
    if (a.Context) a.Context->cancel();
  }
  void stopPoller() {
    if (auto p = in.Poller->get()) p->Stop();
  }

  // The window stage, on the UI thread once the toolkit is ready: start runs
  // the steps that follow it in their order (openWindow sets up the fonts).
  void start();
  bool openWindow();
  void setUpFonts();
  void setWindowIcon();
  void installWindowHooks();
  void createTray();
  void handleWindowClose();
  void handleQuit();
  void handleWindowGone();
  void buildPoller();
  void pollWhileInForeground();
  void installChoosePath();
  void applySettingsAtRunTime();
  void startFetching();

  void showWindow();
  platform::FrameOutcome frame(const platform::FrameInfo& fi);
  ui::FrameInput frameInput(const platform::FrameInfo& fi) const;
  app::WindowChrome windowChrome() const;
  void dumpFrame();
  void writeFrameCount();
};

void Shell::Stage::setUpFonts() {
  fonts = std::make_unique<ui::FontManager>(ImGui::GetIO().Fonts);
  bool loaded = false;
  if (!in.BuiltinFont) {
    for (const i18n::Entry& e : i18n::Entries()) {
      fonts->registerText(e.Zh);
      fonts->registerText(e.En);
    }
    ui::FontManager::Options o;
    o.presets = app::viewFontPresets();
    if (Status st = fonts->load(std::move(o)); st) {
      loaded = true;
    } else {
      core::logLine("字体不可用，改用内置字体: " + st.error().message());
    }
  }
  if (!loaded) fonts->useBuiltinFont();
  ui = std::make_unique<ui::Ui>(fonts.get());
}

void Shell::Stage::showWindow() {
  auto s = sh;
  sh->post([s] {
    platform::Window* w = s->window.load();
    if (!w || !s->flags.alive.load()) return;
    if (w->isMinimized()) w->restore();
    w->show();
    w->focus();
  });
  if (auto p = in.Poller->get()) p->Configure(pollEvery(), app::PollPace::Foreground);
}

// The frame's input: the clock and size from the platform, the palette of the
// chosen theme in the current light or dark appearance.
ui::FrameInput Shell::Stage::frameInput(const platform::FrameInfo& fi) const {
  const bool systemDark = app.systemAppearance() == platform::Appearance::Dark;
  const AppearanceSource source = sh->appearance.load();
  const bool dark =
      source == AppearanceSource::Dark || (source == AppearanceSource::System && systemDark);
  const theme::Theme chosen = theme::Resolve(theme::normalizeThemeValue(a.Settings.Theme), dark);

  ui::FrameInput input;
  input.Time = fi.Time;
  input.Viewport = {fi.Width, fi.Height};
  input.Scale = fi.Scale;
  input.ReducedMotion = app.systemReducedMotion();
  input.Palette = theme::tokensFor(theme::isDarkAppearance(chosen), chosen);
  return input;
}

// What the views need to draw their own title bar.
app::WindowChrome Shell::Stage::windowChrome() const {
  app::WindowChrome chrome;
  chrome.TitleBarHeight = static_cast<float>(window->titleBarHeight());
  chrome.CaptionButtonsWidth = window->captionButtonsWidth();
  chrome.DrawWindowButtons = !window->hasSystemFrame();
  chrome.Maximized = window->isMaximized();
  platform::Window* w = window;
  chrome.Minimize = [w] { w->minimize(); };
  chrome.ToggleMaximize = [w] { w->toggleMaximize(); };
  chrome.Close = [w] { w->requestClose(); };
  return chrome;
}

// The UI dump test hook: rewritten only when what the frame showed changed.
void Shell::Stage::dumpFrame() {
  if (in.UiDumpPath.empty()) return;
  std::string dump = frameDumpText(ui->inspect());
  if (dump == lastDump) return;
  replaceQuietly(in.UiDumpPath, dump);
  lastDump = std::move(dump);
}

void Shell::Stage::writeFrameCount() {
  if (in.FrameCountPath.empty()) return;
  replaceQuietly(in.FrameCountPath, "frames " + std::to_string(framesBuilt) + "\npolls " +
                                        std::to_string(pollsApplied) + "\n");
}

platform::FrameOutcome Shell::Stage::frame(const platform::FrameInfo& fi) {
  const ui::FrameInput input = frameInput(fi);
  const app::WindowChrome chrome = windowChrome();
  ui->beginFrame(input);
  app::View(a, *ui, chrome);
  ui::FrameResult r = ui->endFrame();
  trayLanguage.follow(a, tray.get());

  std::vector<platform::WindowRect> drag;
  drag.reserve(r.DragAreas.size());
  for (const ui::Rect& d : r.DragAreas) drag.push_back({d.x, d.y, d.w, d.h});
  window->setDragAreas(std::move(drag));
  // A frame short of glyphs is dropped and built again once they are baked:
  // the dump tells only what is shown.
  if (!r.GlyphsMissing) dumpFrame();
  ++framesBuilt;
  writeFrameCount();
  return platform::FrameOutcome{r.NeedsFrame, r.WakeAfter, r.GlyphsMissing};
}

void Shell::Stage::buildPoller() {
  auto pending = std::make_shared<PendingSnapshot>();
  auto fetch = [backend = in.Backend, pending](const Context& ctx) {
    Context limited = ctx.withTimeout(FetchTimeLimit);
    auto [snapshot, status] = app::FetchSnapshot(limited, *backend);
    limited.cancel();  // releases the time limit
    pending->snapshot = std::move(snapshot);
    pending->err = status ? std::nullopt : std::optional<Error>(status.error());
    return wsl::ResourceBatch{pending->snapshot.Resources, pending->snapshot.Note};
  };
  // The slot holds the poller, which holds this function: a weak reference
  // keeps them from holding each other.
  // Posted work runs inside the loop, which ends before the stage goes.
  auto apply = [s = sh, pending, weakSlot = std::weak_ptr<PollerSlot>(in.Poller),
                stage = this](const wsl::ResourceBatch&) {
    if (!s->flags.alive.load()) return;
    s->post([s, weakSlot, stage, snapshot = pending->snapshot, err = pending->err] {
      if (!s->flags.alive.load()) return;
      auto slot = weakSlot.lock();
      auto p = slot ? slot->get() : nullptr;
      if (!p || !p->Active()) return;
      app::App& a = stage->a;
      ++stage->pollsApplied;
      stage->writeFrameCount();
      bool changed = false;
      if (err) {
        if (a.Loading) {
          a.Loading = false;
          changed = true;
        }
        if (err->message() != a.ListErr) {
          a.ListErr = err->message();
          changed = true;
        }
      } else {
        changed = a.ApplySnapshot(snapshot);
      }
      if (changed) s->redraw();
    });
  };
  in.Poller->set(app::NewPoller(pollEvery(), std::move(fetch), std::move(apply)));
}

void Shell::Stage::installChoosePath() {
  PathDialog dialog = in.ShowDialog;
  if (!dialog) {
    // Owned by the main window, whose handle lasts as long as it does.
    platform::PathDialogOptions options{.ParentWindow = window->nativeId()};
    dialog = [options](const Context& ctx, std::string_view kind, std::string_view filterLabel) {
      platform::PathDialogOptions o = options;
      o.FilterLabel = filterLabel;
      return platform::choosePath(ctx, kind, o);
    };
  }
  a.ChoosePath = [s = sh, app = &a, dialog, ctx = a.taskContext()](
                     std::string kind, std::function<void(std::string, Status)> result) {
    // The language is the UI thread's to read: the label is made here.
    std::string filter = pathFilterLabel(app->Lang, kind);
    s->dialogs.spawn([s, dialog, ctx, kind = std::move(kind), filter = std::move(filter),
                      result = std::move(result)] {
      Result<std::string> chosen = dialog(ctx, kind, filter);
      std::string path = chosen ? std::move(*chosen) : std::string();
      Status err = chosen ? ok() : Status(fail(chosen.error()));
      if (!s->flags.alive.load()) return;
      s->post([s, result, path = std::move(path), err = std::move(err)] {
        if (s->flags.alive.load() && result) result(path, err);
        s->redraw();
      });
    });
  };
}

void Shell::Stage::start() {
  if (!openWindow()) return;
  setWindowIcon();
  installWindowHooks();
  createTray();
  handleWindowClose();
  handleQuit();
  handleWindowGone();
  buildPoller();
  pollWhileInForeground();
  installChoosePath();
  applySettingsAtRunTime();
  startFetching();
}

// The main window with the root view as its content. A window that cannot be
// created ends the program.
bool Shell::Stage::openWindow() {
  auto created = app.createWindow(mainWindowOptions());
  if (!created) {
    fatal = created.error();
    app.requestQuit();
    return false;
  }
  window = *created;
  sh->window.store(window);
  setUpFonts();
  window->onBeforeFrame = [this] { return fonts->prepareFrame(); };
  window->onFrame = [this](const platform::FrameInfo& fi) { return frame(fi); };
  return true;
}

void Shell::Stage::setWindowIcon() {
  app::IconImage icon = app::drawAppIcon(app::WindowIconSize);
  if (Status st = window->setIcon(icon.Rgba, icon.Width, icon.Height); !st) {
    core::logLine("窗口图标不可用: " + st.error().message());
  }
}

// Results reach the UI thread only while the window lives; a quit prompt
// shows the window first.
void Shell::Stage::installWindowHooks() {
  a.Dispatch = [s = sh](std::function<void()> f) {
    if (!s->flags.alive.load()) return;
    s->post([s, f = std::move(f)] {
      if (!s->flags.alive.load()) return;
      if (f) f();
      s->redraw();
    });
  };
  a.Invalidate = [s = sh] {
    if (s->flags.alive.load()) s->redraw();
  };
  a.OnQuitPrompt = [this] { showWindow(); };
  sh->showWindow = [this] { showWindow(); };
}

void Shell::Stage::createTray() {
  app::TrayActions actions;
  actions.Show = [this] { showWindow(); };
  actions.OpenTerminal = [this] {
    if (auto d = a.SelectedDistro()) {
      a.Launch(app::LaunchKind::Terminal, *d, "");
    } else {
      a.Notices.post(a.here(), app::NoticeTone::Error, "请先选择发行版");
    }
    a.invalidate();
  };
  actions.Refresh = [this] {
    a.Refresh();
    a.invalidate();
  };
  actions.Quit = [this] { app::RequestQuit(a); };
  trayLanguage.track(actions, a.Lang);
  if (auto t = app::SetupTray(a, std::move(actions), in.CreateTray); t) tray = std::move(*t);
}

// Closing the window hides it to the tray, asks first, or closes, as the
// quit rules decide.
void Shell::Stage::handleWindowClose() {
  sh->flags.quitting.store(false);
  window->onCloseRequested = [this] {
    switch (app::decideWindowClose(a, tray != nullptr, sh->flags)) {
      case app::CloseDecision::HideToTray:
        sh->post([s = sh] {
          if (platform::Window* w = s->window.load(); w && s->flags.alive.load()) w->hide();
        });
        configurePoller(false);
        return false;
      case app::CloseDecision::AskFirst:
        sh->post([s = sh] {
          platform::Window* w = s->window.load();
          if (!w || !s->flags.alive.load()) return;
          w->show();
          w->focus();
        });
        sh->redraw();
        return false;
      case app::CloseDecision::Close: break;
    }
    return true;
  };
}

// A confirmed quit, the platform's before-quit question and its cancellation.
void Shell::Stage::handleQuit() {
  a.OnQuitConfirmed = [s = sh] {
    s->flags.quitting.store(true);
    s->post([s] {
      s->gate.run([&] {
        if (platform::Application* ap = s->application.load()) ap->requestQuit();
      });
    });
  };
  app.onBeforeQuit = [this](const platform::QuitRequest& req) {
    if (app::allowQuit(a, sh->flags, req.SystemEnding)) return true;
    askedByBeforeQuit = true;
    showWindow();
    sh->redraw();
    return false;
  };
  app.onQuitCancelled = [this] {
    app::quitCancelled(a, sh->flags, askedByBeforeQuit);
    askedByBeforeQuit = false;
    sh->redraw();
  };
}

// Once the window has closed or the application exits, nothing reaches the
// window and the background work stops.
void Shell::Stage::handleWindowGone() {
  window->onClosed = [this] {
    sh->flags.alive.store(false);
    cancelAppContext();
    stopPoller();
  };
  app.onExit = [this] {
    sh->flags.alive.store(false);
    cancelAppContext();
    stopPoller();
    if (tray) tray->remove();
  };
  app.onSystemSettingsChanged = [s = sh] { s->redraw(); };
}

void Shell::Stage::pollWhileInForeground() {
  window->onShown = [this] { configurePoller(true); };
  window->onHidden = [this] { configurePoller(false); };
  window->onFocused = [this] { configurePoller(true); };
  window->onBlurred = [this] { configurePoller(false); };
}

// Launcher commands and the poll interval follow saved settings at once.
void Shell::Stage::applySettingsAtRunTime() {
  a.RuntimeApply = [this](const settings::Settings& s) {
    if (in.Client) in.Client->ConfigureLaunchers(s.TerminalCommand, s.IDEPath);
    if (auto p = in.Poller->get()) {
      p->Configure(std::chrono::seconds(s.PollSeconds),
                   window->isVisible() ? app::PollPace::Foreground : app::PollPace::Background);
    }
  };
  a.RuntimeApply(a.Settings);
}

// Refresh requests go through the poller from now on; the first fetch runs
// at once on the poller's worker.
void Shell::Stage::startFetching() {
  a.RequestRefresh = [requests = in.Refresh] { requests->post(); };
  refreshWorker = std::jthread([ctx = a.taskContext(), requests = in.Refresh, slot = in.Poller] {
    serveRefreshRequests(ctx, *requests, *slot);
  });
  a.Loading = true;
  writeStartupLog(in.StartupLogPath,
                  startupLogLine(in.StartTime, std::chrono::system_clock::now()));
  if (auto p = in.Poller->get()) p->Start(a.taskContext());
}

Shell::Shell(std::string name) : name_(std::move(name)), shared_(std::make_shared<Shared>()) {}

Shell::~Shell() {
  // Late posts from workers that outlive the loop find the gate closed.
  shared_->gate.close();
  shared_->dialogs.joinAll();
  stage_.reset();
  application_.reset();
}

void Shell::installAppearanceHooks(app::App& a) {
  a.ThemeApply = [s = shared_](std::string_view theme) {
    s->appearance.store(themeSource(theme));
    s->redraw();
  };
  a.SystemDark = [s = shared_] { return s->systemDark(); };
}

AppearanceSource Shell::appearance() const { return shared_->appearance.load(); }

std::function<bool()> Shell::anotherStartHandler() const {
  return [s = shared_] {
    if (!s->flags.alive.load()) return false;
    // Before the window exists nothing runs this; the window opens shown.
    s->post([s] {
      if (s->flags.alive.load() && s->showWindow) s->showWindow();
    });
    return true;
  };
}

Status Shell::run(StageInputs in) {
  if (!in.App || !in.Backend || !in.Refresh || !in.Poller)
    return fail("窗口阶段缺少必需的对象", ErrorKind::InvalidArgument);
  if (in.UiDumpPath.empty()) {
    if (const char* dump = std::getenv(UiDumpVariable.data())) in.UiDumpPath = dump;
  }
  if (in.FrameCountPath.empty()) {
    if (const char* count = std::getenv(FrameCountVariable.data())) in.FrameCountPath = count;
  }
  // The refresh worker ends with this token; never run without one.
  if (!in.App->Context) in.App->Context = Context::background().withCancel();
  auto created =
      in.CreateApplication ? in.CreateApplication(name_) : platform::Application::create(name_);
  if (!created) return fail(created.error());
  application_ = std::move(*created);
  shared_->application.store(application_.get());

  stage_ = std::make_unique<Stage>(std::move(in), shared_, *application_);
  Stage& stage = *stage_;
  Status loop = application_->run([&stage] { stage.start(); });

  // The loop is over: nothing reaches the window any more, the token is
  // cancelled (so the refresh worker ends) and the poller is stopped.
  shared_->flags.alive.store(false);
  stage.cancelAppContext();
  stage.stopPoller();
  if (stage.refreshWorker.joinable()) stage.refreshWorker.join();
  if (auto p = stage.in.Poller->get()) p->Join();
  if (stage.tray) stage.tray->remove();
  if (!loop) return loop;
  if (stage.fatal) return fail(*stage.fatal);
  return ok();
}

}  // namespace quill::entry
