// Commands that change distributions: lifecycle, default, version, the
// --manage options and --install.
#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "core/strings.h"
#include "wslsim/admin.h"
#include "wslsim/catalogue.h"
#include "wslsim/commands.h"
#include "wslsim/rootfs.h"
#include "wslsim/vhdx.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

// File name of a distribution's virtual disk in its base folder; moving, resizing and version
// conversion all build the disk path from it.
constexpr const char* kDiskName = "ext4.vhdx";

// A failure with the text and error code wsl.exe prints for it.
Error wslError(std::string_view message, std::string_view code, ErrorKind kind = ErrorKind::Other) {
  // Puts the code on its own "Error code: " line, which report later finds and rewrites through
  // the errorCodes switch.
  return Error(std::string(message) + "\nError code: " + std::string(code), kind);
}

// Used both when a name lookup inside an update finds nothing and when removeDistro reports
// NotFound, so both print the same text.
Error missing() {
  return wslError("There is no distribution with the supplied name.",
                  "Wsl/Service/WSL_E_DISTRO_NOT_FOUND", ErrorKind::NotFound);
}

Error busy(const Distro& d) {
  // The distribution's state word, lowercased with ASCII rules, is spliced into the sentence.
  return wslError(
      "The distribution cannot be used while it is " + core::toLowerAscii(stateWord(d.state)) + ".",
      "Wsl/Service/WSL_E_DISTRO_BUSY", ErrorKind::Conflict);
}

Error wsl2Needed(std::string_view op) {
  // The operation is placed inside the code, e.g. "MoveDistro" gives
  // "Wsl/Service/MoveDistro/WSL_E_WSL2_NEEDED".
  return wslError("This operation is only supported by WSL 2 distributions.",
                  "Wsl/Service/" + std::string(op) + "/WSL_E_WSL2_NEEDED", ErrorKind::Unsupported);
}

Error diskInUse(std::string_view op) {
  return wslError(
      "The virtual disk is in use. Stop the distribution with "
      "'wsl.exe --terminate <Distro>' and try again.",
      "Wsl/Service/" + std::string(op) + "/ERROR_SHARING_VIOLATION", ErrorKind::Conflict);
}

// True for any state other than Running or Stopped; moving, resizing and version conversion refuse
// such a distribution as busy.
bool transitional(const Distro& d) {
  return d.state != DistroState::Running && d.state != DistroState::Stopped;
}

// Prints an error with exactly one code line and returns ExitFailure. An error without that line
// gets E_FAIL appended, e.g. "Boom" becomes "Boom\nError code: Wsl/Service/E_FAIL". The code text
// is then replaced in place by what errorCode makes of it under the errorCodes switch.
int report(Call& c, const Error& e) {
  constexpr std::string_view kCodeLine = "\nError code: ";
  std::string text = e.message();
  size_t at = text.find(kCodeLine);
  if (at == std::string::npos) {
    at = text.size();
    text += std::string(kCodeLine) + "Wsl/Service/E_FAIL";
  }
  size_t from = at + kCodeLine.size();
  // find gives npos when the code is the last line; min turns that into the end of the text, so
  // the code runs to the end.
  size_t end = std::min(text.find('\n', from), text.size());
  text.replace(
      from, end - from,
      errorCode(std::string_view(text).substr(from, end - from), c.state.switches.errorCodes));
  c.console.err(text + "\n");
  return ExitFailure;
}

// Changes the named distribution under the lock.
int changeNamed(Call& c, std::string_view name,
                const std::function<Status(State&, Distro&)>& change) {
  // The lookup and the change run in one update call. A missing name fails with missing(), and any
  // failed Status is printed by report, so the result is 0 or ExitFailure.
  Status st = c.home.update([&](State& s) -> Status {
    Distro* d = s.findByName(name);
    if (d == nullptr) return fail(missing());
    return change(s, *d);
  });
  return st ? 0 : report(c, st.error());
}

// Tries a rename first. Only a cross-device error falls back to copying and then deleting; any
// other rename error fails.
Status moveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return ok();
  if (ec != std::errc::cross_device_link)
    return fail(systemError("move " + core::utf8FromPath(from), ec));
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) return fail(systemError("copy " + core::utf8FromPath(from), ec));
  // The error from removing the source is not checked. The copy has already succeeded, so the move
  // reports success even if the source file stays.
  fs::remove(from, ec);
  return ok();
}

