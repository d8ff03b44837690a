// The window stage without a display: Shell runs over a fake platform
// application whose loop drains posted work and handles close and quit
// requests like the real one, with a fake tray and a fake path dialog. The
// test thread drives it by posting work to the loop and waiting for it.
#include "entry/second_stage.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <ctime>
#include <future>
#include <latch>
#include <optional>
#include <regex>
#include <thread>

#include "app/core/app.h"
#include "app/shell/quit.h"
#include "app_fakes.h"
#include "core/files.h"
#include "platform/window_queue.h"
#include "support/scoped_env.h"
#include "support/sync.h"
#include "support/temp_dir.h"

namespace quill::entry {
namespace {

using namespace std::chrono_literals;
using app::test::FakeBackend;
using app::test::Guard;
using quill::test::Counter;
using quill::test::Gate;

class FakeApplication;

class FakeWindow final : public platform::Window {
 public:
  explicit FakeWindow(FakeApplication& app) : app_(app) {}
  void show() override {
    visible = true;
    minimized = false;
    ++shows;
  }
  void hide() override {
    visible = false;
    ++hides;
  }
  void restore() override { minimized = false; }
  void focus() override { ++focuses; }
  void minimize() override { minimized = true; }
  void toggleMaximize() override {}
  bool isVisible() const override { return visible; }
  bool isMinimized() const override { return minimized; }
  bool isMaximized() const override { return false; }
  bool isFocused() const override { return false; }
  bool hasSystemFrame() const override { return false; }
  float captionButtonsWidth() const override { return 0; }
  int titleBarHeight() const override { return 36; }
  void setDragAreas(std::vector<platform::WindowRect>) override {}
  Status setIcon(std::span<const std::uint8_t> rgba, int width, int height) override {
    iconBytes = rgba.size();
    iconWidth = width;
    iconHeight = height;
    return ok();
  }
  void requestClose() override;
  std::string nativeId() const override { return "42"; }
  void requestRedraw() override { redraws.fetch_add(1); }

  // UI thread only, except redraws.
  bool visible = true, minimized = false;
  int shows = 0, hides = 0, focuses = 0;
  size_t iconBytes = 0;
  int iconWidth = 0, iconHeight = 0;
  bool closeRequested = false;
  std::atomic<int> redraws{0};

 private:
  FakeApplication& app_;
};

// The platform application's contract, without a display: onReady, then
// posted work, close and quit requests until the window closes or a quit
// passes; then onExit.
class FakeApplication final : public platform::Application {
 public:
  ~FakeApplication() override { queue_.close(); }

  Result<platform::Window*> createWindow(const platform::WindowOptions& o) override {
    options = o;
    ImGui::CreateContext();
    window = std::make_unique<FakeWindow>(*this);
    return window.get();
  }
  Status run(std::function<void()> onReady) override {
    if (onReady) onReady();
    while (!done_) {
      const int seen = wakes();
      queue_.drain();
      handleQuit();
      handleClose();
      if (done_) break;
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return wakes_ != seen; });
    }
    queue_.close();
    if (onExit) onExit();
    return ok();
  }
  void post(std::function<void()> fn) override { queue_.push(std::move(fn)); }
  void requestQuit() override {
    quitRequested_.store(true);
    queue_.wake();
  }
  platform::Appearance systemAppearance() const override { return platform::Appearance::Dark; }
  bool systemReducedMotion() const override { return false; }

  void wake() { queue_.wake(); }

  platform::WindowOptions options;
  std::unique_ptr<FakeWindow> window;
  bool windowClosed = false;  // UI thread

