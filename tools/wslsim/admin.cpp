/*
 * Implements the simulator-home operations that the admin header declares. Most edits validate
 * their arguments first and then make one change to the state inside Home::update; withDistro
 * narrows such an edit to one named record. addDistro instead takes the exclusive lock, loads,
 * writes files and saves by hand, so it can delete what it built when a later step fails. Files on
 * disk are deleted by deleteFiles only after the record is gone, outside the lock for removal and
 * reset. errorCode and failureText only look up the two tables and touch no state.
 */
#include "wslsim/admin.h"

#include <algorithm>
#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "wslsim/catalogue.h"
#include "wslsim/host.h"
#include "wslsim/locale.h"
#include "wslsim/rootfs.h"
#include "wslsim/vhdx.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDiskName = "ext4.vhdx";

// Drops the first and last character of the id. For a 38-character id this is the same 36
// characters that importCommand takes with substr(1, 36), so roots and base folders are named
// alike.
std::string folderName(const std::string& id) { return id.substr(1, id.size() - 2); }

Error notFound(std::string_view name) {
  return Error("no distribution named " + std::string(name), ErrorKind::NotFound);
}

// Deletes what a distribution owned on disk. Only roots inside the home are
// removed recursively; a base folder is removed only when it is left empty.
void deleteFiles(const Home& home, const Distro& d) {
  // One error_code absorbs every failure: deletion is best effort and reports nothing.
  std::error_code ec;
  fs::path root = core::pathFromUtf8(d.root);
  // ownsRoot keeps remove_all from reaching a root that lies outside the home.
  if (!d.root.empty() && home.ownsRoot(root)) fs::remove_all(root, ec);
  if (!d.basePath.empty()) {
    fs::path base = core::pathFromUtf8(d.basePath);
    // The disk goes first so the plain remove of the folder after it can succeed.
    fs::remove(base / kDiskName, ec);
    fs::remove(base, ec);  // fails harmlessly when not empty
  }
}

// Runs `change` on the record named `name` inside one update and returns change's status; a
// missing name gives NotFound and never calls `change`.
Status withDistro(const Home& home, std::string_view name,
                  const std::function<Status(State&, Distro&)>& change) {
  return home.update([&](State& s) -> Status {
    Distro* d = s.findByName(name);
    if (d == nullptr) return fail(notFound(name));
    return change(s, *d);
  });
}

// How `d`'s BasePath is registered (NewDistro::baseForm).
Status registerBaseAs(Distro& d, std::string_view form) {
  // An empty form leaves registeredBase as it was, the plain registration.
  if (form.empty()) return ok();
  if (form == "long") {
    // The C++ literal yields the four characters \\?\, so a base of C:\d registers as \\?\C:\d.
    d.registeredBase = "\\\\?\\" + d.basePath;
    return ok();
  }
  if (form != "expand" && !form.starts_with("expand:")) {
    return fail("a base form is long, expand or expand:VAR", ErrorKind::InvalidArgument);
  }
  // "expand" uses HomeVariable; "expand:VAR" takes what follows the seven characters of "expand:".
  // "expand:" alone leaves var empty, hence value empty, and the check below fails.
  std::string var = form == "expand" ? std::string(HomeVariable) : std::string(form.substr(7));
  std::string value = var.empty() ? std::string() : environmentValue(var.c_str()).value_or("");
  while (value.size() > 1 && (value.back() == '/' || value.back() == '\\')) value.pop_back();
  // After trailing separators are trimmed (a lone "/" is kept), the value must be a prefix ending
  // on a separator boundary: C:\sim holds C:\sim\b but not C:\simx.
  const bool holds = !value.empty() && d.basePath.starts_with(value) &&
                     (d.basePath.size() == value.size() || d.basePath[value.size()] == '/' ||
                      d.basePath[value.size()] == '\\');
  if (!holds) {
    return fail(
        "an expandable base path needs %" + var + "% to name a folder holding " + d.basePath,
        ErrorKind::InvalidArgument);
  }
  // With VAR set to C:\sim and base C:\sim\b\g, this stores %VAR%\b\g.
  d.registeredBase = "%" + var + "%" + d.basePath.substr(value.size());
  d.registeredExpandable = true;
  return ok();
}

