/*
 * Gathers the extra facts shown for one distribution. Details starts from the record's ID and
 * path, resolving them when the path is empty. It then looks for the disk with findVHD, reads its
 * capacity and asks wsl.exe for its version, always returning what it collected beside the status.
 * FetchFastfetch re-reads the listing, runs FastfetchScript only in a running distribution and
 * parses its output.
 */
#include "wsl/details.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/strings.h"
#include "wsl/client.h"
#include "wsl/vhdx.h"

namespace quill::wsl {

// Standard error is dropped as a whole; each value is printed even when its
// tool is missing. `uptime -p` falls back to /proc/uptime when it prints
// nothing (busybox and older procps have no -p, and a pipeline into sed would
// hide that failure). The final `exit 0` keeps a missing /etc/os-release from
// failing the collection.
const std::string_view FastfetchScript = R"SH(exec 2>/dev/null
up=$(uptime -p | sed 's/^up //')
[ -n "$up" ] || up=$(awk '{s=int($1); h=int(s/3600); m=int((s%3600)/60); if (h > 0) printf "%dh %dm", h, m; else printf "%dm", m}' /proc/uptime)
printf 'USER=%s\nHOST=%s\nKERNEL=%s\nUPTIME=%s\nSHELL=%s\nCPU=%s\nIP=%s\n' "$(whoami)" "$(hostname)" "$(uname -r)" "$up" "$(basename "${SHELL:-sh}")" "$(sed -n '/^model name/{s/^[^:]*:[[:blank:]]*//p;q;}' /proc/cpuinfo)" "$(hostname -I | awk '{print $1}')"
if command -v pacman >/dev/null; then
  printf 'PACKAGES=%s (pacman)\n' "$(pacman -Qq | wc -l | tr -d ' ')"
elif command -v dpkg-query >/dev/null; then
  printf 'PACKAGES=%s (dpkg)\n' "$(dpkg-query -f '.\n' -W | wc -l | tr -d ' ')"
elif command -v rpm >/dev/null; then
  printf 'PACKAGES=%s (rpm)\n' "$(rpm -qa | wc -l | tr -d ' ')"
elif command -v apk >/dev/null; then
  printf 'PACKAGES=%s (apk)\n' "$(apk info | wc -l | tr -d ' ')"
fi
grep -E '^(PRETTY_NAME|ID)=' /etc/os-release
exit 0
)SH";

FastfetchInfo ParseFastfetch(std::string_view text) {
  FastfetchInfo info;
  // Live is set before any line is read, so even empty output gives a live record with empty
  // fields.
  info.Live = true;
  for (std::string_view raw : core::split(text, "\n")) {
    std::string_view line = core::trimSpace(raw);
    // Splitting at the first '=' keeps any later '=' signs in the value; lines without one are
    // skipped.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    std::string_view value = core::trimSpace(line.substr(eq + 1));
    // Quote characters are stripped from both ends, as os-release writes quoted values:
    // PRETTY_NAME="My Linux 1" gives My Linux 1, and a value made only of quotes becomes empty.
    size_t first = value.find_first_not_of("\"'");
    value = first == std::string_view::npos
                ? std::string_view()
                : value.substr(first, value.find_last_not_of("\"'") - first + 1);
    std::string v(value);
    if (key == "ID")
      info.OSID = core::toLowerAscii(v);
    else if (key == "IP")
      info.LocalIP = v;
    else if (key == "CPU")
      info.CPU = v;
    else if (key == "HOST")
      info.Host = v;
    else if (key == "USER")
      info.User = v;
    else if (key == "SHELL")
      info.Shell = v;
    else if (key == "KERNEL")
      info.Kernel = v;
    else if (key == "UPTIME")
      info.Uptime = v;
    else if (key == "PACKAGES")
      info.Packages = v;
    else if (key == "PRETTY_NAME")
      info.OS = v;
  }
  return info;
}

