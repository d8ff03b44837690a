// The operations of the install and backup pages: each is checked on the UI
// thread and then handed to the task manager as one task whose work reports
// a stage and makes one backend call. Whether paths are absolute, the name
// is free and the folder new is the WSL client's check inside the task.
#include "app/pages/install/install_backup.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/core/app.h"
#include "core/strings.h"

namespace quill::app {

namespace {

bool asciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string creationKey(std::string_view name) {
  return "create:" + core::toLowerAscii(core::trimUnicodeSpace(name));
}

bool isAbsPath(std::string_view path) {
  if (path.empty()) return false;
  if (std::filesystem::path(path).is_absolute()) return true;
  if (path.size() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') && asciiLetter(path[0])) {
    return true;
  }
  return path.starts_with("\\\\") || path.starts_with("//");
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::filesystem::path joined = (std::filesystem::path(dir) / std::filesystem::path(name)).lexically_normal();
  // A cleaned path names the folder itself, never "folder/".
  if (!joined.has_filename() && joined.has_parent_path() && joined != joined.root_path()) {
    joined = joined.parent_path();
  }
  return joined.string();
}

std::string joinInstallDir(std::string_view parent, std::string_view name) {
  return joinPath(parent, name.empty() ? std::string_view("WSL-Environment") : name);
}

void App::Install(std::string_view name) {
  if (!Tasks) return;
  auto submitted = Tasks->Submit(
      taskContext(), creationKey(name), "install", t("install.install") + " " + std::string(name),
      [b = Backend, name = std::string(name)](const quill::Context& ctx, const tasks::StageFunc& stage) {
        stage("下载并安装");
        return b->Install(ctx, name);
      });
  if (!submitted) Toast = submitted.error().message();
  invalidate();
}

void App::DoImport() {
  const std::string name(core::trimUnicodeSpace(ImportName));
  const std::string dir(core::trimUnicodeSpace(ImportDir));
  const std::string archive(core::trimUnicodeSpace(ImportArchive));
  BackupErr.clear();
  if (name.empty() || dir.empty() || archive.empty()) {
    BackupErr = t("backup.needImport");
    invalidate();
    return;
  }
  if (Tasks) {
    auto submitted = Tasks->Submit(
        taskContext(), creationKey(name), "import", t("backup.import") + " " + name,
        [b = Backend, name, dir, archive](const quill::Context& ctx, const tasks::StageFunc& stage) {
          stage("校验并导入");
          return b->Import(ctx, name, dir, archive);
        });
    if (!submitted) BackupErr = submitted.error().message();
  }
  invalidate();
}

void App::DoExport() {
  std::optional<wsl::Distro> d = SelectedDistro();
  const std::string path(core::trimUnicodeSpace(ExportPath));
  if (!d || path.empty()) {
    BackupErr = t("backup.needExport");
    invalidate();
    return;
  }
  BackupErr.clear();
  if (Tasks) {
    auto submitted = Tasks->Submit(
        taskContext(), "export:" + d->Name, "export", t("backup.export") + " " + d->Name,
        [b = Backend, d = *d, path](const quill::Context& ctx, const tasks::StageFunc& stage) {
          stage("导出到 tar");
          return b->Export(ctx, d, path);
        });
    if (!submitted) BackupErr = submitted.error().message();
  }
  invalidate();
}

void App::DoClone() {
  std::optional<wsl::Distro> d = SelectedDistro();
  const std::string name(core::trimUnicodeSpace(CloneName));
  const std::string dir(core::trimUnicodeSpace(CloneDir));
  if (!d || name.empty() || dir.empty()) {
    BackupErr = t("backup.needClone");
    invalidate();
    return;
  }
  BackupErr.clear();
  if (Tasks) {
    auto submitted = Tasks->Submit(
        taskContext(), creationKey(name), "clone", t("backup.clone") + " " + d->Name,
        [b = Backend, d = *d, name, dir](const quill::Context& ctx, const tasks::StageFunc& stage) {
          stage("导出临时 tar");
          return b->Clone(ctx, d, name, dir);
        });
    if (!submitted) BackupErr = submitted.error().message();
  }
  invalidate();
}

}  // namespace quill::app
