#include "config/text.h"

#include <re2/re2.h>

#include "core/strings.h"

namespace quill::config {

namespace {

bool isAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

FoldMatcher::FoldMatcher(std::string_view name) : name_(name), nameAscii_(isAscii(name)) {}

FoldMatcher::~FoldMatcher() = default;

bool FoldMatcher::matches(std::string_view candidate) const {
  if (nameAscii_ && isAscii(candidate)) return core::equalFoldAscii(name_, candidate);
  if (!pattern_) {
    RE2::Options options;
    options.set_case_sensitive(false);
    options.set_literal(true);
    options.set_log_errors(false);
    pattern_ = std::make_unique<RE2>(name_, options);
  }
  // A name that is not valid UTF-8 cannot be folded; compare it byte for byte.
  if (!pattern_->ok()) return name_ == candidate;
  return RE2::FullMatch(candidate, *pattern_);
}

}  // namespace quill::config