// The failures callers classify, with their message and code; the form their
// code has always been printed in stays the default.
struct Failure {
  // The key matched by failureText and by a fault's error.
  std::string_view kind;
  std::string_view message;
  std::string_view code;
  // The form errorCode gets when the caller passes an empty form.
  std::string_view usualForm;
};

constexpr Failure kFailures[] = {
    {"access-denied", "Access is denied.", "Wsl/Service/E_ACCESSDENIED", "both"},
    {"not-enabled",
     "The Windows Subsystem for Linux optional component is not enabled. Please enable it and "
     "try again.",
     "Wsl/Service/CreateInstance/ERROR_LINUX_SUBSYSTEM_NOT_PRESENT", "hex"},
    {"no-virtualization",
     "Please enable the Virtual Machine Platform Windows feature and ensure virtualization is "
     "enabled in the BIOS.",
     "Wsl/Service/CreateInstance/CreateVm/HCS_E_HYPERV_NOT_INSTALLED", "hex"},
};

// Error names the simulator prints whose HRESULT is fixed; WSL's own
// WSL_E_* names are printed as names by every build.
struct KnownCode {
  std::string_view name;
  std::string_view hex;
};

// errorCode matches an entry by either column, ignoring ASCII case, so a code already printed as
// hex can be reprinted symbolically.
constexpr KnownCode kKnownCodes[] = {
    {"E_ACCESSDENIED", "0x80070005"},
    {"ERROR_LINUX_SUBSYSTEM_NOT_PRESENT", "0x8007019e"},
    {"HCS_E_HYPERV_NOT_INSTALLED", "0x80370102"},
    {"E_FAIL", "0x80004005"},
    {"E_NOTIMPL", "0x80004001"},
    {"E_INVALIDARG", "0x80070057"},
    {"E_UNEXPECTED", "0x8000ffff"},
    {"ERROR_FILE_NOT_FOUND", "0x80070002"},
    {"ERROR_PATH_NOT_FOUND", "0x80070003"},
    {"ERROR_SHARING_VIOLATION", "0x80070020"},
    {"ERROR_FILE_EXISTS", "0x80070050"},
    {"ERROR_ALREADY_EXISTS", "0x800700b7"},
};

// The empty form is accepted and stands for each failure's usual form.
bool isCodeForm(std::string_view form) {
  return form.empty() || form == "symbolic" || form == "hex" || form == "both";
}

}  // namespace

// Trace: "Wsl/Service/E_ACCESSDENIED" with "hex" splits at the last slash into prefix
// "Wsl/Service/" and "E_ACCESSDENIED", which matches, giving "Wsl/Service/0x80070005". Any form
// other than symbolic or hex produces the both-form. A code absent from the table, or without a
// slash and unknown, comes back unchanged, suffix included.
std::string errorCode(std::string_view code, std::string_view form) {
  if (form.empty()) return std::string(code);
  size_t slash = code.rfind('/');
  std::string_view prefix = slash == std::string_view::npos ? "" : code.substr(0, slash + 1);
  std::string_view last = code.substr(prefix.size());
  // "NAME (0x...)" is the both-form of one code.
  if (size_t open = last.find(" ("); open != std::string_view::npos) last = last.substr(0, open);
  for (const KnownCode& k : kKnownCodes) {
    if (!core::equalFoldAscii(last, k.name) && !core::equalFoldAscii(last, k.hex)) continue;
    std::string out(prefix);
    if (form == "symbolic") return out + std::string(k.name);
    if (form == "hex") return out + std::string(k.hex);
    return out + std::string(k.name) + " (" + std::string(k.hex) + ")";
  }
  return std::string(code);
}

// With an empty form, "access-denied" uses its usual form "both": "Access is denied.\nError code:
// Wsl/Service/E_ACCESSDENIED (0x80070005)\n". An unknown kind gives the empty string, which
// addFault uses as its validity test.
std::string failureText(std::string_view kind, std::string_view form) {
  for (const Failure& f : kFailures) {
    if (f.kind != kind) continue;
    return std::string(f.message) +
           "\nError code: " + errorCode(f.code, form.empty() ? f.usualForm : form) + "\n";
  }
  return {};
}

// The form is checked before the lock is taken; an empty form is stored as well and restores the
// usual forms.
Status setErrorCodes(const Home& home, std::string_view form) {
  if (!isCodeForm(form)) {
    return fail("error codes are symbolic, hex or both", ErrorKind::InvalidArgument);
  }
  return home.update([&](State& s) -> Status {
    s.switches.errorCodes = std::string(form);
    return ok();
  });
}