 private:
  int wakes() {
    std::lock_guard lock(mu_);
    return wakes_;
  }
  void handleQuit() {
    if (!quitRequested_.exchange(false)) return;
    if (onBeforeQuit && !onBeforeQuit(platform::QuitRequest{})) {
      if (onQuitCancelled) onQuitCancelled();
      return;
    }
    if (!windowClosed && window->onCloseRequested && !window->onCloseRequested()) {
      if (onQuitCancelled) onQuitCancelled();
      return;
    }
    closeWindow();
  }
  void handleClose() {
    if (windowClosed || !window->closeRequested) return;
    window->closeRequested = false;
    if (window->onCloseRequested && !window->onCloseRequested()) return;
    closeWindow();
  }
  void closeWindow() {
    if (!windowClosed) {
      windowClosed = true;
      ImGui::DestroyContext();
      if (window->onClosed) window->onClosed();
    }
    done_ = true;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  int wakes_ = 0;  // guarded by mu_
  platform::UiQueue queue_{[this] {
    {
      std::lock_guard lock(mu_);
      ++wakes_;
    }
    cv_.notify_all();
  }};
  std::atomic<bool> quitRequested_{false};
  bool done_ = false;
};

void FakeWindow::requestClose() {
  closeRequested = true;
  app_.wake();
}

// A tray that records what it was made with.
struct TrayRecord {
  platform::TrayOptions options;
  bool removed = false;
};

class FakeTray final : public platform::Tray {
 public:
  explicit FakeTray(std::shared_ptr<TrayRecord> r) : r_(std::move(r)) {}
  void setMenu(std::vector<platform::TrayMenuItem> items) override {
    r_->options.Menu = std::move(items);
  }
  void remove() override { r_->removed = true; }

 private:
  std::shared_ptr<TrayRecord> r_;
};

class WindowStage : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_shared<FakeBackend>();
    backend_->list = std::vector<wsl::Distro>{app::test::distro("Ubuntu"),
                                              app::test::distro("Debian", wsl::State::Stopped)};
    tm_ = std::make_shared<tasks::Manager>();
    app_ = app::New(backend_, nullptr, nullptr, tm_);
    app_->Settings.CloseToTray = false;
    app_->Context = Context::background().withCancel();
  }
  void TearDown() override {
    release_.open();
    // A test that failed half-way leaves the loop running: end it.
    if (ui_.joinable() && !uiEnded_.try_wait()) fake_.load()->requestQuit();
    if (ui_.joinable()) ui_.join();
    shell_.reset();
    app_.reset();
    tm_.reset();
  }

  // Starts Shell::run on a thread of its own (the UI thread) and waits for
  // the window stage to be done.
  void start(bool withTray = true) {
    shell_ = std::make_unique<Shell>();
    shell_->installAppearanceHooks(*app_);
    StageInputs in;
    in.App = app_.get();
    in.Backend = backend_;
    in.Refresh = std::make_shared<RefreshRequests>();
    in.Poller = slot_;
    in.StartTime = std::chrono::system_clock::now();
    in.StartupLogPath = (dir_ / "startup.log").string();
    in.BuiltinFont = true;
    in.CreateApplication =
        [this](std::string name) -> Result<std::unique_ptr<platform::Application>> {
      appName_ = name;
      auto fake = std::make_unique<FakeApplication>();
      fake_ = fake.get();
      return std::unique_ptr<platform::Application>(std::move(fake));
    };
    in.CreateTray = [this,
                     withTray](platform::TrayOptions o) -> Result<std::unique_ptr<platform::Tray>> {
      if (!withTray) return fail("没有 D-Bus 会话总线");
      tray_ = std::make_shared<TrayRecord>();
      tray_->options = std::move(o);
      return std::unique_ptr<platform::Tray>(std::make_unique<FakeTray>(tray_));
    };
    in.ShowDialog = [this](const Context&, std::string_view kind,
                           std::string_view filter) -> Result<std::string> {
      if (kind == "fail") return fail("没有可用的文件对话框", ErrorKind::Unsupported);
      if (kind == "cancel") return std::string();
      dialogThread_ = std::this_thread::get_id();
      return "/chosen/" + std::string(kind) + (filter.empty() ? "" : " " + std::string(filter));
    };
    ui_ = std::thread([this, in = std::move(in)]() mutable {
      runStatus_ = shell_->run(std::move(in));
      uiEnded_.count_down();
    });
    // The stage is installed once a posted step runs after it.
    ASSERT_TRUE(waitUntil([&] { return fake_ != nullptr; }));
    onUi([] {});
  }

  // Runs fn on the UI thread and waits for it.
  void onUi(std::function<void()> fn) {
    auto done = std::make_shared<std::promise<void>>();
    auto f = done->get_future();
    fake_.load()->post([fn = std::move(fn), done] {
      fn();
      done->set_value();
    });
    ASSERT_EQ(f.wait_for(Guard), std::future_status::ready)
        << "the UI thread did not run posted work";
  }
  // Polls the UI thread until `pred` holds there (a failure guard bounds it).
  bool waitUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + Guard;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred()) return true;
      std::this_thread::sleep_for(1ms);  // a polling pace, not synchronisation
    }
    return false;
  }
  bool uiHolds(const std::function<bool()>& pred) {
    return waitUntil([&] {
      bool held = false;
      onUi([&] { held = pred(); });
      return held;
    });
  }
  bool waitForExit() {
    return uiEnded_.try_wait() || (waitUntil([&] { return uiEnded_.try_wait(); }));
  }

  void startTask() {
    ASSERT_TRUE(tm_->Submit(Context::background(), "test:busy", "test", "busy",
                            [this](const Context&, const tasks::StageFunc&) -> Status {
                              (void)release_.wait();
                              return ok();
                            }));
  }

  quill::test::TempDir dir_;  // outlives the stage, which logs into it
  std::shared_ptr<FakeBackend> backend_;
  std::shared_ptr<tasks::Manager> tm_;
  std::unique_ptr<app::App> app_;
  std::shared_ptr<PollerSlot> slot_ = std::make_shared<PollerSlot>();
  std::unique_ptr<Shell> shell_;
  std::atomic<FakeApplication*> fake_{nullptr};
  std::shared_ptr<TrayRecord> tray_;
  std::string appName_;
  std::thread ui_;
  std::latch uiEnded_{1};
  Status runStatus_ = ok();
  Gate release_;
  std::thread::id dialogThread_;
};

