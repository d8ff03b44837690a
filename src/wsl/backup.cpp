#include "wsl/backup.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

Status Client::ValidateImportTarget(const Context& ctx, std::string_view name,
                                    const std::string& dir) {
  QUILL_TRY(ValidateName(name));
  if (!isAbsolute(dir)) return fail("请使用绝对安装路径", ErrorKind::InvalidArgument);
  if (!folderFree(dir)) {
    return fail("安装目录已占用，必须指定尚不存在的目录", ErrorKind::AlreadyExists);
  }
  QUILL_ASSIGN_OR_RETURN(std::vector<Distro> listed, List(ctx));
  for (const auto& d : listed) {
    // wsl.exe treats names without regard to letter case.
    if (core::equalFoldAscii(d.Name, name)) {
      return fail("发行版名称已存在", ErrorKind::AlreadyExists);
    }
  }
  return ok();
}

Status Client::validateImport(const Context& ctx, std::string_view name, const std::string& dir,
                              const std::string& archive) {
  QUILL_TRY(ValidateName(name));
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
  for (const auto& d : listed) {
    if (d.Name == name) return fail("发行版名称已存在", ErrorKind::AlreadyExists);
  }
  return ok();
}

Status Client::Import(const Context& ctx, std::string_view name, const std::string& dir,
                      const std::string& archive) {
  QUILL_TRY(validateImport(ctx, name, dir, archive));
  fs::path folder = withoutTrailingSeparators(dir);
  if (fs::path parent = folder.parent_path(); !parent.empty()) {
    QUILL_TRY(core::createPrivateDirs(parent));
  }
  // Exclusive: a folder that appeared since the check is not taken over.
  QUILL_TRY(core::createPrivateDir(folder));
  auto imported = call(ctx, CallLimit::Unlimited, "",
                       {"--import", std::string(name), dir, archive, "--version", "2"});
  if (!imported) {
    // The folder may already hold a half-registered disk; the user decides.
    return fail(errorf("导入失败；未删除安装目录，请检查注册状态: %w", imported.error()));
  }
  return ok();
}

Result<std::vector<std::string>> Client::formatArgs(const Context& ctx, std::string_view format) {
  QUILL_ASSIGN_OR_RETURN(Capabilities c, Probe(ctx));
  if (!c.Format) {
    std::string text = quill::format(
        "当前 WSL 不支持 --export --format；请改用 .tar 扩展名，否则 %s 里的内容与扩展名不符",
        "." + std::string(format));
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

Status Client::Export(const Context& ctx, const Distro& d, const std::string& path) {
  QUILL_TRY(ValidateName(d.Name));
  if (!isAbsolute(path)) return fail("请使用绝对路径", ErrorKind::InvalidArgument);
  QUILL_ASSIGN_OR_RETURN(std::vector<std::string> formatOption, exportFormat(ctx, path));

  // Claiming the name first means an existing file is never overwritten, not
  // even by wsl.exe.
  QUILL_TRY(core::createExclusive(core::pathFromUtf8(path)));

  std::vector<std::string> args = {"--export", d.Name, path};
  args.insert(args.end(), formatOption.begin(), formatOption.end());
  auto exported = call(ctx, CallLimit::Unlimited, "", std::move(args));
  if (!exported) {
    // After a cancellation wsl.exe may still be writing the file.
    if (!ctx.err()) removeQuietly(core::pathFromUtf8(path));
    return fail(exported.error());
  }
  return ok();
}

Status Client::Clone(const Context& ctx, const Distro& d, std::string_view name,
                     const std::string& dir) {
  QUILL_ASSIGN_OR_RETURN(fs::path folder, core::makeTempDir(CloneTempPrefix));
  const std::string archive = core::utf8FromPath(folder / core::pathFromUtf8(CloneArchiveName));

  // The folder goes unless a cancelled wsl.exe may still be using the archive.
  auto finish = [&](Status result) -> Status {
    if (result || !ctx.err()) {
      removeTreeQuietly(folder);
      return result;
    }
    return fail(errorf("客户端取消，临时归档保留在 %s，请确认 WSL 作业结束后清理: %w",
                       core::utf8FromPath(folder), result.error()));
  };

  auto exported = Export(ctx, d, archive);
  if (!exported) return finish(std::move(exported));
  return finish(Import(ctx, name, dir, archive));
}

}  // namespace quill::wsl
