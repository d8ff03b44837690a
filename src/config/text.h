// Case-insensitive comparison of section names and keys for the
// configuration modules. It follows Unicode simple case folding, so that a
// key typed with a non-ASCII letter in another case still matches. (White
// space is trimmed as Unicode defines it by core::trimUnicodeSpace.) Internal
// to config.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quill::config {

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
