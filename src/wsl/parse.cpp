/*
 * Turns the decoded text of wsl.exe listings into names, distribution rows and online entries,
 * skipping any line that does not fit rather than failing. Names splits quiet output into trimmed
 * lines. ParseVerbose sorts those names longest first, uses them to cut each verbose row into
 * marker, name and state, falls back to white-space splitting when none fits, and maps the state
 * text through stateFromWord. ParseOnline keeps the two-column lines cut by the shared gap regex
 * and finds its header either by a NAME first column or, failing that, by position after the block
 * that tableStart locates.
 */
#include "wsl/parse.h"

#include <re2/re2.h>
#include <algorithm>
#include <optional>

#include "core/strings.h"

namespace quill::wsl {
namespace {

// Two or more white-space characters: the column gap of the online table.
const RE2& columns() {
  // Built once on first use as a function-local static, so every twoColumns call shares one
  // compiled pattern.
  static const RE2 re("\\s{2,}");
  return re;
}

// Newline is left out because every caller works on text already split at "\n".
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

State stateFromWord(std::string_view word) {
  static constexpr std::string_view kRunning[] = {"running", "运行中", "正在运行"};
  static constexpr std::string_view kStopped[] = {"stopped", "已停止"};
  static constexpr std::string_view kTransition[] = {"installing", "converting", "uninstalling",
                                                     "正在安装",   "正在转换",   "正在卸载"};
  // Only ASCII letters are lowered, so non-ASCII words must match exactly. The whole trimmed state
  // text is compared, so a state of several words matches only if it is listed as a whole.
  const std::string w = core::toLowerAscii(word);
  auto in = [&](std::span<const std::string_view> words) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  if (in(kRunning)) return State::Running;
  if (in(kStopped)) return State::Stopped;
  if (in(kTransition)) return State::Transition;
  return State::Unknown;
}

// The state text after `name` when `text` starts with it and white space
// follows; nothing otherwise.
std::optional<std::string_view> stateAfter(std::string_view text, std::string_view name) {
  if (name.empty() || !text.starts_with(name)) return std::nullopt;
  std::string_view rest = text.substr(name.size());
  // The name must be followed by white space, so "Ubuntu" does not claim the row "Ubuntu-Dev
  // Running". A name that fills the whole text leaves no state and is refused too.
  if (rest.empty() || !isSpace(rest.front())) return std::nullopt;
  rest = core::trimSpace(rest);
  if (rest.empty()) return std::nullopt;
  return rest;
}

// Splits `body` (a row without its version) at a known name. `longestFirst`
// is sorted by length, so "Ubuntu 22.04" wins over "Ubuntu".
bool splitAtKnownName(std::string_view body, const std::vector<std::string_view>& longestFirst,
                      Distro& d, std::string_view& state) {
  // Names are tried longest first, and for each name the marked reading comes before the literal
  // one. Example: with names "Ubuntu 22.04" and "Ubuntu", the body "* Ubuntu 22.04  Running"
  // leaves "Ubuntu 22.04  Running", which matches the longer name and gives state "Running" with
  // Default set.
  const bool marked = body.starts_with('*');
  const std::string_view unmarked = marked ? core::trimSpace(body.substr(1)) : body;
  for (std::string_view name : longestFirst) {
    if (marked) {
      if (auto st = stateAfter(unmarked, name)) {
        d.Name = std::string(name);
        d.Default = true;
        state = *st;
        return true;
      }
    }
    // A name that itself begins with "*".
    if (auto st = stateAfter(body, name)) {
      d.Name = std::string(name);
      state = *st;
      return true;
    }
  }
  return false;
}

void splitOnSpaces(std::string_view body, Distro& d, std::string_view& state) {
  auto f = core::fields(body);
  // The row had three or more fields and only the version was cut off, so body keeps at least two
  // and f.back() exists. That last field is the state, taken as a single word.
  state = f.back();
  std::string name;
  for (size_t i = 0; i + 1 < f.size(); ++i) {
    if (i > 0) name += ' ';
    name += f[i];
  }
  std::string_view trimmed = name;
  // The marker is recognised on the joined name, so "*Ubuntu" and "* Ubuntu" both give default
  // Ubuntu. A bare "*" leaves an empty name, which ParseVerbose drops.
  if (trimmed.starts_with("*")) {
    d.Default = true;
    trimmed = core::trimSpace(trimmed.substr(1));
  }
  d.Name = std::string(trimmed);
}

// The two columns of an online table line, or nothing when it has one.
std::optional<std::pair<std::string_view, std::string_view>> twoColumns(std::string_view line) {
  re2::StringPiece input(line.data(), line.size());
  re2::StringPiece gap;
  // Lines arrive trimmed, so the first gap lies between the columns. Example: "Ubuntu-22.04
  // Ubuntu 22.04 LTS" gives "Ubuntu-22.04" and "Ubuntu 22.04 LTS"; single spaces inside the second
  // column stay.
  if (!columns().Match(input, 0, input.size(), RE2::UNANCHORED, &gap, 1)) return std::nullopt;
  // The match is a view into line, so its distance from line.data() is its index.
  size_t at = static_cast<size_t>(gap.data() - line.data());
  return std::pair{line.substr(0, at), line.substr(at + gap.size())};
}

// Index of the first line after the explanatory block: the one after the
// first blank line between text; 0 when there is none.
size_t tableStart(const std::vector<std::string_view>& lines) {
  auto text = [](std::string_view l) { return !l.empty(); };
  auto first = std::find_if(lines.begin(), lines.end(), text);
  auto blank = std::find(first, lines.end(), std::string_view());
  // Example: ["Intro", "", "NAME  FRIENDLY", "Ubuntu  Ubuntu"] puts the blank line at 1 with text
  // after it, so the result is 2. With no blank line, or only empty lines after it, the result is
  // 0. When every line is empty, first and blank are both end, which also gives 0.
  if (std::find_if(blank, lines.end(), text) == lines.end()) return 0;
  return static_cast<size_t>(blank - lines.begin()) + 1;
}

}  // namespace

std::vector<std::string> Names(std::string_view s) {
  std::vector<std::string> names;
  for (std::string_view line : core::split(s, "\n")) {
    // The mark is stripped before trimming, and on every line, not just the first.
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    line = core::trimSpace(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

std::vector<Distro> ParseVerbose(std::string_view s, std::span<const std::string> names) {
  std::vector<std::string_view> longestFirst(names.begin(), names.end());
  // The stable sort keeps names of equal length in the order given. With no names, every row goes
  // to splitOnSpaces.
  std::stable_sort(longestFirst.begin(), longestFirst.end(),
                   [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

  std::vector<Distro> rows;
  for (std::string_view line : core::split(s, "\n")) {
    line = core::trimSpace(line);
    auto f = core::fields(line);
    // The header row also has three fields, but it fails the version test below.
    if (f.size() < 3) continue;
    std::string_view version = f.back();
    if (version != "1" && version != "2") continue;
    const std::string_view body =
        core::trimSpace(line.substr(0, static_cast<size_t>(version.data() - line.data())));

    Distro d;
    std::string_view state;
    if (!splitAtKnownName(body, longestFirst, d, state)) splitOnSpaces(body, d, state);
    if (d.Name.empty()) continue;  // "* Running 2": a marker and no name
    d.State = stateFromWord(state);
    d.Version = version == "1" ? 1 : 2;
    rows.push_back(std::move(d));
  }
  return rows;
}

std::vector<Online> ParseOnline(std::string_view s) {
  std::vector<std::string_view> lines;
  for (std::string_view raw : core::split(s, "\n")) lines.push_back(core::trimSpace(raw));
  // This is decided over all lines first. If any line has a NAME first column, headers are
  // recognised by that text; otherwise they are recognised by position.
  const bool named = std::any_of(lines.begin(), lines.end(), [](std::string_view l) {
    auto cols = twoColumns(l);
    return cols && core::equalFoldAscii(cols->first, "NAME");
  });

  std::vector<Online> entries;
  bool headerSeen = false;
  for (size_t i = named ? 0 : tableStart(lines); i < lines.size(); ++i) {
    auto cols = twoColumns(lines[i]);
    if (!cols) continue;
    // In named mode every NAME line is skipped, not only the first. In positional mode the first
    // two-column line from tableStart is the header.
    if (named ? core::equalFoldAscii(cols->first, "NAME") : !headerSeen) {
      headerSeen = true;
      continue;
    }
    // Two-column lines that come before the first NAME header, such as lines in the explanatory
    // text, are dropped.
    if (!headerSeen) continue;
    entries.push_back(Online{std::string(cols->first), std::string(cols->second)});
  }
  return entries;
}

}  // namespace quill::wsl