Status moveDisk(Distro& d, const std::string& value) {
  // Checks run in this order: WSL 2 only, then disk in use while Running, then busy for a
  // transitional state. A running WSL 1 distribution therefore gets the WSL 2 error.
  if (d.version != 2) return fail(wsl2Needed("MoveDistro"));
  if (d.state == DistroState::Running) return fail(diskInUse("MoveDistro"));
  if (transitional(d)) return fail(busy(d));
  // A relative value is resolved against the current directory and normalized, so forms like
  // "x/./y" and "x/y" store the same path.
  fs::path target = fs::absolute(core::pathFromUtf8(value)).lexically_normal();
  fs::path from = core::pathFromUtf8(d.basePath) / kDiskName;
  fs::path to = target / kDiskName;
  std::error_code ec;
  // An existing disk at the target refuses the move before any folder is created or any file is
  // touched.
  if (fs::exists(to, ec)) {
    return fail(wslError("The supplied install location is already in use.",
                         "Wsl/Service/MoveDistro/ERROR_FILE_EXISTS", ErrorKind::AlreadyExists));
  }
  fs::create_directories(target, ec);
  if (ec) {
    return fail(wslError("The directory could not be created: " + core::utf8FromPath(target),
                         "Wsl/Service/MoveDistro/ERROR_PATH_NOT_FOUND"));
  }
  QUILL_TRY(moveFile(from, to));
  // The error goes into ec and is ignored, so an old folder that still holds other files stays
  // without failing the move.
  fs::remove(core::pathFromUtf8(d.basePath), ec);  // only when left empty
  d.basePath = core::utf8FromPath(target);
  d.registeredBase.clear();  // WSL registers the new folder plainly
  d.registeredExpandable = false;
  return ok();
}

// The size must parse, be a multiple of 512 and be at least 1 << 20 = 1048576 bytes. 1048576
// passes; 1048000 fails because 1048000 / 512 is not whole.
Status resizeDisk(Distro& d, const std::string& value) {
  if (d.version != 2) return fail(wsl2Needed("ResizeDistro"));
  if (d.state == DistroState::Running) return fail(diskInUse("ResizeDistro"));
  if (transitional(d)) return fail(busy(d));
  auto bytes = parseDiskSize(value);
  if (!bytes || *bytes % 512 != 0 || *bytes < (uint64_t{1} << 20)) {
    return fail(wslError("The size is not valid: " + value, "Wsl/Service/ResizeDistro/E_INVALIDARG",
                         ErrorKind::InvalidArgument));
  }
  // The disk is rewritten before diskBytes changes, so a failed write leaves the recorded size as
  // it was.
  QUILL_TRY(writeVhdx(core::pathFromUtf8(d.basePath) / kDiskName, *bytes));
  d.diskBytes = *bytes;
  return ok();
}

}  // namespace

int terminateCommand(Call& c, const std::vector<std::string>& args) {
  // args[0] is the command and args[1] the name. Too few arguments blame args[0]; too many blame
  // the first surplus one, args[2].
  if (args.size() != 2) return invalidArgument(c, args.size() < 2 ? args[0] : args[2]);
  int rc = changeNamed(c, args[1], [](State&, Distro& d) -> Status {
    // Only Running becomes Stopped. A distribution in any other state is left unchanged, and the
    // command still succeeds.
    if (d.state == DistroState::Running) d.state = DistroState::Stopped;
    return ok();
  });
  if (rc == 0) succeeded(c);
  return rc;
}

int shutdownCommand(Call& c, const std::vector<std::string>& args) {
  // Only --force is accepted after the command, and it changes nothing. Unlike terminate, no
  // success message is printed.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--force") return invalidArgument(c, args[i]);
  }
  Status st = c.home.update([](State& s) -> Status {
    for (auto& d : s.distros) {
      if (d.state == DistroState::Running) d.state = DistroState::Stopped;
    }
    return ok();
  });
  return st ? 0 : report(c, st.error());
}

