// --import and --export: real tar archives of a distribution's root, made
// and unpacked by the host's GNU tar.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/files.h"
#include "core/strings.h"
#include "wslsim/admin.h"
#include "wslsim/catalogue.h"
#include "wslsim/commands.h"
#include "wslsim/rootfs.h"
#include "wslsim/spawn.h"
#include "wslsim/vhdx.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDiskName = "ext4.vhdx";

int wslFailure(Call& c, std::string_view message, std::string_view code) {
  return failWith(c, message, code);
}

// Runs a host program with its standard error kept, so its complaint can be printed in
// our own encoding instead of interleaving raw UTF-8 with UTF-16 text.
struct RunOutcome {
  int status = 0;
  std::string errors;
};

Result<RunOutcome> runKeepingErrors(const std::vector<std::string>& argv, SpawnIo io = {}) {
  int mem = ::memfd_create("tar-stderr", MFD_CLOEXEC);
  if (mem < 0) return fail(systemError("memfd_create", errno));
  UniqueFd errFd(mem);
  io.err = mem;
  // Fast compression: archives here are test data, not backups to keep.
  ::setenv("XZ_OPT", "-1", 0);
  QUILL_ASSIGN_OR_RETURN(int status, runProgram(argv, io));
  RunOutcome out{status, {}};
  ::lseek(mem, 0, SEEK_SET);
  char buf[4096];
  ssize_t n = 0;
  while (out.errors.size() < 16384 && (n = ::read(mem, buf, sizeof buf)) > 0) {
    out.errors.append(buf, static_cast<size_t>(n));
  }
  out.errors = std::string(core::trimSpace(out.errors));
  return out;
}

// Standard input saved to a file in the home, so tar can detect compression.
Result<fs::path> spoolStdin(const Home& home) {
  QUILL_TRY(core::createPrivateDirs(home.dir()));
  std::string pattern = (home.dir() / ".import-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(systemError("create " + pattern, errno));
  UniqueFd out(fd);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::unlink(name.data());
      return fail(systemError("read standard input", errno));
    }
    if (n == 0) break;
    if (auto st = core::writeAll(fd, std::string_view(buf, static_cast<size_t>(n))); !st) {
      ::unlink(name.data());
      return fail(st.error());
    }
  }
  return fs::path(name.data());
}

}  // namespace

int importCommand(Call& c, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  int version = c.state.defaultVersion;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--version") {
      if (i + 1 >= args.size() || (args[i + 1] != "1" && args[i + 1] != "2")) {
        return invalidArgument(c, i + 1 < args.size() ? args[i + 1] : a);
      }
      version = args[++i] == "1" ? 1 : 2;
    } else if (a == "--vhd") {
      return wslFailure(c, "Importing a virtual disk is not supported by the simulated WSL.",
                        "Wsl/Service/RegisterDistro/E_NOTIMPL");
    } else if (positional.size() < 3 && (a == "-" || a.empty() || a.front() != '-')) {
      positional.push_back(a);
    } else {
      return invalidArgument(c, a);
    }
  }
  if (positional.size() != 3) return invalidArgument(c, args.back());
  const std::string& name = positional[0];
  if (!isStrictDistroName(name)) {
    return wslFailure(c, "Invalid distribution name: '" + name + "'.",
                      "Wsl/Service/RegisterDistro/E_INVALIDARG");
  }
  if (c.state.findByName(name) != nullptr) {
    return wslFailure(c, "A distribution with the supplied name already exists.",
                      "Wsl/Service/RegisterDistro/ERROR_ALREADY_EXISTS");
  }
  fs::path dir = fs::absolute(positional[1]).lexically_normal();
  std::error_code ec;
  if (fs::exists(dir / kDiskName, ec)) {
    return wslFailure(c, "The supplied install location is already in use.",
                      "Wsl/Service/RegisterDistro/ERROR_FILE_EXISTS");
  }
  fs::path archive;
  std::optional<fs::path> spooled;
  if (positional[2] == "-") {
    auto s = spoolStdin(c.home);
    if (!s) return wslFailure(c, s.error().message(), "Wsl/Service/RegisterDistro/E_FAIL");
    spooled = *s;
    archive = *s;
  } else {
    archive = fs::absolute(positional[2]);
    if (!fs::is_regular_file(archive, ec)) {
      return wslFailure(c, "The system cannot find the file specified.",
                        "Wsl/Service/RegisterDistro/ERROR_FILE_NOT_FOUND");
    }
  }
  auto cleanupSpool = [&] {
    if (spooled) fs::remove(*spooled, ec);
  };

  c.console.out("Import in progress, this may take a few minutes.\n");
  fs::create_directories(dir, ec);
  if (ec) {
    cleanupSpool();
    return wslFailure(c, "The install location could not be created: " + dir.string(),
                      "Wsl/Service/RegisterDistro/ERROR_PATH_NOT_FOUND");
  }

  Distro d;
  d.name = name;
  d.id = newGuid();
  d.root = (c.home.rootsDir() / d.id.substr(1, 36)).string();
  d.basePath = dir.string();
  d.version = version;
  d.user = "root";  // as on a real import: root until wsl.conf or --manage says otherwise
  d.diskBytes = version == 2 ? DefaultDiskBytes : 0;
  auto removeRoot = [&] {
    if (c.home.ownsRoot(d.root)) fs::remove_all(d.root, ec);
  };

  fs::create_directories(d.root, ec);
  std::vector<std::string> tar = {"tar", "--numeric-owner", "-C", d.root, "-xf", archive.string()};
  if (::geteuid() != 0) tar.insert(tar.begin() + 1, "--no-same-owner");
  auto extracted = runKeepingErrors(tar);
  cleanupSpool();
  if (!extracted || extracted->status != 0) {
    removeRoot();
    std::string why = extracted ? extracted->errors : extracted.error().message();
    return wslFailure(c, "The archive could not be extracted.\n" + why,
                      "Wsl/Service/RegisterDistro/WSL_E_IMPORT_FAILED");
  }
  Status st = provisionRoot(c.home, d.root, flavorFor(""), d.user, Provision::FillMissing);
  if (st && version == 2) st = writeVhdx(dir / kDiskName, d.diskBytes);
  if (st) {
    if (auto reg = registerDistro(c.home, d); !reg) st = fail(reg.error());
  }
  if (!st) {
    removeRoot();
    if (version == 2) fs::remove(dir / kDiskName, ec);
    return wslFailure(c, st.error().message(), "Wsl/Service/RegisterDistro/E_FAIL");
  }
  succeeded(c);
  return 0;
}

