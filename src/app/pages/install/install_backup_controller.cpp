// The operations of the install and backup pages: the catalogue fetch, and
// the forms, each checked on the UI thread and then handed to the task
// manager as one task whose work reports a stage and makes one backend call.
// A new name is checked against the list here (its page shows why at the
// field); whether paths are absolute, the folder new and the name still free
// is the WSL client's check inside the task.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/app.h"
#include "app/core/async.h"
#include "app/pages/install/install_backup.h"
#include "app/pages/install/new_name.h"
#include "core/strings.h"

namespace quill::app {

namespace {

// One install or backup operation as its task runs it.
struct FormTask {
  std::string key;
  std::string kind;
  std::string title;
  std::string stage;  // reported before the call; fixed, not translated
  std::function<Status(const quill::Context&)> call;
};

// Hands `task` to the task manager (nothing without one); a refusal comes
// back as the error. The task's end is reported where the user submitted it.
Status submit(App& app, FormTask task, std::string place) {
  if (!app.Tasks) return ok();
  auto submitted = app.Tasks->Submit(
      app.taskContext(), std::move(task.key), std::move(task.kind), std::move(task.title),
      [stage = std::move(task.stage), call = std::move(task.call)](const quill::Context& ctx,
                                                                   const tasks::StageFunc& report) {
        report(stage);
        return call(ctx);
      });
  if (!submitted) return fail(submitted.error());
  app.watchTask(*submitted, std::move(place));
  return ok();
}

// A backup form's end, on the form's own tab (where its task's end goes
// too): `incomplete` (a catalogue
// key) when the form gave no task, else the task's refusal, if any. True
// when the task was submitted.
bool submitBackupForm(App& app, BackupTab tab, std::optional<FormTask> task,
                      std::string_view incomplete) {
  const std::string place = App::placeOf(tab);
  bool submitted = false;
  if (!task) {
    app.Notices.post(place, NoticeTone::Error, app.t(incomplete));
  } else if (Status status = submit(app, std::move(*task), place); !status) {
    app.Notices.post(place, NoticeTone::Error, status.error().message());
  } else {
    app.Notices.dismiss(place);
    submitted = true;
  }
  app.invalidate();
  return submitted;
}

std::string trimmed(std::string_view text) { return std::string(core::trimUnicodeSpace(text)); }

}  // namespace

void App::RefreshOnline() {
  async(
      *this, [b = Backend](const quill::Context& ctx) { return b->Online(ctx); },
      [this](Result<std::vector<wsl::Online>> listed) {
        if (!listed) {
          InstallPage.OnlineErr = listed.error().message();
          InstallPage.Online.clear();
          return;
        }
        InstallPage.OnlineErr.clear();
        InstallPage.Online = std::move(*listed);
      });
}

void App::Install(std::string_view name) {
  if (!Tasks) return;
  const std::string place = here();
  if (isInstalled(name, Distros)) {
    Notices.post(place, NoticeTone::Error, t("install.alreadyInstalled", name));
    invalidate();
    return;
  }
  Status submitted =
      submit(*this,
             {.key = creationKey(name),
              .kind = "install",
              .title = t("install.install") + " " + std::string(name),
              .stage = "下载并安装",
              .call = [b = Backend, name = std::string(name)](
                          const quill::Context& ctx) { return b->Install(ctx, name); }},
             place);
  if (!submitted) Notices.post(place, NoticeTone::Error, submitted.error().message());
  invalidate();
}

void App::DoImport() {
  const std::string name = trimmed(BackupPage.ImportName);
  const std::string dir = trimmed(BackupPage.ImportDir);
  const std::string archive = trimmed(BackupPage.ImportArchive);
  if (!name.empty() && !newNameError(Lang, name, Distros).empty()) {
    // Refused at the field, which says why.
    Notices.dismiss(placeOf(BackupTab::Import));
    invalidate();
    return;
  }
  std::optional<FormTask> task;
  if (!name.empty() && !dir.empty() && !archive.empty()) {
    task = FormTask{.key = creationKey(name),
                    .kind = "import",
                    .title = t("backup.import") + " " + name,
                    .stage = "校验并导入",
                    .call = [b = Backend, name, dir, archive](const quill::Context& ctx) {
                      return b->Import(ctx, name, dir, archive);
                    }};
  }
  submitBackupForm(*this, BackupTab::Import, std::move(task), "backup.needImport");
}

void App::DoExport() {
  const std::optional<wsl::Distro> d = SelectedDistro();
  const std::string path = trimmed(BackupPage.ExportPath);
  const wsl::ExistingFile existing = path == trimmed(BackupPage.ExportPathFromDialog)
                                         ? wsl::ExistingFile::Replace
                                         : wsl::ExistingFile::Keep;
  std::optional<FormTask> task;
  if (d && !path.empty()) {
    task = FormTask{.key = "export:" + d->Name,
                    .kind = "export",
                    .title = t("backup.export") + " " + d->Name,
                    .stage = "导出到 tar",
                    .call = [b = Backend, d = *d, path, existing](const quill::Context& ctx) {
                      return b->Export(ctx, d, path, existing);
                    }};
  }
  // The dialog's consent covers one export.
  const bool replacing = task.has_value() && existing == wsl::ExistingFile::Replace;
  if (submitBackupForm(*this, BackupTab::Export, std::move(task), "backup.needExport") && replacing)
    BackupPage.ExportPathFromDialog.clear();
}

void App::DoClone() {
  const std::optional<wsl::Distro> d = SelectedDistro();
  const std::string name = trimmed(BackupPage.CloneName);
  const std::string dir = trimmed(BackupPage.CloneDir);
  if (!name.empty() && !newNameError(Lang, name, Distros).empty()) {
    Notices.dismiss(placeOf(BackupTab::Clone));  // refused at the field, which says why
    invalidate();
    return;
  }
  std::optional<FormTask> task;
  if (d && !name.empty() && !dir.empty()) {
    task = FormTask{.key = creationKey(name),
                    .kind = "clone",
                    .title = t("backup.clone") + " " + d->Name,
                    .stage = "导出临时 tar",
                    .call = [b = Backend, d = *d, name, dir](const quill::Context& ctx) {
                      return b->Clone(ctx, d, name, dir);
                    }};
  }
  submitBackupForm(*this, BackupTab::Clone, std::move(task), "backup.needClone");
}

}  // namespace quill::app