int setDefaultCommand(Call& c, const std::vector<std::string>& args) {
  if (args.size() != 2) return invalidArgument(c, args.size() < 2 ? args[0] : args[2]);
  int rc = changeNamed(c, args[1], [](State& s, Distro& d) -> Status {
    // Stores the distribution's id rather than its name as the default.
    s.defaultId = d.id;
    return ok();
  });
  if (rc == 0) succeeded(c);
  return rc;
}

int unregisterCommand(Call& c, const std::vector<std::string>& args) {
  if (args.size() != 2) return invalidArgument(c, args.size() < 2 ? args[0] : args[2]);
  // Printed before removal, so it appears even when the name is unknown.
  c.console.out("Unregistering.\n");
  Status st = removeDistro(c.home, args[1]);
  // A NotFound from removeDistro is printed with the standard missing-distribution text; other
  // errors pass through as they are.
  if (!st) return st.error().is(ErrorKind::NotFound) ? report(c, missing()) : report(c, st.error());
  succeeded(c);
  return 0;
}

int setVersionCommand(Call& c, const std::vector<std::string>& args) {
  if (args.size() != 3) return invalidArgument(c, args.size() < 3 ? args[0] : args[3]);
  if (args[2] != "1" && args[2] != "2") return invalidArgument(c, args[2]);
  int version = args[2] == "1" ? 1 : 2;
  // The banner is printed before the lookup, so it appears even when the conversion then fails.
  c.console.out("Conversion in progress, this may take a few minutes.\n");
  int rc = changeNamed(c, args[1], [&](State&, Distro& d) -> Status {
    // The same-version check comes before the busy check. A transitional distribution already at
    // the requested version reports "already the requested version".
    if (d.version == version) {
      return fail(wslError("The distribution is already the requested version.",
                           "Wsl/Service/WSL_E_VM_MODE_INVALID_STATE", ErrorKind::Conflict));
    }
    if (transitional(d)) return fail(busy(d));
    fs::path disk = core::pathFromUtf8(d.basePath) / kDiskName;
    std::error_code ec;
    // Version 2 writes a disk of the recorded size, or DefaultDiskBytes when none is recorded.
    // Version 1 deletes the disk file, and errors from that delete are ignored.
    if (version == 2) {
      fs::create_directories(core::pathFromUtf8(d.basePath), ec);
      if (d.diskBytes == 0) d.diskBytes = DefaultDiskBytes;
      QUILL_TRY(writeVhdx(disk, d.diskBytes));
    } else {
      fs::remove(disk, ec);
    }
    // Converting stops the distribution first.
    d.state = DistroState::Stopped;
    d.version = version;
    return ok();
  });
  if (rc == 0) succeeded(c);
  return rc;
}

// The stored value becomes the version installCommand starts from when no --version is given.
int setDefaultVersionCommand(Call& c, const std::vector<std::string>& args) {
  if (args.size() != 2) return invalidArgument(c, args.size() < 2 ? args[0] : args[2]);
  if (args[1] != "1" && args[1] != "2") return invalidArgument(c, args[1]);
  Status st = c.home.update([&](State& s) -> Status {
    s.defaultVersion = args[1] == "1" ? 1 : 2;
    return ok();
  });
  if (!st) return report(c, st.error());
  succeeded(c);
  return 0;
}

int manageCommand(Call& c, const std::vector<std::string>& args) {
  if (args.size() < 3) return invalidArgument(c, args.back());
  const std::string& name = args[1];
  const std::string& option = args[2];
  // The value must be "true" or "false", but it is only validated. The call checks that the
  // distribution exists and stores nothing.
  if (option == "--set-sparse" || option == "-s") {
    if (args.size() != 4 || (args[3] != "true" && args[3] != "false")) {
      return invalidArgument(c, args.size() > 3 ? args[3] : option);
    }
    int rc = changeNamed(c, name, [](State&, Distro&) { return ok(); });
    if (rc == 0) succeeded(c);
    return rc;
  }
  // The other options need exactly one value. A missing value blames the option; extra arguments
  // blame the first surplus one, args[4].
  if (args.size() != 4) return invalidArgument(c, args.size() < 4 ? option : args[4]);
  const std::string& value = args[3];
  std::function<Status(State&, Distro&)> change;
  if (option == "--move") {
    // The lambdas capture value by reference, which holds because changeNamed runs them before
    // this function returns.
    change = [&](State&, Distro& d) { return moveDisk(d, value); };
  } else if (option == "--resize") {
    change = [&](State&, Distro& d) { return resizeDisk(d, value); };
  } else if (option == "--set-default-user") {
    change = [&](State&, Distro& d) -> Status {
      // The user must exist in the distribution's own root folder; otherwise nothing is changed.
      if (!lookupUser(core::pathFromUtf8(d.root), value)) {
        return fail(wslError("The specified user does not exist.",
                             "Wsl/Service/WSL_E_USER_NOT_FOUND", ErrorKind::NotFound));
      }
      d.user = value;
      return ok();
    };
  } else {
    return invalidArgument(c, option);
  }
  int rc = changeNamed(c, name, change);
  if (rc == 0) succeeded(c);
  return rc;
}

