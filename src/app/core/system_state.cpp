/*
 * Reads `wsl.exe --version` output line by line as "key: value" pairs and files each value under
 * WSL, kernel or Windows by words found in its lowercased key.
 */
#include "app/core/system_state.h"

#include "core/strings.h"

namespace quill::app {

WSLVersions parseWSLVersions(std::string_view text) {
  WSLVersions out;
  for (std::string_view raw : core::split(text, "\n")) {
    const std::string_view line = core::trimSpace(raw);
    if (line.empty()) continue;
    size_t cut = line.find(':');
    size_t width = 1;
    // Whichever colon comes first wins; on a line with no ASCII colon, cut is npos, so any
    // full-width colon is used. Its width is its UTF-8 byte count, so the value starts after the
    // whole character.
    if (size_t wide = line.find("："); wide != std::string_view::npos && wide < cut) {
      cut = wide;
      width = std::string_view("：").size();
    }
    if (cut == std::string_view::npos) continue;
    const std::string_view value = core::trimSpace(line.substr(cut + width));
    if (value.empty()) continue;
    const std::string key = core::toLowerAscii(core::trimSpace(line.substr(0, cut)));
    // A key naming WSLg also contains "wsl", so it is excluded here and falls through to the later
    // checks.
    if (key.find("wsl") != std::string::npos && key.find("wslg") == std::string::npos) {
      if (out.WSL.empty()) out.WSL = value;
    } else if (key.find("kernel") != std::string::npos || key.find("内核") != std::string::npos) {
      if (out.Kernel.empty()) out.Kernel = value;
    } else if (key.find("windows") != std::string::npos) {
      if (out.Windows.empty()) out.Windows = value;
    }
  }
  return out;
}

}  // namespace quill::app
