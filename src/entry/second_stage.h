// The window stage of start-up. The first stage makes a Shell early (it only
// remembers the toolkit's name), installs its appearance hooks on App, and at
// the end hands it App and the objects the window needs; Shell::run then
// starts the GUI toolkit and, on the UI thread once the toolkit is ready,
// creates the main window with the root view, installs the hooks through which
// the rest of the program reaches the window (Dispatch, Invalidate,
// OnQuitPrompt, OnQuitConfirmed, ChoosePath, RuntimeApply, RequestRefresh),
// creates the tray, wires the window and application events to the close and
// quit rules (app/shell/quit.h), builds the resource poller and the refresh
// worker and starts polling. run returns when the event loop has ended, with
// every worker of its own joined.
//
// What it does not do: parse flags, choose the data folder or build App and
// its services (the first stage does), decide what closing means
// (app/shell/quit.h) or draw anything itself (app/window/root_view.h draws;
// the toolkit renders only on input, a redraw request, posted work or a
// running animation).
//
// The pieces that need no window (the appearance mapping, the refresh signal,
// the poller slot, the start-up log line, the dialog for a path kind) are
// exposed for tests; so are the seams a test replaces: the platform
// application, the tray and the path dialog.
//
// THREAD-SAFETY: Shell's methods run on the program thread, which becomes
// the UI thread inside run(). The hooks it installs on App follow App's rules:
// Dispatch, Invalidate and RequestRefresh may be called from any thread, even
// after the window is gone (then they do nothing). RefreshRequests and
// PollerSlot may be used from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/poller.h"
#include "app/shell/tray.h"
#include "core/context.h"
#include "core/result.h"
#include "platform/window.h"
#include "ui/ui.h"

namespace quill::app {
class App;
class Backend;
}  // namespace quill::app
namespace quill::wsl {
class Client;
}

namespace quill::entry {

inline constexpr std::string_view ApplicationName = "Quill WSL";
inline constexpr std::string_view StartupLogVariable = "QUILL_WSL_STARTUP_LOG";
inline constexpr std::chrono::seconds FetchTimeLimit{25};
// Test hook for the end-to-end runs: when set, after every frame the window
// writes what that frame showed (elements with their text, label and place)
// to this file, replacing it; see writeFrameDump.
inline constexpr std::string_view UiDumpVariable = "QUILL_WSL_UI_DUMP";
// Benchmark hook: when set, after every frame and every poll result the
// window replaces this file with "frames N\npolls M\n": the frames built and
// the poll results applied so far.
inline constexpr std::string_view FrameCountVariable = "QUILL_WSL_FRAME_COUNT";

// The main window: title, size and minimum size in logical pixels, the
// system title bar hidden (the views draw their own), 36 high.
platform::WindowOptions mainWindowOptions();

// Where the window takes its light or dark base appearance from.
enum class AppearanceSource : std::uint8_t { System, Light, Dark };

// "system" follows the system; "dark" is dark; "light" and "" are light; a
// built-in theme's identifier gives that theme's appearance; anything else is
// dark.
AppearanceSource themeSource(std::string_view theme);

// A signal queue of capacity 1: posting never waits, and posts made while one
// is queued are dropped, so a burst of refresh requests becomes one wake-up.
class RefreshRequests {
 public:
  // False when a request was already queued (this one is dropped).
  bool post();
  // Waits for a request (and takes it) or for `ctx` to finish; true for a
  // request.
  bool wait(const Context& ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool queued_ = false;  // guarded by mu_
};

// The shared slot of the resource poller: empty until the window stage fills
// it; whoever reads it gets a reference that stays valid while used.
class PollerSlot {
 public:
  std::shared_ptr<app::Poller> get() const;
  void set(std::shared_ptr<app::Poller> p);

 private:
  mutable std::mutex mu_;
  std::shared_ptr<app::Poller> poller_;  // guarded by mu_
};

// Waits for refresh requests until `ctx` finishes; each request asks the
// poller in `slot`, if any, for an immediate fetch. The refresh worker's body.
void serveRefreshRequests(const Context& ctx, RefreshRequests& requests, const PollerSlot& slot);

// The start-up log's one line (with its line feed):
// "main_start=<RFC 3339> window_ready=<RFC 3339> elapsed_ms=<ms, one decimal>
// endpoint=window_content_created".
std::string startupLogLine(std::chrono::system_clock::time_point start,
                           std::chrono::system_clock::time_point now);
// Replaces `path` with `line` (mode 0600); errors are ignored. An empty path
// writes nothing.
void writeStartupLog(const std::string& path, std::string_view line);

// The UI dump's text: one line per element that has a text or a label, in
// building order, fields separated by tabs: layer, x, y, width, height (dp,
// whole numbers), "i" when interactive else "-", "s" when selected else "-",
// the label, the text (tabs and line feeds become spaces), the clip its
// containers give it ("x y w h"), where its text is drawn ("x y w h", zeros
// without text) and how many of its characters have no glyph.
std::string frameDumpText(const std::vector<ui::Ui::ElementInfo>& elements);

// Shows the dialog of a ChoosePath kind, its file filter described by
// `filterLabel` ("" for none), and blocks until the user answers: the chosen
// path, "" when cancelled. The dialog closes when `ctx` ends.
using PathDialog = std::function<Result<std::string>(const Context& ctx, std::string_view kind,
                                                     std::string_view filterLabel)>;

// The description of a ChoosePath kind's file filter in `lang`, such as
// "JSON files (*.json)"; "" for a kind without a filter.
std::string pathFilterLabel(std::string_view lang, std::string_view kind);
using ApplicationFactory =
    std::function<Result<std::unique_ptr<platform::Application>>(std::string name)>;

// The objects of the first stage that the window stage joins together.
struct StageInputs {
  app::App* App = nullptr;                   // required
  std::shared_ptr<wsl::Client> Client;       // launcher settings; may be null
  std::shared_ptr<app::Backend> Backend;     // what the poller fetches from; required
  std::shared_ptr<RefreshRequests> Refresh;  // required
  std::shared_ptr<PollerSlot> Poller;        // required
  std::chrono::system_clock::time_point StartTime;
  std::string StartupLogPath;  // empty: no start-up log
  std::string UiDumpPath;      // empty: the test hook is off
  std::string FrameCountPath;  // empty: the benchmark hook is off

  // Seams; empty ones take the platform's.
  ApplicationFactory CreateApplication;
  app::TrayFactory CreateTray;
  PathDialog ShowDialog;
  bool BuiltinFont = false;  // skip the system fonts (tests)
};

class Shell {
 public:
  // Remembers the toolkit's application name; starts nothing.
  explicit Shell(std::string name = std::string(ApplicationName));
  // Joins whatever run left (normally nothing) and ends the toolkit.
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Installs ThemeApply (the appearance mapping) and SystemDark on `a`.
  void installAppearanceHooks(app::App& a);
  // What answers a later start of the program for the same data folder: from
  // any thread, it has the UI thread show, restore and focus the window and
  // returns true; once the window has closed it returns false (the later
  // start then opens its own). Stays valid after the Shell is gone.
  std::function<bool()> anotherStartHandler() const;
  AppearanceSource appearance() const;

  // Starts the toolkit and runs its event loop with the window stage as its
  // when-ready callback; returns when the application has finished. An error
  // means the loop could not start or run (fatal for the program).
  [[nodiscard]] Status run(StageInputs in);

  struct Shared;

 private:
  std::string name_;
  std::shared_ptr<Shared> shared_;
  struct Stage;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<platform::Application> application_;
};

}  // namespace quill::entry
