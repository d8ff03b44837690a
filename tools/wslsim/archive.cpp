// --import and --export: the command lines, the checks and the registration
// of an import. The archives themselves are each system's (archive_io.h).
#include <system_error>

#include "core/paths.h"
#include "core/strings.h"
#include "wslsim/admin.h"
#include "wslsim/archive_io.h"
#include "wslsim/catalogue.h"
#include "wslsim/commands.h"
#include "wslsim/rootfs.h"
#include "wslsim/vhdx.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDiskName = "ext4.vhdx";

// Every failure of these commands goes through failWith with a WSL-style code.
int wslFailure(Call& c, std::string_view message, std::string_view code) {
  return failWith(c, message, code);
}

}  // namespace

// Parses from args[1] onward: --version takes 1 or 2, --vhd is refused, and up to three
// positionals (name, folder, archive) may be "-" or empty. The name is checked, then duplicates in
// the loaded state, then an existing disk, before any file is touched.
int importCommand(Call& c, const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  int version = c.state.defaultVersion;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--version") {
      if (i + 1 >= args.size() || (args[i + 1] != "1" && args[i + 1] != "2")) {
        // The bad value is reported, or the flag itself when its value is missing.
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
  // With no positionals at all, args.back() is the command word.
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
  fs::path dir = fs::absolute(core::pathFromUtf8(positional[1])).lexically_normal();
  std::error_code ec;
  // Unlike addDistro, an existing disk blocks the import for WSL 1 too.
  if (fs::exists(dir / kDiskName, ec)) {
    return wslFailure(c, "The supplied install location is already in use.",
                      "Wsl/Service/RegisterDistro/ERROR_FILE_EXISTS");
  }
  fs::path archive;
  std::optional<fs::path> spooled;
  // "-" spools standard input to a file; cleanupSpool removes it on every later exit.
  if (positional[2] == "-") {
    auto s = spoolStandardInput(c.home);
    if (!s) return wslFailure(c, s.error().message(), "Wsl/Service/RegisterDistro/E_FAIL");
    spooled = *s;
    archive = *s;
  } else {
    archive = fs::absolute(core::pathFromUtf8(positional[2]));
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
    return wslFailure(c, "The install location could not be created: " + core::utf8FromPath(dir),
                      "Wsl/Service/RegisterDistro/ERROR_PATH_NOT_FOUND");
  }

  Distro d;
  d.name = name;
  d.id = newGuid();
  d.root = core::utf8FromPath(c.home.rootsDir() / d.id.substr(1, 36));
  d.basePath = core::utf8FromPath(dir);
  d.version = version;
  d.user = "root";  // as on a real import: root until wsl.conf or --manage says otherwise
  // WSL 1 gets no disk size since no ext4.vhdx is written.
  d.diskBytes = version == 2 ? DefaultDiskBytes : 0;
  const fs::path root = core::pathFromUtf8(d.root);
  auto removeRoot = [&] {
    if (c.home.ownsRoot(root)) fs::remove_all(root, ec);
  };

  // Errors here are left to extractArchive, which fails if the root could not be made.
  fs::create_directories(root, ec);
  Status extracted = extractArchive(archive, root);
  cleanupSpool();
  if (!extracted) {
    removeRoot();
    return wslFailure(c, "The archive could not be extracted.\n" + extracted.error().message(),
                      "Wsl/Service/RegisterDistro/WSL_E_IMPORT_FAILED");
  }
  // FillMissing with the default flavor adds what the archive lacks.
  Status st = provisionRoot(c.home, root, flavorFor(""), d.user, Provision::FillMissing);
  if (st && version == 2) st = writeVhdx(dir / kDiskName, d.diskBytes);
  // Registration comes last, so any earlier failure leaves no record, only the removal of root and
  // disk below.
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

// Default format is tar and --vhd is shorthand for the vhd format. A target of "-" means standard
// output, so progress text goes to standard error to keep the archive stream unmixed.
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
  // Only running or stopped distributions export; the message uses the lowercased state word.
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

  // This check comes after the progress line, so a refused vhd export still prints it first.
  if (format == "vhd" && d->version != 2) {
    return wslFailure(c, "This operation is only supported by WSL 2 distributions.",
                      "Wsl/Service/ExportDistro/WSL_E_WSL2_NEEDED");
  }
  Status written = writeArchive(*d, format, positional[1]);
  if (!written) {
    // An Unsupported error maps to E_NOTIMPL, every other error to E_FAIL.
    return wslFailure(c, written.error().message(),
                      written.error().is(ErrorKind::Unsupported)
                          ? "Wsl/Service/ExportDistro/E_NOTIMPL"
                          : "Wsl/Service/ExportDistro/E_FAIL");
  }
  progress("The operation completed successfully.\n");
  return 0;
}

}  // namespace quill::wslsim
