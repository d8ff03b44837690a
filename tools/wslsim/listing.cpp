// The texts of --list, --help, --version and --status.
#include <algorithm>

#include "core/utf8.h"
#include "wslsim/catalogue.h"
#include "wslsim/commands.h"
#include "wslsim/locale.h"

namespace quill::wslsim {

namespace {

// Characters a console draws two columns wide (East Asian wide and full
// width) or not at all (combining marks, zero-width spaces and joiners).
int columnsOf(char32_t c) {
  // Combining marks and zero-width characters take no column. The listed ranges take two columns,
  // and every other character takes one.
  if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F)) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
                    (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
                    (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                    (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

// Terminal columns of a UTF-8 text: wsl.exe pads its columns by these, not
// by bytes or characters, so "ausgeführt" and "运行中" line up alike.
size_t displayWidth(std::string_view s) {
  size_t w = 0;
  // decodeUtf8 moves i past each character. "运行中" is 9 bytes that decode to three wide characters,
  // so its width is 6.
  for (size_t i = 0; i < s.size();) w += static_cast<size_t>(columnsOf(core::decodeUtf8(s, i)));
  return w;
}

std::string pad(std::string_view s, size_t width) {
  std::string out(s);
  size_t w = displayWidth(s);
  // Text already as wide as the column, or wider, is left unpadded. A long entry pushes the
  // columns after it to the right instead of being cut.
  if (w < width) out.append(width - w, ' ');
  return out;
}

std::string shownState(const Switches& w, DistroState st) {
  // Looks up the English state word in the switches' stateWords and falls back to the English word
  // when no replacement is set.
  std::string english(stateWord(st));
  auto it = w.stateWords.find(english);
  return it == w.stateWords.end() ? english : it->second;
}

// A block is left out when either its own option or its parent is dropped, so dropping a command
// also drops all of its sub-options.
struct HelpBlock {
  std::string_view option;  // the option the block documents ("" for plain text)
  std::string_view parent;  // the command it belongs to, if it is a sub-option
  std::string_view text;
};

// Our own usage text, laid out the way the real tool lays its out: sections,
// then each option with an indented description.
constexpr HelpBlock kHelp[] = {
    {"", "",
     "Usage: wsl.exe [Argument] [Options...] [CommandLine]\n\n"
     "Arguments for running Linux binaries:\n\n"
     "    If no command line is provided, wsl.exe starts the default shell.\n\n"},
    {"--exec", "",
     "    --exec, -e <CommandLine>\n"
     "        Runs the command without the default Linux shell.\n\n"},
    {"--shell-type", "",
     "    --shell-type <standard|login|none>\n"
     "        Runs the command line through the chosen kind of shell.\n\n"},
    {"--", "", "    --\n        Passes the rest of the command line on unchanged.\n\n"},
    {"", "", "Options:\n"},
    {"--cd", "",
     "    --cd <Directory>\n"
     "        Starts in the given directory; ~ is the Linux user's home.\n\n"},
    {"--distribution", "",
     "    --distribution, -d <DistroName>\n"
     "        Runs the named distribution.\n\n"},
    {"--distribution-id", "",
     "    --distribution-id <DistroGuid>\n"
     "        Runs the distribution with this identifier.\n\n"},
    {"--user", "", "    --user, -u <UserName>\n        Runs as the given user.\n\n"},
    {"--system", "", "    --system\n        Opens a shell in the system distribution.\n\n"},
    {"", "", "Arguments for managing Windows Subsystem for Linux:\n\n"},
    {"--help", "", "    --help\n        Shows this usage text.\n\n"},
    {"--debug-shell", "", "    --debug-shell\n        Opens a diagnostic shell.\n\n"},
    {"--install", "",
     "    --install [Distro] [Options...]\n"
     "        Installs a distribution from the online catalogue.\n"
     "        Options:\n"},
    {"--no-launch", "--install",
     "            --no-launch, -n\n"
     "                Does not start the distribution after installing it.\n"},
    {"--web-download", "--install",
     "            --web-download\n"
     "                Downloads the distribution from the internet.\n"},
    {"--name", "--install",
     "            --name <Name>\n"
     "                Registers the distribution under this name.\n"},
    {"--location", "--install",
     "            --location <Location>\n"
     "                Installs into this folder.\n\n"},
    {"--manage", "",
     "    --manage <Distro> <Options...>\n"
     "        Changes settings of one distribution.\n"
     "        Options:\n"},
    {"--move", "--manage",
     "            --move <Location>\n"
     "                Moves the distribution's disk to a new folder.\n"},
    {"--set-sparse", "--manage",
     "            --set-sparse, -s <true|false>\n"
     "                Makes the distribution's disk sparse or not.\n"},
    {"--set-default-user", "--manage",
     "            --set-default-user <Username>\n"
     "                Sets the user commands run as by default.\n"},
    {"--resize", "--manage",
     "            --resize <Size>\n"
     "                Changes the size of the distribution's disk.\n\n"},
    {"--mount", "", "    --mount <Disk>\n        Attaches a disk to all WSL 2 distributions.\n\n"},
    {"--set-default-version", "",
     "    --set-default-version <Version>\n"
     "        Sets the WSL version of new distributions.\n\n"},
    {"--shutdown", "",
     "    --shutdown [--force]\n"
     "        Stops every running distribution and the virtual machine.\n\n"},
    {"--status", "", "    --status\n        Shows the status of Windows Subsystem for Linux.\n\n"},
    {"--unmount", "", "    --unmount [Disk]\n        Detaches a disk.\n\n"},
    {"--version", "", "    --version, -v\n        Shows version information.\n\n"},
    {"--update", "", "    --update\n        Updates Windows Subsystem for Linux.\n\n"},
    {"", "", "Arguments for managing distributions in Windows Subsystem for Linux:\n\n"},
    {"--export", "",
     "    --export <Distro> <FileName> [Options]\n"
     "        Writes the distribution's file system to an archive.\n"
     "        Options:\n"},
    {"--format", "--export",
     "            --format <Format>\n"
     "                Archive format: tar, tar.gz, tar.xz or vhd.\n\n"},
    {"--import", "",
     "    --import <Distro> <InstallLocation> <FileName> [Options]\n"
     "        Registers a new distribution from an archive.\n"
     "        Options:\n"},
    {"--vhd", "--import",
     "            --vhd\n"
     "                The file is a virtual disk, not an archive.\n"},
    {"--version", "--import",
     "            --version <Version>\n"
     "                The WSL version of the new distribution.\n\n"},
    {"--import-in-place", "",
     "    --import-in-place <Distro> <FileName>\n"
     "        Registers an existing virtual disk as a distribution.\n\n"},
    {"--list", "",
     "    --list, -l [Options]\n"
     "        Lists the registered distributions.\n"
     "        Options:\n"},
    {"--all", "--list",
     "            --all\n"
     "                Includes distributions being installed or removed.\n"},
    {"--running", "--list",
     "            --running\n"
     "                Lists only running distributions.\n"},
    {"--quiet", "--list", "            --quiet, -q\n                Shows names only.\n"},
    {"--verbose", "--list",
     "            --verbose, -v\n"
     "                Shows state and version of each distribution.\n"},
    {"--online", "--list",
     "            --online, -o\n"
     "                Lists the distributions --install offers.\n\n"},
    {"--set-default", "",
     "    --set-default, -s <Distro>\n"
     "        Makes the distribution the default.\n\n"},
    {"--set-version", "",
     "    --set-version <Distro> <Version>\n"
     "        Converts the distribution to WSL 1 or WSL 2.\n\n"},
    {"--terminate", "", "    --terminate, -t <Distro>\n        Stops the distribution.\n\n"},
    {"--unregister", "",
     "    --unregister <Distro>\n"
     "        Removes the distribution and deletes its disk.\n"},
};

// What a wsl.exe that is not really installed prints for --help: a single
// option, so it cannot be mistaken for a usage text.
constexpr std::string_view kShortHelp =
    "Windows Subsystem for Linux is not installed. You can install it by running "
    "'wsl.exe --install'.\n"
    "For more information please visit https://aka.ms/wslinstall\n";

// Plain-text blocks have an empty option and are never dropped. Matching is by exact text, so
// dropping "--version" removes both the top-level block and the --import sub-option of that name.
bool dropped(const Switches& w, std::string_view option) {
  return !option.empty() &&
         std::find(w.helpDropped.begin(), w.helpDropped.end(), option) != w.helpDropped.end();
}

// Lists the flavours marked online, in catalogue order, with names padded to 32 columns. A header
// set in the switches replaces the locale's two-part header.
int printOnline(Call& c) {
  const auto& w = c.state.switches;
  const ListingLocale& locale = listingLocale(w);
  std::string out = std::string(locale.onlineIntro) + "\n";
  const auto& head = locale.onlineHeader;
  out += w.onlineHeader.empty() ? pad(head[0], 32) + std::string(head[1]) + "\n"
                                : w.onlineHeader + "\n";
  for (const auto& f : flavors()) {
    if (f.online) out += pad(f.name, 32) + std::string(f.friendlyName) + "\n";
  }
  c.console.out(out);
  return 0;
}

}  // namespace

std::string helpText(const Switches& w) {
  // When helpShort is set, the short text replaces the whole usage and helpDropped is not
  // consulted.
  if (w.helpShort) return std::string(kShortHelp);
  std::string out;
  for (const auto& b : kHelp) {
    if (dropped(w, b.option) || dropped(w, b.parent)) continue;
    out += b.text;
  }
  return out;
}

int listCommand(Call& c, const std::vector<std::string>& args) {
  bool quiet = false, verbose = false, running = false, online = false;
  // Parsing starts at index 1, past args[0], and the first unknown argument ends the command
  // through invalidArgument. Flags may be combined: --online takes precedence over all others,
  // then --quiet, then --verbose.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--quiet" || a == "-q")
      quiet = true;
    else if (a == "--verbose" || a == "-v")
      verbose = true;
    else if (a == "--running")
      running = true;
    else if (a == "--online" || a == "-o")
      online = true;
    else if (a == "--all")
      continue;  // transitional states are always listed
    else
      return invalidArgument(c, a);
  }
  if (online) return printOnline(c);

  const State& s = c.state;
  // With no distributions registered, the noDistributions reply is used whatever the flags,
  // including --online only because it returned earlier.
  if (s.distros.empty()) return noDistributions(c);
  std::vector<const Distro*> shown;
  // Registration order is kept, and --running keeps only distributions in the Running state.
  for (const auto& d : s.distros) {
    if (!running || d.state == DistroState::Running) shown.push_back(&d);
  }

  std::string out;
  if (quiet) {
    for (const Distro* d : shown) out += d->name + "\n";
  } else if (verbose) {
    const auto& [nameHead, stateHead, versionHead] = listingLocale(s.switches).verboseHeader;
    size_t nameWidth = displayWidth(nameHead);
    // Widths start at the header's width (and at least 12 for state), grow to the widest shown
    // entry, then get four columns of gap. A 4-column header with the name Ubuntu-24.04 gives 12 +
    // 4 = 16.
    size_t stateWidth = 12;
    for (const Distro* d : shown) {
      nameWidth = std::max(nameWidth, displayWidth(d->name));
      stateWidth = std::max(stateWidth, displayWidth(shownState(s.switches, d->state)));
    }
    nameWidth += 4;
    stateWidth += 4;
    // The two leading columns hold the default marker, "* " or two spaces, so the headers line up
    // with the rows.
    out += "  " + pad(nameHead, nameWidth) + pad(stateHead, stateWidth) + std::string(versionHead) +
           "\n";
    for (const Distro* d : shown) {
      out += (s.isDefault(*d) ? "* " : "  ") + pad(d->name, nameWidth) +
             pad(shownState(s.switches, d->state), stateWidth) + std::to_string(d->version) + "\n";
    }
  } else if (shown.empty()) {
    out = "There are no running distributions.\n";
  } else {
    out = "Windows Subsystem for Linux Distributions:\n";
    for (const Distro* d : shown) out += d->name + (s.isDefault(*d) ? " (Default)\n" : "\n");
  }
  c.console.out(out);
  return 0;
}

int helpCommand(Call& c) {
  c.console.out(helpText(c.state.switches));
  return 0;
}

int versionCommand(Call& c) {
  // The text is fixed, and nothing in the state or switches changes it.
  c.console.out(
      "WSL version: 2.4.13.0\n"
      "Kernel version: 5.15.167.4-1\n"
      "WSLg version: 1.0.65\n"
      "MSRDC version: 1.2.5716\n"
      "Direct3D version: 1.611.1-81528511\n"
      "DXCore version: 10.0.26100.1-240331-1435.ge-release\n"
      "Windows version: 10.0.26100.3476\n");
  return 0;
}

int statusCommand(Call& c) {
  // The default line is left out when defaultId names no registered distribution. The default
  // version is always printed.
  const Distro* d = c.state.findById(c.state.defaultId);
  std::string out;
  if (d != nullptr) out += "Default Distribution: " + d->name + "\n";
  out += "Default Version: " + std::to_string(c.state.defaultVersion) + "\n";
  c.console.out(out);
  return 0;
}

}  // namespace quill::wslsim