// The id is filled in before the update, so the pushed copy and the returned id agree.
Result<std::string> addHalfInstalled(const Home& home, HalfInstalled key) {
  if (key.id.empty()) key.id = newGuid();
  QUILL_TRY(home.update([&](State& s) -> Status {
    s.halfInstalled.push_back(key);
    return ok();
  }));
  return key.id;
}

// ASCII only: any byte outside the listed ranges, UTF-8 included, is refused.
bool isStrictDistroName(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Trimming serves only the emptiness test; a name like " -x" passes because its first byte is a
// space. The explicit length 5 keeps the NUL inside the set of forbidden bytes.
bool isLaxDistroName(std::string_view name) {
  if (core::trimSpace(name).empty() || name.front() == '-') return false;
  return name.find_first_of(std::string_view("\0\r\n/\\", 5)) == std::string_view::npos;
}

Result<Distro> addDistro(const Home& home, const NewDistro& wanted) {
  if (!isLaxDistroName(wanted.name)) {
    return fail("invalid distribution name: " + wanted.name, ErrorKind::InvalidArgument);
  }
  if (wanted.version != 1 && wanted.version != 2) {
    return fail("WSL version must be 1 or 2", ErrorKind::InvalidArgument);
  }
  // The OS flavor falls back to the distribution's own name when none is given.
  const OsFlavor& flavor = flavorFor(wanted.os.empty() ? wanted.name : wanted.os);
  Distro d;
  d.name = wanted.name;
  d.id = newGuid();
  d.root = core::utf8FromPath(home.rootsDir() / folderName(d.id));
  // A given base path is made absolute against the current directory and normalized; otherwise
  // root and base folder share the GUID's folder name.
  d.basePath = core::utf8FromPath(
      wanted.basePath.empty()
          ? home.baseDir() / folderName(d.id)
          : fs::absolute(core::pathFromUtf8(wanted.basePath)).lexically_normal());
  d.version = wanted.version;
  d.state = wanted.state;
  d.user = wanted.user.empty() ? "root" : wanted.user;
  d.os = std::string(flavor.name);
  d.diskBytes = wanted.diskBytes == 0 ? DefaultDiskBytes : wanted.diskBytes;
  // A bad base form fails here, before the lock and before any file exists.
  QUILL_TRY(registerBaseAs(d, wanted.baseForm));

  // `held` lives until the function returns, so the duplicate check, the file writes, the save and
  // any rollback all happen under one exclusive lock.
  QUILL_ASSIGN_OR_RETURN(HomeLock held, home.lockExclusive());
  QUILL_ASSIGN_OR_RETURN(State s, home.load());
  if (s.findByName(d.name) != nullptr) {
    return fail("a distribution named " + d.name + " already exists", ErrorKind::AlreadyExists);
  }
  fs::path disk = core::pathFromUtf8(d.basePath) / kDiskName;
  std::error_code ec;
  // Only WSL 2 refuses a folder that already holds a disk; WSL 1 writes none, so it may share a
  // base folder.
  if (d.version == 2 && fs::exists(disk, ec)) {
    return fail("the base folder already holds a disk: " + core::utf8FromPath(disk),
                ErrorKind::AlreadyExists);
  }
  fs::create_directories(core::pathFromUtf8(d.basePath), ec);
  if (ec) return fail(systemError("mkdir " + d.basePath, ec));

  Status built = provisionRoot(home, core::pathFromUtf8(d.root), flavor, d.user, Provision::Fresh);
  if (built && d.version == 2) built = writeVhdx(disk, d.diskBytes);
  // A failed root or disk deletes whatever of this distribution was made, then passes the error
  // on.
  if (!built) {
    deleteFiles(home, d);
    return fail(built.error());
  }
  // The new distribution also becomes the default when the current default id finds no record, as
  // in an empty home.
  if (wanted.makeDefault || s.findById(s.defaultId) == nullptr) s.defaultId = d.id;
  s.distros.push_back(d);
  // A failed save leaves the stored state without this record, so its files are deleted to match.
  if (auto saved = home.save(s); !saved) {
    deleteFiles(home, d);
    return fail(saved.error());
  }
  return d;
}

// Creates no files and deletes nothing on failure; the caller owns the already filled root and
// cleans it up.
Result<Distro> registerDistro(const Home& home, Distro d) {
  QUILL_TRY(home.update([&](State& s) -> Status {
    if (s.findByName(d.name) != nullptr) {
      return fail("a distribution named " + d.name + " already exists", ErrorKind::AlreadyExists);
    }
    if (s.findById(s.defaultId) == nullptr) s.defaultId = d.id;
    s.distros.push_back(d);
    return ok();
  }));
  return d;
}

Status removeDistro(const Home& home, std::string_view name) {
  Distro removed;
  QUILL_TRY(home.update([&](State& s) -> Status {
    // ASCII letter case is ignored when the name is matched.
    auto it = std::find_if(s.distros.begin(), s.distros.end(),
                           [&](const Distro& d) { return core::equalFoldAscii(d.name, name); });
    if (it == s.distros.end()) return fail(notFound(name));
    // Copied before erase, which invalidates `it`.
    removed = *it;
    s.distros.erase(it);
    s.repairDefault();
    return ok();
  }));
  // Outside the lock: a large root takes a while to delete and nobody can
  // reach it any more.
  deleteFiles(home, removed);
  return ok();
}

// The emptiness check reads a snapshot; each addDistro then takes the lock on its own, and the
// first failure stops the loop with the earlier ones left in place.
Status seedSample(const Home& home) {
  QUILL_ASSIGN_OR_RETURN(State s, home.snapshot());
  if (!s.distros.empty()) {
    return fail("the simulator home already has distributions; reset it first",
                ErrorKind::AlreadyExists);
  }
  // 256 << 30 is 256 GiB and 512 << 30 is 512 GiB; Alpine is WSL 1, so it gets no ext4.vhdx.
  const NewDistro sample[] = {
      {.name = "Ubuntu-24.04", .state = DistroState::Running, .makeDefault = true},
      {.name = "Debian", .diskBytes = uint64_t{256} << 30},
      {.name = "FedoraLinux-42", .state = DistroState::Running, .diskBytes = uint64_t{512} << 30},
      {.name = "Alpine", .version = 1},
  };
  for (const auto& wanted : sample) QUILL_TRY(addDistro(home, wanted));
  return ok();
}

Status resetHome(const Home& home) {
  std::vector<Distro> removed;
  QUILL_TRY(home.update([&](State& s) -> Status {
    // The records are moved out before the state is replaced so their files can be deleted after
    // the lock is released.
    removed = std::move(s.distros);
    s = State{};
    return ok();
  }));
  for (const auto& d : removed) deleteFiles(home, d);
  // Roots of imports that were killed half-way belong to nobody; a reset
  // is the moment to sweep them.
  std::error_code ec;
  // With the error_code, a missing folder gives an empty iteration instead of throwing.
  for (const fs::path& dir : {home.rootsDir(), home.baseDir()}) {
    for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  }
  return ok();
}

Status setDistroState(const Home& home, std::string_view name, DistroState st) {
  return withDistro(home, name, [&](State&, Distro& d) -> Status {
    d.state = st;
    return ok();
  });
}

Status setDefaultDistro(const Home& home, std::string_view name) {
  return withDistro(home, name, [&](State& s, Distro& d) -> Status {
    s.defaultId = d.id;
    return ok();
  });
}

Status setDefaultUser(const Home& home, std::string_view name, std::string_view user) {
  return withDistro(home, name, [&](State&, Distro& d) -> Status {
    // The user must be found in the distribution's root before it is stored.
    QUILL_TRY(lookupUser(core::pathFromUtf8(d.root), user));
    d.user = std::string(user);
    return ok();
  });
}

Status addFault(const Home& home, Fault f) {
  if (core::trimSpace(f.command).empty()) {
    return fail("a fault needs a command such as --list", ErrorKind::InvalidArgument);
  }
  // An error kind counts as valid only when failureText knows it.
  if (!f.error.empty() && failureText(f.error).empty()) {
    return fail("a fault's error is access-denied, not-enabled or no-virtualization",
                ErrorKind::InvalidArgument);
  }
  if (!f.encoding.empty() && f.encoding != "utf8" && f.encoding != "utf8-bom" &&
      f.encoding != "utf16" && f.encoding != "utf16-bom") {
    return fail("encoding must be utf8, utf8-bom, utf16 or utf16-bom", ErrorKind::InvalidArgument);
  }
  return home.update([&](State& s) -> Status {
    s.switches.faults.push_back(f);
    return ok();
  });
}

Status clearFaults(const Home& home, std::string_view command) {
  return home.update([&](State& s) -> Status {
    auto& faults = s.switches.faults;
    // An empty command removes every fault.
    std::erase_if(faults, [&](const Fault& f) { return command.empty() || f.command == command; });
    return ok();
  });
}

Status addAnswer(const Home& home, Answer a) {
  return home.update([&](State& s) -> Status {
    s.switches.answers.push_back(a);
    return ok();
  });
}

Status clearAnswers(const Home& home, std::string_view command) {
  return home.update([&](State& s) -> Status {
    std::erase_if(s.switches.answers,
                  [&](const Answer& a) { return command.empty() || a.command == command; });
    return ok();
  });
}

// An unknown key fails before the lock. "en" is stored as an empty locale with no overrides; any
// other locale writes all five state words from its table, indexed by the enum's value, replacing
// earlier ones.
Status setListingLocale(const Home& home, std::string_view key) {
  const ListingLocale* locale = findLocale(key);
  if (locale == nullptr) return fail("unknown locale " + std::string(key));
  return home.update([&](State& s) -> Status {
    auto& words = s.switches.stateWords;
    words.clear();
    if (locale->key != "en") {
      for (auto st : {DistroState::Running, DistroState::Stopped, DistroState::Installing,
                      DistroState::Converting, DistroState::Uninstalling}) {
        words[std::string(stateWord(st))] =
            std::string(locale->stateWords[static_cast<size_t>(st)]);
      }
    }
    s.switches.locale = locale->key == "en" ? "" : std::string(locale->key);
    return ok();
  });
}

Status setStateWord(const Home& home, DistroState st, std::string_view word) {
  return home.update([&](State& s) -> Status {
    std::string key(stateWord(st));
    const ListingLocale& locale = listingLocale(s.switches);
    // Under a non-English locale, an empty word writes that locale's word back explicitly; under
    // English it drops the override.
    if (word.empty() && locale.key != "en") {
      s.switches.stateWords[key] = std::string(locale.stateWords[static_cast<size_t>(st)]);
    } else if (word.empty()) {
      s.switches.stateWords.erase(key);
    } else {
      s.switches.stateWords[key] = std::string(word);
    }
    return ok();
  });
}

Status setOnlineHeader(const Home& home, std::string_view header) {
  return home.update([&](State& s) -> Status {
    s.switches.onlineHeader = std::string(header);
    return ok();
  });
}

Status setHelp(const Home& home, std::vector<std::string> dropped, bool shortText) {
  return home.update([&](State& s) -> Status {
    s.switches.helpDropped = std::move(dropped);
    s.switches.helpShort = shortText;
    return ok();
  });
}

Status setSha256sumPresent(const Home& home, std::string_view name, bool present) {
  return withDistro(home, name, [&](State&, Distro& d) -> Status {
    // The root is changed first; the flag is recorded only when that succeeds.
    QUILL_TRY(setSha256sum(home, core::pathFromUtf8(d.root), present));
    d.noSha256sum = !present;
    return ok();
  });
}

Status setBootDelay(const Home& home, int ms) {
  return home.update([&](State& s) -> Status {
    // Negative delays are stored as 0.
    s.switches.bootDelayMs = std::max(ms, 0);
    return ok();
  });
}

Status setIdleStop(const Home& home, int ms) {
  return home.update([&](State& s) -> Status {
    s.switches.idleStopMs = std::max(ms, 0);
    // Turning idle stop off also drops the recorded sessions.
    if (ms <= 0) forgetSessions(s);
    return ok();
  });
}

Status advanceClock(const Home& home, int64_t ms) {
  return home.update([&](State& s) -> Status {
    // The offset is added unchecked, so a negative value moves the clock back.
    s.switches.clockOffsetMs += ms;
    return ok();
  });
}

Status resetSwitches(const Home& home) {
  return home.update([&](State& s) -> Status {
    s.switches = Switches{};
    forgetSessions(s);
    // Only distributions flagged as missing sha256sum get it put back; the first failure returns
    // from the edit.
    for (auto& d : s.distros) {
      if (!d.noSha256sum) continue;
      QUILL_TRY(setSha256sum(home, core::pathFromUtf8(d.root), true));
      d.noSha256sum = false;
    }
    return ok();
  });
}

}  // namespace quill::wslsim
