#include "wsl/parse.h"

#include <re2/re2.h>

#include "core/strings.h"

namespace quill::wsl {
namespace {

// Two or more white-space characters: the column gap of the online table.
const RE2& columns() {
  static const RE2 re("\\s{2,}");
  return re;
}

State stateFromWord(std::string_view word) {
  std::string w = core::toLowerAscii(word);
  if (w == "running" || w == "运行中" || w == "正在运行") return State::Running;
  if (w == "stopped" || w == "已停止") return State::Stopped;
  return State::Transition;
}

}  // namespace

std::vector<std::string> Names(std::string_view s) {
  std::vector<std::string> names;
  for (std::string_view line : core::split(s, "\n")) {
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    line = core::trimSpace(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

std::vector<Distro> ParseVerbose(std::string_view s) {
  std::vector<Distro> rows;
  for (std::string_view line : core::split(s, "\n")) {
    auto f = core::fields(line);
    if (f.size() < 3) continue;
    std::string_view version = f.back();
    if (version != "1" && version != "2") continue;

    std::string name;
    for (size_t i = 0; i + 2 < f.size(); ++i) {
      if (i > 0) name += ' ';
      name += f[i];
    }
    Distro d;
    std::string_view trimmed = core::trimSpace(name);
    if (trimmed.starts_with("*")) {
      d.Default = true;
      trimmed = core::trimSpace(trimmed.substr(1));
    }
    d.Name = std::string(trimmed);
    d.State = stateFromWord(f[f.size() - 2]);
    d.Version = version == "1" ? 1 : 2;
    rows.push_back(std::move(d));
  }
  return rows;
}

std::vector<Online> ParseOnline(std::string_view s) {
  std::vector<Online> entries;
  bool headerSeen = false;
  for (std::string_view raw : core::split(s, "\n")) {
    std::string_view line = core::trimSpace(raw);
    re2::StringPiece input(line.data(), line.size());
    re2::StringPiece gap;
    if (!columns().Match(input, 0, input.size(), RE2::UNANCHORED, &gap, 1)) continue;
    size_t at = static_cast<size_t>(gap.data() - line.data());
    std::string_view first = line.substr(0, at);
    std::string_view second = line.substr(at + gap.size());
    if (core::equalFoldAscii(first, "NAME")) {
      headerSeen = true;
      continue;
    }
    if (!headerSeen) continue;
    entries.push_back(Online{std::string(first), std::string(second)});
  }
  return entries;
}

}  // namespace quill::wsl