TEST_F(WindowStage, StartsWindowHooksTrayPollerAndLog) {
  start();
  EXPECT_EQ(appName_, "Quill WSL");
  const platform::WindowOptions& o = fake_.load()->options;
  EXPECT_EQ(o.Title, "Quill WSL");
  EXPECT_EQ(o.Width, 1220);
  EXPECT_EQ(o.Height, 800);
  EXPECT_EQ(o.MinWidth, 760);
  EXPECT_EQ(o.MinHeight, 520);
  EXPECT_TRUE(o.HiddenTitleBar);
  EXPECT_EQ(o.TitleBarHeight, 36);

  onUi([&] {
    FakeWindow& w = *fake_.load()->window;
    EXPECT_EQ(w.iconWidth, 256);
    EXPECT_EQ(w.iconHeight, 256);
    EXPECT_EQ(w.iconBytes, 256u * 256u * 4u);
    EXPECT_TRUE(app_->Dispatch && app_->Invalidate && app_->ChoosePath && app_->RuntimeApply &&
                app_->RequestRefresh && app_->OnQuitPrompt && app_->OnQuitConfirmed &&
                app_->ThemeApply && app_->SystemDark);
    EXPECT_TRUE(app_->SystemDark());
  });

  // The tray: its menu in the language of the moment, the tooltip and icon.
  ASSERT_TRUE(tray_);
  const platform::TrayOptions& t = tray_->options;
  EXPECT_EQ(t.Id, "quill-wsl");
  EXPECT_EQ(t.Tooltip, "Quill WSL");
  EXPECT_EQ(t.Icon.Width, 64);
  EXPECT_EQ(t.Icon.Rgba.size(), 64u * 64u * 4u);
  ASSERT_EQ(t.Menu.size(), 5u);
  EXPECT_EQ(t.Menu[0].Label, "显示窗口");
  EXPECT_EQ(t.Menu[1].Label, "打开终端");
  EXPECT_EQ(t.Menu[2].Label, "刷新");
  EXPECT_TRUE(t.Menu[3].Separator);
  EXPECT_EQ(t.Menu[4].Label, "退出");

  // The first fetch runs at once and its snapshot reaches App.
  EXPECT_TRUE(uiHolds([&] { return app_->Distros.size() == 2 && !app_->Loading; }));

  std::string log = core::readFile(dir_ / "startup.log", 4096).value();
  EXPECT_TRUE(std::regex_match(
      log,
      std::regex(
          R"(main_start=\S+ window_ready=\S+ elapsed_ms=\d+\.\d endpoint=window_content_created\n)")))
      << log;

  // The terminal entry without a selection says so.
  onUi([&] { t.Menu[1].OnClick(); });
  onUi([&] {
    const app::PageNotice* n = app_->Notices.find(app_->here());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Text, "请先选择发行版");
  });

  onUi([&] { fake_.load()->window->requestClose(); });
  ASSERT_TRUE(waitForExit());
  EXPECT_TRUE(runStatus_);
  EXPECT_TRUE(tray_->removed);
  EXPECT_TRUE(app_->Context->done());
}