Result<std::optional<VHDFile>> findVHD(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // Besides a missing folder, a path naming a file, an invalid name or a too-long name also count
  // as nothing found.
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
        ec == std::errc::invalid_argument || ec == std::errc::filename_too_long) {
      return std::optional<VHDFile>();
    }
    return fail(systemError("open " + core::utf8FromPath(dir), ec));
  }
  std::vector<std::string> names;
  // All names are collected and sorted before any is judged, so the tie rule does not depend on
  // the order in which the directory returns entries.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fail(systemError("readdir " + core::utf8FromPath(dir), ec));
    names.push_back(core::utf8FromPath(it->path().filename()));
  }
  // increment can fail and leave the iterator at its end, which exits the loop before the check
  // inside it runs.
  if (ec) return fail(systemError("readdir " + core::utf8FromPath(dir), ec));
  std::sort(names.begin(), names.end());

  std::optional<VHDFile> best;
  for (const auto& name : names) {
    std::string lower = core::toLowerAscii(name);
    // Extensions and swap names are compared lower-cased, so DISK.VHDX counts and SWAP.VHD is
    // skipped.
    bool disk = lower.ends_with(".vhdx") || lower.ends_with(".vhd");
    if (!disk || lower == "swap.vhdx" || lower == "swap.vhd") continue;
    fs::path full = dir / core::pathFromUtf8(name);
    // A link is not the disk itself; only regular files count.
    auto st = fs::symlink_status(full, ec);
    if (ec || st.type() != fs::file_type::regular) continue;
    auto size = fs::file_size(full, ec);
    if (ec) continue;
    auto bytes = static_cast<int64_t>(size);
    if (!best || bytes > best->size) best = VHDFile{core::utf8FromPath(full), bytes};
  }
  return best;
}

std::pair<DetailInfo, Status> Client::Details(const Context& ctx, const Distro& d) {
  DetailInfo info;
  info.ID = d.ID;
  info.Path = d.Path;
  // An empty path goes through Resolve; if that fails, the ID and path stay as given and the disk
  // lookup is skipped without error.
  if (d.Path.empty()) {
    if (auto resolved = Resolve(ctx, d)) {
      info.ID = resolved->ID;
      info.Path = resolved->Path;
    }
  }
  if (!info.Path.empty()) {
    auto found = findVHD(core::pathFromUtf8(info.Path));
    // Only a listing failure ends the call early, and it returns the ID and path found so far.
    if (!found) return {std::move(info), fail(found.error())};
    // Finding no disk leaves VHDKnown false; an unreadable capacity likewise leaves
    // VHDCapacityKnown false without failing.
    if (*found) {
      info.VHDPath = (*found)->path;
      info.VHDBytes = (*found)->size;
      info.VHDKnown = true;
      if (auto capacity = VHDXCapacity(core::pathFromUtf8(info.VHDPath))) {
        info.VHDCapacity = *capacity;
        info.VHDCapacityKnown = true;
      }
    }
  }
  // A failed version call leaves WSLVersion empty and does not change the status.
  if (auto version = call(ctx, CallLimit::Timed, "", {"--version"})) {
    info.WSLVersion = std::string(core::trimSpace(*version));
  }
  return {std::move(info), ok()};
}

Result<FastfetchInfo> Client::FetchFastfetch(const Context& ctx, const Distro& d) {
  QUILL_ASSIGN_OR_RETURN(auto listed, List(ctx));
  // The state comes from a fresh listing, not from d, because the caller's record may be stale.
  QUILL_ASSIGN_OR_RETURN(Distro current, matchDistro(listed, d));
  if (current.State != State::Running) {
    return fail("发行版未运行；Fastfetch 采集不会自动启动它");
  }
  QUILL_ASSIGN_OR_RETURN(std::string out, Exec(ctx, current, ExecUser::Default, "",
                                               {"sh", "-c", std::string(FastfetchScript)}));
  return ParseFastfetch(out);
}

}  // namespace quill::wsl
