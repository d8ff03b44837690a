// Paths to and from the UTF-8 text state.json, the command line and the
// environment hold. MinGW's std::filesystem::path(std::string) reads the ANSI
// code page, so every conversion between the two goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quill::wslsim {

inline std::filesystem::path pathFromUtf8(std::string_view s) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

inline std::string utf8FromPath(const std::filesystem::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace quill::wslsim
