#include "wsl/backup.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/strings.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;

bool isAbsolute(std::string_view p) { return core::pathFromUtf8(p).is_absolute(); }

// Only "no such file" makes a folder free; anything else (it exists, it is a
// dangling link, it cannot be looked at) counts as taken.
bool folderFree(const std::string& dir) {
  std::error_code ec;
  (void)fs::symlink_status(core::pathFromUtf8(dir), ec);
  return ec == std::errc::no_such_file_or_directory;
}

// The extension after the last "." of the last path element, lower-cased,
// with its dot; empty when the element has no dot.
std::string extensionOf(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {};
  return core::toLowerAscii(base.substr(dot));
}

// `dir` without trailing separators, so its parent is the folder that
// contains it rather than the folder itself.
fs::path withoutTrailingSeparators(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && (d.back() == '/' || d.back() == fs::path::preferred_separator)) {
    d.pop_back();
  }
  return core::pathFromUtf8(d);
}

void removeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

void removeTreeQuietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

// Creates `folder` and its missing parents one by one, each exclusively, and
// returns those this call made, outermost first. On failure the ones made so
// far are removed again.
Result<std::vector<fs::path>> createNewFolder(const fs::path& folder) {
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    (void)fs::symlink_status(p, ec);
    if (ec != std::errc::no_such_file_or_directory && p != folder) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::reverse(missing.begin(), missing.end());
  std::vector<fs::path> made;
  for (const fs::path& p : missing) {
    Status created = core::createPrivateDir(p);
    if (created) {
      made.push_back(p);
      continue;
    }
    // A parent that appeared meanwhile is someone else's; the folder itself
    // must be new.
    if (created.error().is(ErrorKind::AlreadyExists) && p != folder) continue;
    for (auto it = made.rbegin(); it != made.rend(); ++it) removeQuietly(*it);
    return fail(created.error());
  }
  return made;
}

// Removes the folders `made` (outermost first) from the innermost out, each
// only while empty; true when none is left.
bool removeEmptyFolders(const std::vector<fs::path>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    std::error_code ec;
    if (!fs::remove(*it, ec) || ec) return false;
  }
  return true;
}

// A new file beside `target` for wsl.exe to write into, named
// PartialExportPrefix + random + target's name, created exclusively.
Result<fs::path> claimPartialFile(const fs::path& target) {
  std::random_device random;
  for (int attempt = 0;; ++attempt) {
    std::string tag = quill::format("%08x-", static_cast<uint64_t>(random()));
    fs::path name = core::pathFromUtf8(std::string(PartialExportPrefix) + tag);
    name += target.filename();
    fs::path partial = target.parent_path() / name;
    auto made = core::createExclusive(partial);
    if (made) return partial;
    if (!made.error().is(ErrorKind::AlreadyExists) || attempt == 8) return fail(made.error());
  }
}

// wsl.exe --export of `d` into the existing file `file`. On a failure that
// was not a cancellation the file is removed.
Status runExport(Client& client, const Context& ctx, const Distro& d, const fs::path& file,
                 const std::vector<std::string>& formatOption) {
  std::vector<std::string> args = {"--export", d.Name, core::utf8FromPath(file)};
  args.insert(args.end(), formatOption.begin(), formatOption.end());
  auto exported = client.call(ctx, CallLimit::Unlimited, "", std::move(args));
  if (exported) return ok();
  // After a cancellation wsl.exe may still be writing the file.
  if (!ctx.err()) removeQuietly(file);
  return fail(exported.error());
}

}  // namespace

Status ValidateNewName(std::string_view name) {
  bool usable =
      !name.empty() && !name.starts_with('-') && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-';
      });
  if (!usable) return fail("发行版名称无效", ErrorKind::InvalidArgument);
  return ok();
}

Status ValidateNewName(std::string_view name, const std::vector<Distro>& installed) {
  QUILL_TRY(ValidateNewName(name));
  for (const Distro& d : installed) {
    if (core::equalFoldAscii(d.Name, name)) {
      return fail("发行版名称已存在", ErrorKind::AlreadyExists);
    }
  }
  return ok();
}

Status Client::ValidateImportTarget(const Context& ctx, std::string_view name,
                                    const std::string& dir) {
  QUILL_TRY(ValidateNewName(name));
  if (!isAbsolute(dir)) return fail("请使用绝对安装路径", ErrorKind::InvalidArgument);
  if (!folderFree(dir)) {
    return fail("安装目录已占用，必须指定尚不存在的目录", ErrorKind::AlreadyExists);
  }
  QUILL_ASSIGN_OR_RETURN(std::vector<Distro> listed, List(ctx));
  return ValidateNewName(name, listed);
}

Status Client::validateImport(const Context& ctx, std::string_view name, const std::string& dir,
                              const std::string& archive) {
  QUILL_TRY(ValidateNewName(name));
  if (!isAbsolute(dir) || !isAbsolute(archive)) {
    return fail("请使用绝对路径", ErrorKind::InvalidArgument);
  }
  std::string ext = extensionOf(archive);
  if (ext == ".vhd" || ext == ".vhdx") {
    return fail("归档不能是 .vhd/.vhdx 虚拟磁盘；请使用 tar 归档导入", ErrorKind::InvalidArgument);
  }
  std::error_code ec;
  const fs::path archivePath = core::pathFromUtf8(archive);
  fs::file_status st = fs::status(archivePath, ec);
  if (ec) return fail(systemError("stat " + archive, ec));
  if (!fs::is_regular_file(st) || fs::file_size(archivePath, ec) == 0 || ec) {
    return fail("归档必须是非空普通文件", ErrorKind::InvalidArgument);
  }
  if (!folderFree(dir)) {
    return fail("安装目录已占用，必须指定尚不存在的目录（含已有 VHD 时拒绝）",
                ErrorKind::AlreadyExists);
  }
  QUILL_ASSIGN_OR_RETURN(std::vector<Distro> listed, List(ctx));
  return ValidateNewName(name, listed);
}

