// Opening a terminal, Windows Explorer or an IDE on a distribution
// (Client::Launch, client.h), and the parsing of a custom terminal command
// line. Launches are fire-and-forget: only a failure to start the program is
// reported; what the window does afterwards is not observed.
//
// A custom terminal command is split into words here, without any shell:
// quotes group, there is no escape character (Windows paths keep their
// backslashes), and three tokens are replaced inside each word. The words
// become the program and its arguments as they are, except that arguments
// for Windows Terminal have their ';' escaped (see forWindowsTerminal).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wsl/distro.h"

namespace quill::wsl {

// Launcher kinds.
inline constexpr std::string_view LaunchTerminal = "terminal";
inline constexpr std::string_view LaunchExplorer = "explorer";
inline constexpr std::string_view LaunchIDE = "ide";

// Terminal settings with a fixed meaning; any other value is a custom
// command line. An empty or blank setting means TerminalAuto.
inline constexpr std::string_view TerminalAuto = "auto";
inline constexpr std::string_view TerminalWT = "wt";
inline constexpr std::string_view TerminalWTPreview = "wt-preview";
inline constexpr std::string_view TerminalCmd = "cmd";

// The IDE started when the setting is empty.
inline constexpr std::string_view DefaultIDE = "code";

// The host under which Windows shares every distribution's file system
// (\\wsl$\<name>\). This older name is served by every Windows build that
// has the share, the newer "wsl.localhost" only by recent ones.
inline constexpr std::string_view WslShareHost = "wsl$";

// Runs inside the distribution as `sh -lc IdeScript IDE`, so the IDE arrives
// as $0 and is never parsed as shell text. A Windows path is converted with
// wslpath when it does not exist as given; then the shell becomes the IDE,
// opened on the home folder.
inline constexpr std::string_view IdeScript =
    "ide=$0\n"
    "if [ ! -e \"$ide\" ]; then\n"
    " converted=$(wslpath -u \"$ide\" 2>/dev/null) || converted=''\n"
    " if [ -n \"$converted\" ] && [ -e \"$converted\" ]; then ide=$converted; fi\n"
    "fi\n"
    "exec \"$ide\" ~\n";

// Words of a custom terminal command line. Outside quotes, space, tab, CR and
// LF separate words; a double or single quote opens a part closed only by the
// same quote, and marks that a word exists (so "" is an empty word). Pieces
// that touch form one word. Backslashes are ordinary characters. Errors:
// "终端命令不能包含 NUL", "终端命令的引号未闭合".
[[nodiscard]] Result<std::vector<std::string>> splitFields(std::string_view s);

// `word` with $DISTRO_NAME, $DISTRO_ID and $WSL replaced by the distribution's
// name, its ID and "wsl.exe", left to right; replaced text is not scanned
// again.
std::string expandToken(std::string_view word, const Distro& d);

// True when `program` (a name or a path) is Windows Terminal's wt.exe: its
// last path part is "wt" or "wt.exe" in any letter case.
bool isWindowsTerminal(std::string_view program);

// `arg` with every ';' written as "\;". Windows Terminal splits its command
// line into subcommands at each ';', inside arguments too, and turns "\;"
// back into ';' after splitting, so `echo a; echo b` stays one command in one
// tab (and a "\;" already there arrives as it was).
std::string forWindowsTerminal(std::string_view arg);

}  // namespace quill::wsl