TEST_F(WindowStage, ResultsAfterTheWindowClosedAreDropped) {
  Gate listing, finishList;
  backend_->onList = [&] {
    listing.open();
    (void)finishList.wait();
  };
  start();
  ASSERT_TRUE(listing.wait());  // the first fetch is under way
  int redrawsAtClose = 0;
  onUi([&] {
    redrawsAtClose = fake_.load()->window->redraws.load();
    fake_.load()->window->requestClose();
  });
  // Closing cancels the application token; the fetch under way then ends
  // (the shell waits for the poller before it returns).
  ASSERT_TRUE(waitUntil([&] { return app_->Context->done(); }));
  finishList.open();
  ASSERT_TRUE(waitForExit());
  ui_.join();
  EXPECT_EQ(fake_.load()->window->redraws.load(), redrawsAtClose);
  // Hooks still held by App do nothing now, even after the shell is gone.
  bool ran = false;
  app_->Dispatch([&] { ran = true; });
  app_->Invalidate();
  shell_.reset();
  app_->Dispatch([&] { ran = true; });
  app_->Invalidate();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(app_->Distros.empty());
}

TEST_F(WindowStage, CloseHidesToTrayAndTrayQuitEnds) {
  app_->Settings.CloseToTray = true;
  start();
  startTask();
  onUi([&] { fake_.load()->window->requestClose(); });
  ASSERT_TRUE(uiHolds([&] { return fake_.load()->window->hides == 1; }));
  onUi([&] {
    EXPECT_FALSE(fake_.load()->window->visible);
    EXPECT_FALSE(app_->Confirm);  // hidden with tasks running: no question
  });

  // The tray's Show brings it back, focused.
  tray_->options.OnActivate();
  ASSERT_TRUE(
      uiHolds([&] { return fake_.load()->window->visible && fake_.load()->window->focuses >= 1; }));

  // The tray's Quit while a task runs asks first; confirming ends the
  // program with the task still running.
  tray_->options.Menu[4].OnClick();
  ASSERT_TRUE(
      uiHolds([&] { return app_->Confirm && app_->Confirm->Kind == app::ConfirmKind::Quit; }));
  onUi([&] { app_->ConfirmRun(); });
  ASSERT_TRUE(waitForExit());
  EXPECT_TRUE(tm_->BusyAny());
}

TEST_F(WindowStage, BusyCloseWithoutTrayAsksAndCancelKeepsRunning) {
  app_->Settings.CloseToTray = true;  // but the tray fails
  testing::internal::CaptureStderr();
  start(/*withTray=*/false);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("托盘不可用: 没有 D-Bus 会话总线"), std::string::npos) << err;

  startTask();
  onUi([&] { fake_.load()->window->requestClose(); });
  ASSERT_TRUE(
      uiHolds([&] { return app_->Confirm && app_->Confirm->Kind == app::ConfirmKind::Quit; }));
  onUi([&] {
    EXPECT_FALSE(fake_.load()->windowClosed);
    EXPECT_GE(fake_.load()->window->focuses, 1);
  });
  // Dismissing the dialog keeps the program; the next close asks again.
  onUi([&] { app_->Confirm.reset(); });
  onUi([&] { fake_.load()->window->requestClose(); });
  ASSERT_TRUE(uiHolds([&] { return app_->Confirm.has_value(); }));
  onUi([&] { app_->ConfirmRun(); });
  ASSERT_TRUE(waitForExit());
}

