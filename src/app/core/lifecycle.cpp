/*
 * Turns lifecycle operations and launchers into the backend's names through shared tables, and
 * runs them for App. AskLifecycle sends Stop, Restart, Unregister and Shutdown to a confirmation
 * first, and runs Start and Default at once through runLifecycle. runLifecycle submits an
 * unregister as a keyed task when a task manager exists; any other operation runs through async
 * and marks the installation in LifecycleBusy until endLifecycleRuns drops runs that ended. Launch
 * posts an opening notice, starts the launcher through async and reports only failures. Every
 * answer goes to the place captured with here() before the work starts.
 */
#include "app/core/lifecycle.h"

#include <array>

#include "app/core/app.h"
#include "app/core/async.h"
#include "app/core/enum_names.h"
#include "wsl/launch.h"
#include "wsl/lifecycle.h"

namespace quill::app {

namespace {

// Both directions of the lifecycle names come from these pairs, and the strings are wsl's own
// constants, so toName gives exactly what Backend->Lifecycle expects.
constexpr NameTable<LifecycleOp, 6> kLifecycleNames = {{
    {LifecycleOp::Start, wsl::LifecycleStart},
    {LifecycleOp::Stop, wsl::LifecycleStop},
    {LifecycleOp::Restart, wsl::LifecycleRestart},
    {LifecycleOp::Default, wsl::LifecycleDefault},
    {LifecycleOp::Unregister, wsl::LifecycleUnregister},
    {LifecycleOp::Shutdown, wsl::LifecycleShutdown},
}};

constexpr NameTable<LaunchKind, 3> kLaunchNames = {{
    {LaunchKind::Terminal, wsl::LaunchTerminal},
    {LaunchKind::Explorer, wsl::LaunchExplorer},
    {LaunchKind::IDE, wsl::LaunchIDE},
}};

}  // namespace

std::string_view toName(LifecycleOp op) { return nameIn(kLifecycleNames, op); }

std::optional<LifecycleOp> lifecycleOpNamed(std::string_view name) {
  return valueIn(kLifecycleNames, name);
}

std::string_view toName(LaunchKind kind) { return nameIn(kLaunchNames, kind); }

void App::AskLifecycle(LifecycleOp op, const wsl::Distro& d) {
  switch (op) {
    case LifecycleOp::Stop: Confirm = app::Confirm{.Kind = ConfirmKind::Stop, .Distro = d}; break;
    case LifecycleOp::Restart:
      Confirm = app::Confirm{.Kind = ConfirmKind::Restart, .Distro = d};
      break;
    case LifecycleOp::Unregister:
      Confirm = app::Confirm{.Kind = ConfirmKind::Unregister, .Distro = d};
      break;
    // Shutdown's confirmation carries no distribution, unlike the other three.
    case LifecycleOp::Shutdown: Confirm = app::Confirm{.Kind = ConfirmKind::Shutdown}; break;
    case LifecycleOp::Start:
    // These two skip the confirmation and run at once.
    case LifecycleOp::Default: runLifecycle(op, d); break;
  }
}

void App::runLifecycle(LifecycleOp op, const wsl::Distro& d) {
  // The answer goes where the user asked, even if they move on meanwhile.
  std::string place = here();
  // Unregistering is tracked as a task, keyed by the installation so that a
  // second unregister of the same one is refused while the first runs.
  if (op == LifecycleOp::Unregister && Tasks) {
    // The work captures Backend and a copy of d by value, so it does not depend on the caller's
    // distribution staying alive.
    auto submitted =
        Tasks->Submit(taskContext(), "unregister:" + identity(d), "unregister",
                      t("distro.unregister") + " " + d.Name,
                      [b = Backend, d](const quill::Context& ctx, const tasks::StageFunc& stage) {
                        stage("注销发行版");
                        return b->Lifecycle(ctx, toName(LifecycleOp::Unregister), d);
                      });
    if (submitted) {
      // The task's end is posted at `place` later, when settleTaskNotices sees it finish.
      watchTask(*submitted, std::move(place));
    } else {
      Notices.post(place, NoticeTone::Error, submitted.error().message());
    }
    // Redraw in both cases, so the new task or the error shows.
    invalidate();
    return;
  }
  const std::string id = identity(d);
  // insert_or_assign replaces an earlier run of the same installation and resets Ended to false;
  // lifecycleInProgress reports this Op meanwhile.
  LifecycleBusy.insert_or_assign(id, LifecycleRun{.Op = op});
  async(
      *this,
      [b = Backend, op, d](const quill::Context& ctx) { return b->Lifecycle(ctx, toName(op), d); },
      [this, place = std::move(place), id](Status result) {
        // A failure clears the busy mark at once, since no new state will follow.
        if (!result) {
          LifecycleBusy.erase(id);
          Notices.post(place, NoticeTone::Error, result.error().message());
          return;
        }
        // Busy until the list that shows the new state arrives.
        if (auto it = LifecycleBusy.find(id); it != LifecycleBusy.end()) it->second.Ended = true;
        // Success clears an earlier error at the same place but leaves a success notice.
        if (const PageNotice* n = Notices.find(place); n && n->Tone == NoticeTone::Error)
          Notices.dismiss(place);
        // The busy mark stays, with Ended set, until endLifecycleRuns erases it.
        Refresh();
      });
}

void App::Launch(LaunchKind kind, const wsl::Distro& d, std::string_view cmd) {
  // Indexed by the LaunchKind value, so this order must match the enum: Terminal, Explorer, IDE.
  static constexpr std::array<std::string_view, 3> kOpening = {
      "distro.openingTerminal", "distro.openingExplorer", "distro.openingIDE"};
  std::string place = here();
  // A success tone, so it fades after kSuccessSeconds unless a failure replaces it with an error
  // at the same place.
  Notices.post(place, NoticeTone::Success, t(kOpening[static_cast<std::size_t>(kind)]));
  invalidate();
  async(
      *this,
      [b = Backend, kind, d, cmd = std::string(cmd)](const quill::Context& ctx) {
        return b->Launch(ctx, toName(kind), d, cmd);
      },
      [this, place = std::move(place)](Status result) {
        // On success nothing more is posted; the opening notice stays.
        if (!result) Notices.post(place, NoticeTone::Error, result.error().message());
      });
}

}  // namespace quill::app