Status Client::Import(const Context& ctx, std::string_view name, const std::string& dir,
                      const std::string& archive) {
  QUILL_TRY(validateImport(ctx, name, dir, archive));
  // Exclusive: a folder that appeared since the check is not taken over.
  QUILL_ASSIGN_OR_RETURN(std::vector<fs::path> made,
                         createNewFolder(withoutTrailingSeparators(dir)));
  auto imported = call(ctx, CallLimit::Unlimited, "",
                       {"--import", std::string(name), dir, archive, "--version", "2"});
  if (!imported) {
    // Our folders go while empty, unless a cancelled WSL may still fill them.
    if (!ctx.err() && removeEmptyFolders(made)) {
      return fail(errorf("导入失败: %w", imported.error()));
    }
    // The folder may already hold a half-registered disk; the user decides.
    return fail(errorf("导入失败；未删除安装目录，请检查注册状态: %w", imported.error()));
  }
  return ok();
}

Result<std::vector<std::string>> Client::formatArgs(const Context& ctx, std::string_view format) {
  QUILL_ASSIGN_OR_RETURN(Capabilities c, Probe(ctx));
  if (!c.Format) {
    std::string text = quill::format(
        "当前 WSL 不支持 --export --format；请改用 .tar 扩展名，否则 .%s 里的内容与扩展名不符",
        std::string(format));
    return fail(std::move(text), ErrorKind::Unsupported);
  }
  return std::vector<std::string>{"--format", std::string(format)};
}

Result<std::vector<std::string>> Client::exportFormat(const Context& ctx, std::string_view path) {
  std::string p = core::toLowerAscii(path);
  if (p.ends_with(".tar.gz") || p.ends_with(".tgz")) return formatArgs(ctx, "tar.gz");
  if (p.ends_with(".tar.xz") || p.ends_with(".txz")) return formatArgs(ctx, "tar.xz");
  if (p.ends_with(".gz") || p.ends_with(".xz")) {
    return fail("无法从扩展名推断导出格式；请使用 .tar、.tar.gz 或 .tar.xz",
                ErrorKind::InvalidArgument);
  }
  return std::vector<std::string>{};
}

Status Client::Export(const Context& ctx, const Distro& d, const std::string& path,
                      ExistingFile existing) {
  QUILL_TRY(ValidateName(d.Name));
  if (!isAbsolute(path)) return fail("请使用绝对路径", ErrorKind::InvalidArgument);
  QUILL_ASSIGN_OR_RETURN(std::vector<std::string> formatOption, exportFormat(ctx, path));

  // Claiming the name first means an existing file is never overwritten, not
  // even by wsl.exe; the claim stays empty until the archive is complete. A
  // file the user agreed to replace stays as it is until then.
  const fs::path target = core::pathFromUtf8(path);
  bool claimed = false;
  if (auto made = core::createExclusive(target); made) {
    claimed = true;
  } else if (!made.error().is(ErrorKind::AlreadyExists)) {
    return fail(made.error());
  } else if (existing != ExistingFile::Replace) {
    return fail(quill::format("无法导出到 %s: 文件已存在，导出不会覆盖已有文件", path),
                ErrorKind::AlreadyExists);
  }
  // WSL never sees the claim, so it goes on every failure.
  auto dropClaim = [&] {
    if (claimed) removeQuietly(target);
  };
  auto partial = claimPartialFile(target);
  if (!partial) {
    dropClaim();
    return fail(partial.error());
  }
  Status exported = runExport(*this, ctx, d, *partial, formatOption);
  if (!exported) {
    // The partial file stays only when WSL may still be writing it.
    dropClaim();
    if (!ctx.err()) return exported;
    return fail(errorf("导出已取消，未完成的文件保留在 %s，请确认 WSL 作业结束后删除: %w",
                       core::utf8FromPath(*partial), exported.error()));
  }
  if (Status moved = core::renameFile(*partial, target); !moved) {
    dropClaim();
    return fail(errorf("导出完成，但无法改名为 %s；归档保留在 %s: %w", path,
                       core::utf8FromPath(*partial), moved.error()));
  }
  return ok();
}

Status Client::Clone(const Context& ctx, const Distro& d, std::string_view name,
                     const std::string& dir) {
  QUILL_TRY(ValidateName(d.Name));
  // The new name and folder are checked before anything is exported.
  QUILL_TRY(ValidateImportTarget(ctx, name, dir));
  QUILL_ASSIGN_OR_RETURN(fs::path folder, core::makeTempDir(CloneTempPrefix));
  const fs::path archive = folder / core::pathFromUtf8(CloneArchiveName);

  // The folder goes unless a cancelled wsl.exe may still be using the archive.
  auto finish = [&](Status result) -> Status {
    if (result || !ctx.err()) {
      removeTreeQuietly(folder);
      return result;
    }
    return fail(errorf("客户端取消，临时归档保留在 %s，请确认 WSL 作业结束后清理: %w",
                       core::utf8FromPath(folder), result.error()));
  };

  // The folder is ours alone, so wsl.exe writes the archive in place.
  if (auto made = core::createExclusive(archive); !made) return finish(fail(made.error()));
  auto exported = runExport(*this, ctx, d, archive, {});
  if (!exported) return finish(std::move(exported));
  return finish(Import(ctx, name, dir, core::utf8FromPath(archive)));
}

}  // namespace quill::wsl
