// Where feedback goes: the place the user is acting in, posting to it, and
// the ends of tracked tasks reported where they were submitted.
#include <string>
#include <utility>

#include "app/core/app.h"

namespace quill::app {

namespace {

std::string_view tabName(BackupTab tab) {
  switch (tab) {
    case BackupTab::Import: return "import";
    case BackupTab::Export: return "export";
    case BackupTab::Clone: return "clone";
  }
  return "import";
}

std::string_view tabName(InstallTab tab) {
  return tab == InstallTab::Catalogue ? "catalogue" : "mirror";
}

}  // namespace

std::string App::here() const {
  if (SettingsPage.Open) return "settings";
  std::string place(toName(Nav.Page));
  switch (Nav.Page) {
    case Page::Distros:
      if (!Selected.empty()) place += "/" + Selected;
      break;
    case Page::Backup: place = placeOf(BackupPage.Tab); break;
    case Page::Install: place.append("/").append(tabName(InstallPage.Tab)); break;
    case Page::Actions:
    case Page::Activity: break;
  }
  return place;
}

std::string App::placeOf(BackupTab tab) { return "backup/" + std::string(tabName(tab)); }

std::string_view App::parentPlace(std::string_view place) {
  // Only the distributions page has page-wide notices (those of start-up)
  // under its per-distribution ones; a tab's notice stays on its tab.
  if (place.starts_with("distros/")) return "distros";
  return {};
}

void App::notify(std::string_view place, NoticeTone tone, std::string text) {
  Notices.post(place, tone, std::move(text));
  invalidate();
}

void App::watchTask(std::string id, std::string place) {
  Notices.watchTask(std::move(id), std::move(place));
}

void App::settleTaskNotices() {
  if (!Tasks) {
    TaskList.clear();
    return;
  }
  TaskList = Tasks->Snapshot();
  for (auto& [place, task] : Notices.settleTasks(TaskList)) {
    switch (task.State) {
      case tasks::State::Failed:
        Notices.post(place, NoticeTone::Error, task.Title + " · " + task.Err);
        break;
      case tasks::State::Succeeded:
        Notices.post(place, NoticeTone::Success, task.Title + " · " + t("task.succeeded"));
        break;
      default: break;  // a cancel already said what it does
    }
  }
}

std::optional<LifecycleOp> App::lifecycleInProgress(const wsl::Distro& d) const {
  auto it = LifecycleBusy.find(identity(d));
  if (it == LifecycleBusy.end()) return std::nullopt;
  return it->second.Op;
}

void App::endLifecycleRuns() {
  std::erase_if(LifecycleBusy, [](const auto& entry) { return entry.second.Ended; });
}

}  // namespace quill::app
