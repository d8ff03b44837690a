/*
 * Chooses a scripted answer: globMatch compares a pattern with the whole command, and pickAnswer
 * keeps the matching answers whose distribution and user filters fit, scoring a distribution
 * filter 2 and a user filter 1.
 */
#include "wslsim/answers.h"

#include "core/strings.h"

namespace quill::wslsim {

bool globMatch(std::string_view pattern, std::string_view text) {
  // Iterative matching with one backtrack point: the latest '*'.
  size_t p = 0, t = 0;
  std::optional<size_t> star;
  size_t starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star) {
      // Trace "a*c" on "abbc": the star is recorded at text 1, 'c' fails on both 'b's and the star
      // absorbs them in turn, then 'c' matches and the pattern is used up.
      p = *star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<size_t> pickAnswer(const Switches& w, std::string_view distro, std::string_view user,
                                 std::string_view command) {
  std::optional<size_t> best;
  int bestScore = -1;
  for (size_t i = 0; i < w.answers.size(); ++i) {
    const Answer& a = w.answers[i];
    if (!a.distro.empty() && !core::equalFoldAscii(a.distro, distro)) continue;
    if (!a.user.empty() && a.user != user) continue;
    if (!globMatch(a.command, command)) continue;
    int score = (a.distro.empty() ? 0 : 2) + (a.user.empty() ? 0 : 1);
    // Using >= lets a later answer of equal score replace an earlier one.
    if (score >= bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace quill::wslsim
