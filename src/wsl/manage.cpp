#include "wsl/manage.h"

#include <re2/re2.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/format.h"
#include "core/paths.h"
#include "core/strings.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

const RE2& linuxUser() {
  static const RE2 re("^[a-z_][a-z0-9_-]{0,30}[$]?$");
  return re;
}

const RE2& resizeValue() {
  static const RE2 re("^[1-9][0-9]*(B|M|MB|G|GB|T|TB)$");
  return re;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Lexical clean with Windows rules: one separator "\", a drive ("C:") or UNC
// ("\\host\share") volume kept in front, "." dropped, ".." resolved (never
// above the root of a rooted path).
std::string cleanWindowsPath(std::string_view in) {
  std::string p(in);
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  std::string volume;
  size_t i = 0;
  if (p.size() >= 2 && isAsciiLetter(p[0]) && p[1] == ':') {
    volume = p.substr(0, 2);
    i = 2;
  } else if (p.size() > 2 && p[0] == '\\' && p[1] == '\\' && p[2] != '\\') {
    size_t hostEnd = p.find('\\', 2);
    if (hostEnd != std::string::npos) {
      size_t shareEnd = p.find('\\', hostEnd + 1);
      if (shareEnd == std::string::npos) shareEnd = p.size();
      if (shareEnd > hostEnd + 1) {
        volume = p.substr(0, shareEnd);
        i = shareEnd;
      }
    }
  }
  bool rooted = i < p.size() && p[i] == '\\';
  std::vector<std::string_view> parts;
  for (std::string_view part : core::split(std::string_view(p).substr(i), "\\")) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = volume;
  if (rooted) out += '\\';
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '\\';
    out += parts[k];
  }
  if (!rooted && parts.empty()) out += '.';
  return out;
}

// The long-path and NT forms name the same place as the plain one:
// \\?\C:\x and \??\C:\x are C:\x, \\?\UNC\host\share is \\host\share.
std::string withoutLongPathPrefix(std::string_view p) {
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  const bool prefixed = p.size() >= 4 && slash(p[0]) && slash(p[3]) &&
                        ((slash(p[1]) && p[2] == '?') || (p[1] == '?' && p[2] == '?'));
  if (!prefixed) return std::string(p);
  std::string_view rest = p.substr(4);
  if (rest.size() >= 4 && core::equalFoldAscii(rest.substr(0, 3), "UNC") && slash(rest[3])) {
    return "\\\\" + std::string(rest.substr(4));
  }
  return std::string(rest);
}

// The comparable form of a path: cleaned, no trailing separators, lower case.
// An empty path stays empty so that two unknown paths never compare equal.
std::string comparablePath(std::string_view p) {
  if (p.empty()) return {};
  std::string c = cleanWindowsPath(withoutLongPathPrefix(p));
  while (!c.empty() && (c.back() == '\\' || c.back() == '/')) c.pop_back();
  return core::toLowerAscii(c);
}

// The native lexical clean the target is passed to wsl.exe in.
std::string cleanNativePath(std::string_view value) {
  std::filesystem::path p = core::pathFromUtf8(value).lexically_normal();
  if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
  return core::utf8FromPath(p);
}

// Only "no such file" lets a move proceed; any other answer (exists, no
// permission, I/O error, a dangling link) counts as an existing target.
bool targetMissing(const std::string& path) {
  std::error_code ec;
  (void)std::filesystem::symlink_status(core::pathFromUtf8(path), ec);
  return ec == std::errc::no_such_file_or_directory;
}

// The command of one operation: wsl.exe's arguments and the value as passed
// on (for a move, the cleaned target folder).
struct Command {
  std::vector<std::string> args;
  std::string target;
};

// How a finished operation is confirmed against a fresh listing; the two
// formats wrap the listing's error with %w.
struct Verification {
  std::string_view listFailed;
  std::string_view matchFailed;
  bool (*reached)(const Distro& after, const std::string& target);
  std::string (*mismatch)(const Distro& after, const std::string& target);
};

// One management operation: its name, the option the installed WSL must
// offer for it, the check of its value (which gives the value as passed on),
// how the checked value becomes a command, what must hold for the
// installation as listed now (none: nothing), and how its result is
// verified (none: the exit status is the answer).
struct Operation {
  ManageOp op;
  std::string_view name;
  bool Capabilities::*supported;
  std::string_view unsupported;
  Result<std::string> (*check)(std::string_view value);
  Result<Command> (*command)(const Distro& d, const std::string& value);
  Status (*ready)(const Distro& before, const std::vector<Distro>& listed,
                  const std::string& target);
  std::optional<Verification> verify;
};

Result<std::string> moveTarget(std::string_view value) {
  if (!core::pathFromUtf8(value).is_absolute()) {
    return fail("目标必须为绝对路径", ErrorKind::InvalidArgument);
  }
  return cleanNativePath(value);
}

