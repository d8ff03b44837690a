/*
 * Gives the pending confirmation its dialog text and performs it once confirmed. ConfirmRun checks
 * an unregister's typed name and then clears App::Confirm before dispatching. Lifecycle kinds go
 * to runLifecycle, Quit goes to OnQuitConfirmed and TaskCancel goes to the task manager. Page
 * kinds go to the handler a page registered for that kind.
 */
#include "app/core/confirm.h"

#include "app/core/app.h"
#include "core/strings.h"

namespace quill::app {

namespace {

// The handler a page registered for c's kind; nothing without one.
void runPageHandler(App& a, const Confirm& c) {
  if (auto it = a.pages.Confirmations.find(c.Kind); it != a.pages.Confirmations.end()) {
    it->second(a, c);
  }
}

}  // namespace

// Every kind not listed, such as Quit, Action or WriteConf, is drawn in the ordinary style.
bool confirmDanger(ConfirmKind kind) {
  switch (kind) {
    case ConfirmKind::Stop:
    case ConfirmKind::Restart:
    case ConfirmKind::Shutdown:
    case ConfirmKind::Unregister:
    case ConfirmKind::ClearConf:
    case ConfirmKind::ClearGlobal:
    case ConfirmKind::ActionDelete: return true;
    default: return false;
  }
}

// Only unregister and action deletion have titles of their own; every other kind shares the
// generic title, and confirmActionKey splits the button labels the same way.
std::string_view confirmTitleKey(ConfirmKind kind) {
  if (kind == ConfirmKind::Unregister) return "confirm.unregister.title";
  if (kind == ConfirmKind::ActionDelete) return "actions.deleteTitle";
  return "confirm.title";
}

std::string_view confirmActionKey(ConfirmKind kind) {
  if (kind == ConfirmKind::Unregister) return "confirm.unregister.action";
  if (kind == ConfirmKind::ActionDelete) return "actions.deleteConfirm";
  return "common.confirm";
}

// Kinds keyed by an ID look the item up again when the body is built, so an action or task that is
// gone by then yields an empty body.
std::string App::confirmBody(const app::Confirm& c) const {
  const std::string& name = c.Distro.Name;
  switch (c.Kind) {
    case ConfirmKind::Stop: return t("confirm.stop.body", name);
    case ConfirmKind::Restart: return t("confirm.restart.body", name);
    case ConfirmKind::Shutdown: return t("confirm.shutdown.body");
    case ConfirmKind::Unregister: return t("confirm.unregister.body", name);
    case ConfirmKind::Quit: return t("quit.busy");
    case ConfirmKind::Action:
      if (!Actions) return {};
      for (const actions::Action& a : Actions->List()) {
        if (a.ID == c.Input) return t("actions.confirmRun", name, a.Name);
      }
      return {};
    case ConfirmKind::Manage: return t("manage.confirm", name, c.Input, c.Text);
    case ConfirmKind::ReadConf: return t("settings.confirmStartRead", name);
    case ConfirmKind::WriteConf: return t("settings.confirmStartWrite", name);
    case ConfirmKind::ClearConf: return t("conf.clearConfirm");
    case ConfirmKind::TaskCancel: {
      if (!Tasks) return {};
      auto task = Tasks->Task(c.Input);
      return task ? t("confirm.cancelTask", task->Title) : std::string();
    }
    case ConfirmKind::ClearGlobal: return t("conf.clearGlobal");
    case ConfirmKind::ActionDelete: return t("actions.deleteBody", c.Text);
  }
  return {};
}

void App::ConfirmRun() {
  if (!Confirm) return;
  // The typed name is compared after trimming Unicode space, so " Ubuntu " confirms Ubuntu; a
  // mismatch keeps the dialog open with its error line set.
  if (Confirm->Kind == ConfirmKind::Unregister &&
      core::trimUnicodeSpace(Confirm->Input) != std::string_view(Confirm->Distro.Name)) {
    Confirm->Err = t("confirm.nameMismatch");
    return;
  }
  // Cleared first: what runs below may raise a confirmation of its own.
  app::Confirm c = std::move(*Confirm);
  Confirm.reset();

  switch (c.Kind) {
    case ConfirmKind::Stop: runLifecycle(LifecycleOp::Stop, c.Distro); break;
    case ConfirmKind::Restart: runLifecycle(LifecycleOp::Restart, c.Distro); break;
    case ConfirmKind::Unregister: runLifecycle(LifecycleOp::Unregister, c.Distro); break;
    // Shutdown acts on every distribution, so it carries an empty target.
    case ConfirmKind::Shutdown: runLifecycle(LifecycleOp::Shutdown, wsl::Distro{}); break;
    case ConfirmKind::Quit:
      if (OnQuitConfirmed) OnQuitConfirmed();
      break;
    case ConfirmKind::TaskCancel: {
      // Confirm is already cleared, so without a task manager the confirmation is simply dropped.
      if (!Tasks) return;
      Status cancelled = Tasks->Cancel(c.Input);
      if (cancelled) {
        Notices.post(here(), NoticeTone::Success, t("task.cancelHint"));
      } else {
        // A failed cancel shows the error's own message as an error notice.
        Notices.post(here(), NoticeTone::Error, cancelled.error().message());
      }
      break;
    }
    case ConfirmKind::ClearGlobal:
      // The handler runs only if the global file's path and text still match those copied when the
      // dialog was raised; otherwise the page's error line is set instead.
      if (c.Input != ConfigPage.Global.Path || c.Original != ConfigPage.Global.Original) {
        ConfigPage.Global.Err = "配置目标已变化，请重新读取";
        return;
      }
      runPageHandler(*this, c);
      break;
    case ConfirmKind::ActionDelete:
      runPageHandler(*this, c);
      // After the handler runs, an editor open on the deleted action is closed.
      if (ActionsPage.EditingID == c.Input) {
        ActionsPage.EditorOpen = false;
        ActionsPage.EditingID.clear();
      }
      break;
    case ConfirmKind::Action:
    case ConfirmKind::Manage:
    case ConfirmKind::ReadConf:
    case ConfirmKind::WriteConf:
    case ConfirmKind::ClearConf: runPageHandler(*this, c); break;
  }
}

}  // namespace quill::app
