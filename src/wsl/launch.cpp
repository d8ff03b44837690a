/*
 * Builds a detached process request for each launcher kind and starts it. Launch copies the
 * settings under mu, so ConfigureLaunchers may run at the same time. The terminal and IDE paths
 * both end in terminalArgs: the distribution selector, a home-folder start and an optional
 * login-shell command. A custom terminal setting passes through splitFields and expandToken, and a
 * request whose program is Windows Terminal has every argument escaped.
 */
#include "wsl/launch.h"

#include <array>
#include <utility>

#include "core/strings.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

bool isWordBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The wsl.exe arguments that open a shell on `d` in its home folder, running
// `command` through a login shell when one is given.
std::vector<std::string> terminalArgs(std::vector<std::string> selector, std::string_view command) {
  // The selector words come first, so wsl.exe sees its target before --cd and --exec.
  std::vector<std::string> args = std::move(selector);
  args.emplace_back("--cd");
  args.emplace_back("~");
  // A non-empty command runs through sh -lc, so a login shell reads it as shell text.
  if (!command.empty()) {
    args.emplace_back("--exec");
    args.emplace_back("sh");
    args.emplace_back("-lc");
    args.emplace_back(command);
  }
  return args;
}

}  // namespace

Result<std::vector<std::string>> splitFields(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : s) {
    if (c == '\0') return fail("终端命令不能包含 NUL", ErrorKind::InvalidArgument);
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      // Opening a quote marks that a word exists, so '' alone yields an empty word, and a"b c"d
      // yields the single word ab cd.
      inWord = true;
    } else if (isWordBreak(c)) {
      if (inWord) words.push_back(std::exchange(word, {}));
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) return fail("终端命令的引号未闭合", ErrorKind::InvalidArgument);
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string expandToken(std::string_view word, const Distro& d) {
  const std::array<std::pair<std::string_view, std::string_view>, 3> tokens = {{
      {"$DISTRO_NAME", d.Name},
      {"$DISTRO_ID", d.ID},
      {"$WSL", "wsl.exe"},
  }};
  std::string out;
  size_t i = 0;
  while (i < word.size()) {
    bool replaced = false;
    for (const auto& [token, value] : tokens) {
      // At each position the tokens are tried in array order and the first match wins; for a
      // distribution named dev, --title=$DISTRO_NAME becomes --title=dev.
      if (word.substr(i).starts_with(token)) {
        out += value;
        i += token.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += word[i++];
  }
  return out;
}

bool isWindowsTerminal(std::string_view program) {
  // Backslash, slash and colon all end a path part, so C:wt.exe and tools/wt both match.
  size_t slash = program.find_last_of(":\\/");
  std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  return core::equalFoldAscii(name, "wt.exe") || core::equalFoldAscii(name, "wt");
}

std::string forWindowsTerminal(std::string_view arg) {
  std::string out;
  out.reserve(arg.size());
  for (char c : arg) {
    // For example, a;b becomes a\;b.
    if (c == ';') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void Client::ConfigureLaunchers(std::string terminal, std::string ide) {
  // Both settings change under one lock, so Launch never sees one updated without the other.
  std::lock_guard lock(mu);
  TerminalCommand = std::move(terminal);
  IDEPath = std::move(ide);
}

Status Client::Launch(const Context& ctx, std::string_view kind, const Distro& d,
                      std::string_view command) {
  QUILL_TRY(ValidateName(d.Name));
  if (core::containsNul(command)) return fail("命令不能包含 NUL", ErrorKind::InvalidArgument);

  std::string terminalSetting;
  std::string ideSetting;
  {
    std::lock_guard lock(mu);
    terminalSetting = TerminalCommand;
    ideSetting = IDEPath;
  }

  platform::Request req;
  req.Visible = true;
  req.Detached = true;

  if (kind == LaunchIDE) {
    std::string ide(core::trimSpace(ideSetting));
    if (ide.empty()) ide = DefaultIDE;
    // The length 3 keeps the NUL in the character set; a plain literal would end at it.
    if (ide.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      return fail("IDE 命令不能包含换行或 NUL", ErrorKind::InvalidArgument);
    }
    req.Program = "wsl.exe";
    // IdeScript becomes the -lc command and the IDE is appended after it, so the shell receives
    // the IDE as $0.
    req.Args = terminalArgs(target(ctx, d), IdeScript);
    req.Args.push_back(std::move(ide));
    req.Visible = false;  // the IDE opens its own window; no console behind it
  } else if (kind == LaunchExplorer) {
    req.Program = "explorer.exe";
    // For a distribution named dev, this opens \\wsl$\dev\.
    req.Args = {"\\\\" + std::string(WslShareHost) + "\\" + d.Name + "\\"};
  } else if (kind == LaunchTerminal) {
    std::string terminal(core::trimSpace(terminalSetting));
    if (terminal.empty()) terminal = TerminalAuto;
    if (terminal == TerminalAuto) {
      // When FindExecutable is unset or does not find wt.exe, auto falls back to the plain
      // console.
      terminal = FindExecutable && FindExecutable("wt.exe") ? TerminalWT : TerminalCmd;
    }
    if (terminal == TerminalWT || terminal == TerminalWTPreview) {
      req.Program = "wt.exe";
      req.Args = {"wsl.exe"};
    } else if (terminal == TerminalCmd) {
      // wsl.exe started with a console of its own is the plain console.
      req.Program = "wsl.exe";
    } else {
      // Split before anything runs (the selector may probe wsl.exe).
      QUILL_ASSIGN_OR_RETURN(std::vector<std::string> words, splitFields(terminal));
      if (words.empty()) return fail("终端命令为空", ErrorKind::InvalidArgument);
      req.Program = expandToken(words.front(), d);
      for (size_t k = 1; k < words.size(); ++k) req.Args.push_back(expandToken(words[k], d));
    }
    std::vector<std::string> args = terminalArgs(target(ctx, d), command);
    req.Args.insert(req.Args.end(), args.begin(), args.end());
    // The check looks at the final program, so a custom setting naming wt.exe is escaped too, with
    // all its arguments.
    if (isWindowsTerminal(req.Program)) {
      for (std::string& arg : req.Args) arg = forWindowsTerminal(arg);
    }
  } else {
    return fail("未知启动器", ErrorKind::InvalidArgument);
  }

  return Runner->Run(ctx, req).second;
}

}  // namespace quill::wsl