int installCommand(Call& c, const std::vector<std::string>& args) {
  std::string name, newName, location;
  int version = c.state.defaultVersion;
  bool noLaunch = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument by advancing i, so the loop skips it. It returns nullptr when the
    // flag is the last argument.
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "-d" || a == "--distribution" || a == "--name" || a == "--location" ||
        a == "--version") {
      const std::string* v = value();
      if (v == nullptr) return invalidArgument(c, a);
      if (a == "--name")
        newName = *v;
      else if (a == "--location")
        location = *v;
      else if (a == "--version") {
        // --version accepts only "1" or "2" and overrides the default version.
        if (*v != "1" && *v != "2") return invalidArgument(c, *v);
        version = *v == "1" ? 1 : 2;
      } else
        name = *v;
    } else if (a == "--no-launch" || a == "-n") {
      noLaunch = true;
    } else if (a == "--web-download" || a == "--inbox" || a == "--enable-wsl1") {
      continue;
    } else if (a == "--no-distribution") {
      // Succeeds at once without installing, ignoring any arguments after it.
      succeeded(c);
      return 0;
    } else if (!a.empty() && a.front() != '-' && name.empty()) {
      name = a;
    } else {
      return invalidArgument(c, a);
    }
  }
  // Without a distribution argument, "Ubuntu" is installed.
  if (name.empty()) name = "Ubuntu";
  const OsFlavor* flavor = onlineEntry(name);
  if (flavor == nullptr) {
    return report(c, wslError("Invalid distribution name: '" + name +
                                  "'.\nTo get a list of valid distributions, use "
                                  "'wsl.exe --list --online'.",
                              "Wsl/InstallDistro/WSL_E_DISTRO_NOT_FOUND"));
  }
  // The registered name is the --name value if given; otherwise it is the catalogue name of the
  // flavor.
  std::string registered = newName.empty() ? std::string(flavor->name) : newName;
  if (!isStrictDistroName(registered)) {
    return report(c, wslError("Invalid distribution name: '" + registered + "'.",
                              "Wsl/InstallDistro/E_INVALIDARG"));
  }
  // This duplicate check reads c.state before addDistro runs.
  if (c.state.findByName(registered) != nullptr) {
    return report(c, wslError("A distribution with the supplied name already exists. "
                              "Use --name to choose a different name.",
                              "Wsl/InstallDistro/ERROR_ALREADY_EXISTS"));
  }
  std::string friendly(flavor->friendlyName);
  c.console.out("Downloading: " + friendly + "\nInstalling: " + friendly + "\n");
  auto added = addDistro(c.home, {.name = registered,
                                  .version = version,
                                  .state = noLaunch ? DistroState::Stopped : DistroState::Running,
                                  .os = std::string(flavor->name),
                                  .basePath = location});
  if (!added) {
    // An AlreadyExists from addDistro is printed as the location-in-use message rather than passed
    // through.
    if (added.error().is(ErrorKind::AlreadyExists)) {
      return report(c, wslError("The supplied install location is already in use.",
                                "Wsl/InstallDistro/ERROR_FILE_EXISTS"));
    }
    return report(c, added.error());
  }
  c.console.out("Distribution successfully installed. It can be launched via 'wsl.exe -d " +
                registered + "'\n");
  return 0;
}

}  // namespace quill::wslsim
