/*
 * Checks one action record and a whole library of them, and decides whether an action applies to a
 * distribution. Validate runs its checks in a fixed order (blank id or name, lengths, command,
 * scope value, the data of that scope, then the sudo-and-terminal rule) and returns the first
 * failure. ValidateAll adds the library-wide rules, and Match tests an action's scope against a
 * distribution's name only.
 */
#include "actions/action.h"

#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "core/format.h"
#include "core/strings.h"

namespace quill::actions {

namespace {

using core::isBlankUnicode;

// Every refusal made here carries ErrorKind::InvalidArgument.
Status invalid(std::string message) { return fail(std::move(message), ErrorKind::InvalidArgument); }

// RE2 logs compile errors by default; turning that off means a bad user pattern only yields a
// status.
RE2::Options quietOptions() {
  RE2::Options o;
  o.set_log_errors(false);
  return o;
}

Status validateSpecific(const std::vector<std::string>& names) {
  if (names.empty()) return invalid("specific 范围需至少一个发行版");
  if (names.size() > MaxScopedDistros) return invalid("specific 范围的发行版过多");
  for (const auto& n : names) {
    // The explicit length 3 is needed: built from the literal alone, the view would stop at the
    // NUL and search for no characters at all.
    if (isBlankUnicode(n) || n.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      return invalid("specific 范围含无效发行版名称");
    }
  }
  return ok();
}

}  // namespace

Status Action::Validate() const {
  if (isBlankUnicode(ID) || isBlankUnicode(Name)) return invalid("动作 id 与名称不能为空");
  if (ID.size() > MaxIDBytes || Name.size() > MaxNameBytes) return invalid("动作 id 或名称过长");
  if (isBlankUnicode(Command)) return invalid("命令不能为空");
  if (core::containsNul(Command)) return invalid("命令不能包含 NUL");
  if (Scope != ScopeAll && Scope != ScopeSpecific && Scope != ScopePattern) {
    return invalid("scope 只能是 all、specific 或 pattern");
  }
  if (Scope == ScopePattern) {
    if (isBlankUnicode(Pattern)) return invalid("pattern 范围需要非空正则");
    RE2 re(Pattern, quietOptions());
    if (!re.ok()) {
      return fail(errorf(ErrorKind::InvalidArgument, "正则无效: %w", Error(re.error())));
    }
  }
  if (Scope == ScopeSpecific) QUILL_TRY(validateSpecific(Distros));
  if (RequiresSudo && !RunInTerminal) {
    return invalid("需要 sudo 的动作必须勾选“在终端运行”，密码只在终端交互");
  }
  return ok();
}

Status ValidateAll(const std::vector<Action>& list) {
  if (list.size() > MaxActions) {
    return fail(errorf(ErrorKind::InvalidArgument, "动作数量超过上限 %d", MaxActions));
  }
  // The views point into the IDs of list, which outlives the loop. Comparison is exact bytes, so
  // "a" and "A" count as different IDs.
  std::set<std::string_view> seen;
  for (const auto& a : list) {
    if (auto st = a.Validate(); !st) return fail(errorf("%s: %w", a.Name, st.error()));
    if (!seen.insert(a.ID).second) {
      return fail(errorf(ErrorKind::InvalidArgument, "重复的动作 id: %s", a.ID));
    }
  }
  return ok();
}

bool Match(const Action& a, const wsl::Distro& d) {
  if (a.Scope == ScopeAll) return true;
  if (a.Scope == ScopeSpecific) return std::ranges::find(a.Distros, d.Name) != a.Distros.end();
  if (a.Scope == ScopePattern) {
    RE2 re(a.Pattern, quietOptions());
    // PartialMatch finds a match anywhere in the name and is case-sensitive: "^deb" matches
    // "debian-12" but not "my-debian". A scope outside the three values falls through to false.
    return re.ok() && RE2::PartialMatch(d.Name, re);
  }
  return false;
}

}  // namespace quill::actions
