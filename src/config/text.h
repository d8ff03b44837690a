// Text helpers shared by the configuration modules: white-space trimming and
// case-insensitive comparison of section names and keys. Both follow Unicode
// (white space as Unicode defines it, simple case folding) so that a key typed
// with a non-ASCII letter in another case still matches. Internal to config.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quill::config {

// `s` without leading and trailing Unicode white space.
std::string_view trimWhiteSpace(std::string_view s);

// True when the text holds only white space (or nothing).
inline bool isBlank(std::string_view s) { return trimWhiteSpace(s).empty(); }

// Compares many candidates against one name, ignoring letter case under
// Unicode simple case folding. Pure-ASCII pairs take a byte loop; other pairs
// use a case-insensitive literal pattern compiled once per matcher.
class FoldMatcher {
 public:
  explicit FoldMatcher(std::string_view name);
  ~FoldMatcher();
  FoldMatcher(const FoldMatcher&) = delete;
  FoldMatcher& operator=(const FoldMatcher&) = delete;

  bool matches(std::string_view candidate) const;

 private:
  std::string name_;
  bool nameAscii_;
  mutable std::unique_ptr<re2::RE2> pattern_;  // built on first non-ASCII use
};

}  // namespace quill::config
