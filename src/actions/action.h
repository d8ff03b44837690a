// One custom action of the user's library: a shell command with the
// distributions it applies to and how it runs. This file holds the record,
// its validation (alone and as a whole library) and the scope test `Match`.
//
// It does not read or write files (library.h, service.h) and does not run
// anything (run.h). Lengths are counted in bytes of UTF-8, not characters;
// "blank" means empty after trimming Unicode white space.
//
// THREAD-SAFETY: plain values and pure functions; use from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "wsl/distro.h"

namespace quill::actions {

// Scope values. Any other text is invalid (and matches nothing).
inline constexpr std::string_view ScopeAll = "all";
inline constexpr std::string_view ScopeSpecific = "specific";
inline constexpr std::string_view ScopePattern = "pattern";

// Limits of one action and of the library.
inline constexpr size_t MaxIDBytes = 128;
inline constexpr size_t MaxNameBytes = 256;
inline constexpr size_t MaxScopedDistros = 256;
inline constexpr size_t MaxActions = 1000;

struct Action {
  std::string ID;       // unique in the library (exact comparison)
  std::string Name;     // display name
  std::string Command;  // run with `sh -lc` inside the distribution
  std::string Scope;    // ScopeAll, ScopeSpecific or ScopePattern
  // Used only by their own scope, but kept whatever the scope is, so
  // switching the scope back and forth in an editor loses nothing.
  std::vector<std::string> Distros;  // names, for ScopeSpecific
  std::string Pattern;               // RE2 expression, for ScopePattern
  bool RunInTerminal = false;        // a terminal window instead of captured output
  bool Confirm = false;              // the user confirms each run
  bool RequiresStopped = false;      // only while the distribution is stopped
  bool RequiresSudo = false;         // through sudo; only together with RunInTerminal

  // The first failing check, in a fixed order, with its user-facing text
  // (ErrorKind::InvalidArgument).
  [[nodiscard]] Status Validate() const;

  friend bool operator==(const Action&, const Action&) = default;
};

// At most MaxActions actions, each valid ("<Name>: <failure>"), no ID twice
// ("重复的动作 id: <ID>"). The first failure in list order is returned.
[[nodiscard]] Status ValidateAll(const std::vector<Action>& list);

// Whether `a` applies to `d`, judged by the distribution's name only:
// "all" always; "specific" when the name is one of Distros exactly (case
// counts, entries untrimmed); "pattern" when the RE2 expression finds a match
// anywhere in the name (a pattern that does not compile matches nothing).
//
// A "pattern" action compiles its expression on every call; callers that
// test many actions per frame should keep the answers until the library or
// the distribution list changes.
bool Match(const Action& a, const wsl::Distro& d);

}  // namespace quill::actions