int exportCommand(Call& c, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string format = "tar";
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--format") {
      if (i + 1 >= args.size()) return invalidArgument(c, a);
      format = args[++i];
      if (format != "tar" && format != "tar.gz" && format != "tar.xz" && format != "vhd") {
        return invalidArgument(c, format);
      }
    } else if (a == "--vhd") {
      format = "vhd";
    } else if (positional.size() < 2 && (a == "-" || a.empty() || a.front() != '-')) {
      positional.push_back(a);
    } else {
      return invalidArgument(c, a);
    }
  }
  if (positional.size() != 2) return invalidArgument(c, args.back());
  const Distro* d = c.state.findByName(positional[0]);
  if (d == nullptr) return distroNotFound(c);
  if (d->state != DistroState::Running && d->state != DistroState::Stopped) {
    return wslFailure(c,
                      "The distribution cannot be exported while it is " +
                          core::toLowerAscii(stateWord(d->state)) + ".",
                      "Wsl/Service/WSL_E_DISTRO_BUSY");
  }
  const bool toStdout = positional[1] == "-";
  auto progress = [&](std::string_view text) {
    if (toStdout) {
      c.console.err(text);
    } else {
      c.console.out(text);
    }
  };
  progress("Export in progress, this may take a few minutes.\n");

  if (format == "vhd") {
    if (d->version != 2) {
      return wslFailure(c, "This operation is only supported by WSL 2 distributions.",
                        "Wsl/Service/ExportDistro/WSL_E_WSL2_NEEDED");
    }
    fs::path disk = fs::path(d->basePath) / kDiskName;
    auto run = toStdout ? runKeepingErrors({"cat", disk.string()}, {.out = 1})
                        : runKeepingErrors({"cp", "--sparse=always", disk.string(), positional[1]});
    if (!run || run->status != 0) {
      return wslFailure(c, run ? run->errors : run.error().message(),
                        "Wsl/Service/ExportDistro/E_FAIL");
    }
  } else {
    std::string mode = format == "tar.gz" ? "-czf" : format == "tar.xz" ? "-cJf" : "-cf";
    std::vector<std::string> tar = {"tar", "--numeric-owner",
                                    "-C",  d->root,
                                    mode,  toStdout ? "-" : fs::absolute(positional[1]).string(),
                                    "."};
    auto run = runKeepingErrors(tar, {.out = toStdout ? 1 : -1});
    // GNU tar exits with 1 when files changed while it read them: the
    // archive is still complete enough, as a live distribution's would be.
    if (!run || (run->status != 0 && run->status != 1)) {
      return wslFailure(
          c,
          "The distribution could not be exported.\n" + (run ? run->errors : run.error().message()),
          "Wsl/Service/ExportDistro/E_FAIL");
    }
  }
  progress("The operation completed successfully.\n");
  return 0;
}

}  // namespace quill::wslsim