Result<Command> moveCommand(const Distro& d, const std::string& target) {
  if (!targetMissing(target)) return fail("目标目录必须尚不存在", ErrorKind::AlreadyExists);
  return Command{{"--manage", d.Name, "--move", target}, target};
}

Status moveReady(const Distro& before, const std::vector<Distro>&, const std::string& target) {
  if (before.Version != 2) {
    return fail("移动仅适用于 WSL 2；WSL 1 发行版没有可移动的 VHD 安装目录");
  }
  if (before.State != State::Stopped) return fail("请先明确停止目标发行版，再执行移动");
  if (nestedIn(before.Path, target)) {
    return fail("目标目录不能是当前安装目录本身或位于其内部", ErrorKind::InvalidArgument);
  }
  return ok();
}

Result<Command> resizeCommand(const Distro& d, const std::string& size) {
  return Command{{"--manage", d.Name, "--resize", size}, size};
}

Status resizeReady(const Distro& before, const std::vector<Distro>& listed, const std::string&) {
  if (before.Version != 2) return fail("磁盘扩容仅适用于 WSL 2");
  for (const auto& other : listed) {
    if (other.State != State::Stopped) {
      return fail("扩容前必须由用户明确关闭所有 WSL 发行版；本操作不会自动 shutdown");
    }
  }
  return ok();
}

Result<std::string> userName(std::string_view value) {
  if (!RE2::FullMatch(re2::StringPiece(value.data(), value.size()), linuxUser())) {
    return fail("Linux 用户名无效", ErrorKind::InvalidArgument);
  }
  return std::string(value);
}

Result<Command> userCommand(const Distro& d, const std::string& user) {
  return Command{{"--manage", d.Name, "--set-default-user", user}, user};
}

Result<std::string> versionNumber(std::string_view value) {
  if (value != "1" && value != "2") {
    return fail("WSL 版本只能为 1 或 2", ErrorKind::InvalidArgument);
  }
  return std::string(value);
}

Result<Command> versionCommand(const Distro& d, const std::string& version) {
  return Command{{"--set-version", d.Name, version}, version};
}

Status versionReady(const Distro& before, const std::vector<Distro>&, const std::string&) {
  if (before.State != State::Stopped) {
    return fail("请先明确停止目标发行版，再执行 WSL 版本转换");
  }
  return ok();
}

Result<std::string> sparseSwitch(std::string_view value) {
  std::string v = core::toLowerAscii(core::trimSpace(value));
  if (v != "true" && v != "false") {
    return fail("自动回收磁盘空间只能为 true 或 false", ErrorKind::InvalidArgument);
  }
  return v;
}

Result<Command> sparseCommand(const Distro& d, const std::string& on) {
  return Command{{"--manage", d.Name, "--set-sparse", on}, on};
}

// WSL changes the disk file itself, which it cannot do while it is in use.
Status sparseReady(const Distro& before, const std::vector<Distro>&, const std::string&) {
  if (before.Version != 2) return fail("自动回收磁盘空间仅适用于 WSL 2");
  if (before.State != State::Stopped) {
    return fail("请先明确停止目标发行版，再设置自动回收磁盘空间");
  }
  return ok();
}

const Operation kOperations[] = {
    {ManageOp::Move, "move", &Capabilities::Move, "当前 WSL 不支持 --manage --move", moveTarget,
     moveCommand, moveReady,
     Verification{
         "移动命令已执行，但刷新列表失败，请手动核对注册表安装路径: %w",
         "移动命令已执行，但无法在注册表中确认结果: %w",
         [](const Distro& after, const std::string& target) {
           return samePath(after.Path, target);
         },
         [](const Distro& after, const std::string& target) {
           return format(
               "移动命令已完成，但注册表安装路径为 %q，与目标 %q 不一致；请刷新核对，勿删除原目录",
               PathText{after.Path}, PathText{target});
         }}},
    {ManageOp::Resize, "resize", &Capabilities::Resize,
     "当前 WSL 不支持 --manage --resize（需支持该选项的 Store WSL，官方要求 2.5+）",
     normalizeResize, resizeCommand, resizeReady, std::nullopt},
    {ManageOp::User, "user", &Capabilities::DefaultUser,
     "当前 WSL 不支持 --set-default-user；可在发行版内修改 wsl.conf 的 [user] default", userName,
     userCommand, nullptr, std::nullopt},
    {ManageOp::Version, "version", &Capabilities::Convert, "当前 WSL 不支持 --set-version",
     versionNumber, versionCommand, versionReady,
     Verification{"转换命令已执行，但刷新列表失败，请手动核对版本: %w",
                  "转换命令已执行，但无法在列表中确认结果: %w",
                  [](const Distro& after, const std::string& target) {
                    return std::to_string(after.Version) == target;
                  },
                  [](const Distro& after, const std::string& target) {
                    return format("转换命令已完成，但列表显示版本为 %d，未达到目标 %s",
                                  after.Version, target);
                  }}},
    {ManageOp::Sparse, "sparse", &Capabilities::Sparse, "当前 WSL 不支持 --manage --set-sparse",
     sparseSwitch, sparseCommand, sparseReady, std::nullopt},
};