// A later start of the program for the same folder brings the window back,
// restored and focused, from wherever it was; once the window has closed the
// later start is turned away, even after the Shell is gone.
TEST_F(WindowStage, AnotherStartBringsTheWindowBack) {
  start();
  std::function<bool()> anotherStart = shell_->anotherStartHandler();
  int focusesBefore = 0;
  onUi([&] {
    FakeWindow& w = *fake_.load()->window;
    w.hide();
    w.minimize();
    focusesBefore = w.focuses;
  });
  EXPECT_TRUE(anotherStart());  // from a thread other than the UI thread
  ASSERT_TRUE(uiHolds([&] {
    const FakeWindow& w = *fake_.load()->window;
    return w.visible && !w.minimized && w.focuses > focusesBefore;
  }));

  onUi([&] { fake_.load()->window->requestClose(); });
  ASSERT_TRUE(waitForExit());
  ui_.join();
  EXPECT_FALSE(anotherStart());
  shell_.reset();
  EXPECT_FALSE(anotherStart());
}

TEST_F(WindowStage, ChoosePathDeliversOnTheUiThread) {
  start();
  struct Answer {
    std::string path;
    bool ok = false;
    std::thread::id thread;
  };
  auto answers = std::make_shared<std::map<std::string, Answer>>();
  std::thread::id uiThread;
  onUi([&] {
    uiThread = std::this_thread::get_id();
    for (std::string kind : {"save-json", "open-tar", "cancel", "fail"}) {
      app_->ChoosePath(kind, [answers, kind](std::string path, Status err) {
        (*answers)[kind] = Answer{path, err.has_value(), std::this_thread::get_id()};
      });
    }
  });
  ASSERT_TRUE(uiHolds([&] { return answers->size() == 4; }));
  onUi([&] {
    // The dialog gets its filter described in the interface's language.
    EXPECT_EQ((*answers)["save-json"].path, "/chosen/save-json JSON 文件 (*.json)");
    EXPECT_EQ((*answers)["open-tar"].path, "/chosen/open-tar");
    EXPECT_TRUE((*answers)["save-json"].ok);
    EXPECT_EQ((*answers)["cancel"].path, "");
    EXPECT_TRUE((*answers)["cancel"].ok);
    EXPECT_FALSE((*answers)["fail"].ok);
    for (auto& [kind, a] : *answers) EXPECT_EQ(a.thread, uiThread) << kind;
  });
  EXPECT_NE(dialogThread_, uiThread);  // the dialog itself ran on a worker
  onUi([&] { fake_.load()->window->requestClose(); });
  ASSERT_TRUE(waitForExit());
}

TEST(WindowStagePieces, RefreshRequestsCoalesce) {
  RefreshRequests q;
  EXPECT_TRUE(q.post());
  EXPECT_FALSE(q.post());  // one is queued already: dropped
  Context ctx = Context::background().withCancel();
  EXPECT_TRUE(q.wait(ctx));
  EXPECT_TRUE(q.post());  // room again
  EXPECT_TRUE(q.wait(ctx));

  // An idle worker ends when the token is cancelled.
  std::thread worker([&] { EXPECT_FALSE(q.wait(ctx)); });
  ctx.cancel();
  worker.join();
}

