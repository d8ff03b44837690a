/*
 * Assembles the App and wires it to the task manager, and keeps the distribution list and
 * selection. New loads the settings, registers the pages' handlers and routes task callbacks
 * through a gate. The destructor unhooks them, closes the gate and joins the workers, in that
 * order. Refresh either defers to the poller or lists through the backend and applies the result
 * on the UI thread.
 */
#include "app/core/app.h"

#include <algorithm>
#include <utility>

#include "app/core/async.h"
#include "core/format.h"
#include "theme/theme.h"

namespace quill::app {

// The NUL separators keep ("ab","c") apart from ("a","bc"): Name "U", ID "7", Path "p" gives
// "U\07\0p".
std::string identity(const wsl::Distro& d) {
  std::string id;
  // The +2 covers the two NUL separators.
  id.reserve(d.Name.size() + d.ID.size() + d.Path.size() + 2);
  id.append(d.Name).push_back('\0');
  id.append(d.ID).push_back('\0');
  id.append(d.Path);
  return id;
}

std::unique_ptr<App> New(std::shared_ptr<Backend> b, std::shared_ptr<settings::Store> store,
                         std::shared_ptr<actions::Service> acts,
                         std::shared_ptr<tasks::Manager> tm) {
  // The constructor is private and New is a friend, which is why this uses a plain `new` rather
  // than make_unique.
  std::unique_ptr<App> a(new App());
  a->Backend = std::move(b);
  a->Store = std::move(store);
  a->Actions = std::move(acts);
  a->Tasks = std::move(tm);

  a->Settings = settings::Defaults();
  if (a->Store) {
    settings::LoadResult loaded = a->Store->Load();
    // The loaded record is used even when an error is reported alongside it.
    a->Settings = loaded.Record;
    if (loaded.Err) a->Notices.post("distros", NoticeTone::Error, loaded.Err->message());
  }
  a->applySettingsFields();
  a->registerDetailPages();
  a->registerActionPage();
  a->registerConfigEditors();
  // The mirror page's configuration file, default folder and name.
  a->initMirror();

  if (a->Tasks) {
    // The callbacks hold a raw pointer and a copy of the gate; the gate keeps them off `self` once
    // the App is going away.
    App* self = a.get();
    std::shared_ptr<CallGate> gate = a->taskGate_;
    a->Tasks->SetOnChange([self, gate] { gate->run([self] { self->invalidate(); }); });
    a->Tasks->SetOnComplete([self, gate](const tasks::Task&) {
      gate->run([self] {
        if (self->RequestRefresh) self->RequestRefresh();
      });
    });
  }
  return a;
}

// The hooks are cleared first so no new callbacks are taken, then the gate is closed, then the
// asynchronous workers are joined.
App::~App() {
  if (Tasks) {
    Tasks->SetOnChange({});
    Tasks->SetOnComplete({});
  }
  // A callback copied by the manager just before the reset may still be on
  // its way in; the gate turns it away or waits for it.
  taskGate_->close();
  workers_.joinAll();
}

quill::Context App::taskContext() const {
  return Context ? *Context : quill::Context::background();
}

void App::invalidate() const {
  if (Invalidate) Invalidate();
}

std::optional<wsl::Distro> App::SelectedDistro() const {
  for (const wsl::Distro& d : Distros) {
    if (d.Name == Selected) return d;
  }
  return std::nullopt;
}

void App::Refresh() {
  if (RequestRefresh) {
    RequestRefresh();
    return;
  }
  // The background part captures only a copy of Backend, never `this`; the apply lambda uses
  // `this` on the UI thread.
  async(
      *this, [b = Backend](const quill::Context& ctx) { return b->List(ctx); },
      [this](Result<std::vector<wsl::Distro>> listed) {
        // Runs on failure as well, so finished lifecycle operations stop showing as busy.
        endLifecycleRuns();
        if (!listed) {
          ListErr = listed.error().message();
          Distros.clear();
          Selected.clear();
          return;
        }
        ListErr.clear();
        Distros = std::move(*listed);
        // Only the name is cleared here; the editor and details keep their state.
        if (!Selected.empty() && !SelectedDistro()) Selected.clear();
      });
}

void App::Select(std::string_view name) {
  // Re-selecting the same name would otherwise reset the wsl.conf editor and reload the details.
  if (name == Selected) return;
  Selected = name;
  ConfigPage.resetTarget(name);
  DetailsPage.resetManagement();
  if (pages.LoadDetails) pages.LoadDetails(*this);
}

void App::clearSelection() {
  // The details panel closes even when nothing was selected.
  DetailsPage.Open = false;
  if (Selected.empty()) return;
  Selected.clear();
  ConfigPage.resetTarget("");
  DetailsPage.resetManagement();
  DetailsPage.Info = {};
  DetailsPage.Caps = {};
  DetailsPage.Err.clear();
  DetailsPage.Busy = false;
}

void App::applySettingsFields() {
  Settings.Theme = std::string(theme::normalizeThemeValue(Settings.Theme));
  Lang = Settings.Language;
  SettingsPage.Language = languageOf(Settings.Language);
  SettingsPage.ThemeIdx = static_cast<int>(theme::themeIndex(Settings.Theme));
  SettingsPage.Poll = format("%d", Settings.PollSeconds);
}

void App::runInBackground(std::function<void()> fn) { workers_.spawn(std::move(fn)); }

void App::waitBackground() { workers_.joinAll(); }

}  // namespace quill::app