const Operation& operation(ManageOp op) {
  for (const Operation& o : kOperations) {
    if (o.op == op) return o;
  }
  return kOperations[0];  // unreachable: the table names every operation
}

}  // namespace

bool samePath(std::string_view a, std::string_view b) {
  std::string ca = comparablePath(a), cb = comparablePath(b);
  return !ca.empty() && !cb.empty() && ca == cb;
}

bool nestedIn(std::string_view source, std::string_view target) {
  std::string s = comparablePath(source), t = comparablePath(target);
  if (s.empty() || t.empty()) return false;
  return t == s || t.starts_with(s + "\\") || t.starts_with(s + "/");
}

Result<std::string> normalizeResize(std::string_view value) {
  std::string v = core::toUpperAscii(core::trimSpace(value));
  if (!RE2::FullMatch(v, resizeValue())) {
    return fail("容量应为正整数与单位（例如 256GB）；不支持小数，可用单位 B/MB/GB/TB",
                ErrorKind::InvalidArgument);
  }
  return v;
}

Result<std::string> checkManageValue(ManageOp op, std::string_view value) {
  return operation(op).check(value);
}

std::string_view toName(ManageOp op) { return operation(op).name; }

std::optional<ManageOp> manageOpNamed(std::string_view name) {
  for (const Operation& o : kOperations) {
    if (o.name == name) return o.op;
  }
  return std::nullopt;
}

Status Client::Manage(const Context& ctx, const Distro& d, ManageOp op, std::string_view value) {
  const Operation& o = operation(op);
  QUILL_TRY(ValidateName(d.Name));
  QUILL_ASSIGN_OR_RETURN(Capabilities c, Probe(ctx));
  if (!(c.*o.supported)) return fail(std::string(o.unsupported), ErrorKind::Unsupported);
  QUILL_ASSIGN_OR_RETURN(std::string checked, o.check(value));
  QUILL_ASSIGN_OR_RETURN(Command command, o.command(d, checked));

  QUILL_ASSIGN_OR_RETURN(auto listed, List(ctx));
  QUILL_ASSIGN_OR_RETURN(Distro before, matchDistro(listed, d));
  // wsl.exe names the distribution, so the name must still denote the
  // installation found by GUID; otherwise the command would act on whoever
  // holds the name now.
  if (before.Name != d.Name) {
    return fail("目标身份已变化：同名发行版的 GUID 已不同，请刷新列表", ErrorKind::Conflict);
  }
  // Preconditions are the user's to satisfy: nothing here stops or shuts
  // down a distribution on their behalf.
  if (o.ready) QUILL_TRY(o.ready(before, listed, command.target));

  auto ran = call(ctx, CallLimit::Unlimited, "", std::move(command.args));
  if (!ran) return fail(manageFailure(ctx, op, d, before, command.target, ran.error()));
  if (!o.verify) return ok();

  const Verification& v = *o.verify;
  auto after = List(ctx);
  if (!after) return fail(errorf(v.listFailed, after.error()));
  auto found = matchDistro(*after, d);
  if (!found) return fail(errorf(v.matchFailed, found.error()));
  if (v.reached(*found, command.target)) return ok();
  return fail(v.mismatch(*found, command.target));
}

Error Client::manageFailure(const Context& ctx, ManageOp op, const Distro& d, const Distro& before,
                            std::string_view value, const Error& cause) {
  if (ctx.done()) {
    return errorf("管理命令已取消；WSL 侧作业可能仍在进行，请刷新核对后再操作: %w", cause);
  }
  if (op != ManageOp::Move) return cause;

  // A failed move may still have moved some files; say exactly where things
  // stand so the user does not delete the copy WSL is using.
  auto listed = List(ctx);
  if (!listed) {
    return errorf("移动失败，且无法读取注册表核对安装路径；请不要删除原目录 %q: %w",
                  PathText{before.Path}, cause);
  }
  auto now = matchDistro(*listed, d);
  if (!now) {
    return errorf("移动失败，且注册表中已找不到该发行版；请自行核对原目录 %q 与目标 %q: %w",
                  PathText{before.Path}, PathText{value}, cause);
  }
  if (samePath(now->Path, before.Path)) {
    return errorf("移动失败，安装目录仍为 %q（原目录未被删除）: %w", PathText{now->Path}, cause);
  }
  return errorf(
      "移动失败，但注册表路径已变为 %q；请核对原目录 %q 与目标目录 %q 后再决定保留哪个: %w",
      PathText{now->Path}, PathText{before.Path}, PathText{value}, cause);
}

}  // namespace quill::wsl