TEST(WindowStagePieces, BurstOfRefreshesWakesThePollerOnce) {
  // A poller whose fetches the test counts; its timer never fires.
  Counter fetches;
  auto poller = std::make_shared<app::Poller>(
      std::chrono::seconds(5),
      [&](const Context&) {
        fetches.add();
        return wsl::ResourceBatch{};
      },
      [](const wsl::ResourceBatch&) {},
      [](app::Poller::Duration, std::function<void()>) { return std::function<void()>([] {}); });
  PollerSlot slot;
  slot.set(poller);
  Context ctx = Context::background().withCancel();
  poller->Start(ctx);
  ASSERT_TRUE(fetches.waitFor(1));

  RefreshRequests q;
  q.post();
  q.post();
  q.post();
  std::thread worker([&] { serveRefreshRequests(ctx, q, slot); });
  ASSERT_TRUE(fetches.waitFor(2));
  ctx.cancel();
  worker.join();
  poller->Stop();
  poller->Join();
  EXPECT_EQ(fetches.value(), 2);
}

TEST(WindowStagePieces, ThemeSource) {
  struct Case {
    const char* theme;
    AppearanceSource want;
  } cases[] = {
      {"system", AppearanceSource::System},  {"dark", AppearanceSource::Dark},
      {"light", AppearanceSource::Light},    {"", AppearanceSource::Light},
      {"nord", AppearanceSource::Dark},      {"dracula", AppearanceSource::Dark},
      {"solarized", AppearanceSource::Dark},
  };
  for (const Case& c : cases) EXPECT_EQ(themeSource(c.theme), c.want) << c.theme;
}

// Local time in a fixed zone for the duration of a test. The C library
// reads TZ again only on tzset(), so both ends call it.
class FixedZone {
 public:
  explicit FixedZone(const char* tz) {
    tz_.emplace("TZ", tz);
    tzset();
  }
  ~FixedZone() {
    tz_.reset();  // TZ back as it was before tzset() reads it
    tzset();
  }

 private:
  std::optional<quill::test::ScopedEnv> tz_;
};

TEST(WindowStagePieces, StartupLogLine) {
  using std::chrono::microseconds;
  using std::chrono::nanoseconds;
  using std::chrono::system_clock;
  const system_clock::time_point start{nanoseconds(1'765'000'000'500'000'000)};
  FixedZone utc("UTC");
  EXPECT_EQ(startupLogLine(start, start + microseconds(1'234'567)),
            "main_start=2025-12-06T05:46:40.5Z window_ready=2025-12-06T05:46:41.734567Z "
            "elapsed_ms=1234.6 endpoint=window_content_created\n");
}

// The scripts read the dump by field number: what each line holds, in order.
TEST(WindowStagePieces, FrameDumpLines) {
  ui::Ui::ElementInfo text;
  text.layer = 1;
  text.rect = {10, 20, 30.4f, 16};
  text.text = "Say\thi";
  text.clip = {0, 0, 800, 600};
  text.textExtent = {10, 21.5f, 42.5f, 14};
  text.missingGlyphs = 2;
  ui::Ui::ElementInfo button;
  button.rect = {1, 2, 3, 4};
  button.interactive = true;
  button.selected = true;
  button.label = "Go";
  button.focused = true;
  button.value = "typed";
  ui::Ui::ElementInfo bare;  // neither text nor label: left out
  EXPECT_EQ(frameDumpText({text, button, bare}),
            "1\t10\t20\t30\t16\t-\t-\t\tSay hi\t-\t\t0 0 800 600\t10.0 21.5 42.5 14.0\t2\n"
            "0\t1\t2\t3\t4\ti\ts\tGo\t\tf\ttyped\t0 0 0 0\t0.0 0.0 0.0 0.0\t0\n");
}

TEST(WindowStagePieces, StartupLogFile) {
  quill::test::TempDir dir;
  writeStartupLog("", "ignored\n");  // no path: nothing happens
  const auto path = dir / "log";
  ASSERT_TRUE(core::writeFileAtomic(path, "old contents that are longer\n"));
  writeStartupLog(path.string(), "line\n");
  EXPECT_EQ(core::readFile(path, 100).value(), "line\n");
  writeStartupLog((dir / "missing" / "log").string(), "x\n");  // errors are ignored
}

}  // namespace
}  // namespace quill::entry
