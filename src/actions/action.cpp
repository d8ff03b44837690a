#include "actions/action.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <set>

#include "core/format.h"
#include "core/strings.h"

namespace quill::actions {

namespace {

// Unicode white space (ASCII blanks, NEL, no-break and other separator
// spaces): a name typed as one ideographic space (U+3000) is as blank as one
// typed with ASCII spaces.
bool isSpaceRune(uint32_t r) {
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

// Decodes one well-formed UTF-8 sequence at the front of `s`; false for a
// malformed or overlong one (which is never white space).
bool nextRune(std::string_view& s, uint32_t& r) {
  static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(0);
  size_t len = 0;
  if (b0 < 0x80) {
    len = 1;
    r = b0;
  } else if ((b0 >> 5) == 0x6) {
    len = 2;
    r = b0 & 0x1Fu;
  } else if ((b0 >> 4) == 0xE) {
    len = 3;
    r = b0 & 0x0Fu;
  } else if ((b0 >> 3) == 0x1E) {
    len = 4;
    r = b0 & 0x07u;
  }
  if (len == 0 || s.size() < len) return false;
  for (size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return false;
    r = (r << 6) | (byte(i) & 0x3Fu);
  }
  if (r < kSmallest[len]) return false;
  s.remove_prefix(len);
  return true;
}

bool isBlank(std::string_view s) {
  while (!s.empty()) {
    uint32_t r = 0;
    if (!nextRune(s, r) || !isSpaceRune(r)) return false;
  }
  return true;
}

Status invalid(std::string message) { return fail(std::move(message), ErrorKind::InvalidArgument); }

RE2::Options quietOptions() {
  RE2::Options o;
  o.set_log_errors(false);
  return o;
}

Status validateSpecific(const std::vector<std::string>& names) {
  if (names.empty()) return invalid("specific 范围需至少一个发行版");
  if (names.size() > MaxScopedDistros) return invalid("specific 范围的发行版过多");
  for (const auto& n : names) {
    if (isBlank(n) || n.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos) {
      return invalid("specific 范围含无效发行版名称");
    }
  }
  return ok();
}

}  // namespace

Status Action::Validate() const {
  if (isBlank(ID) || isBlank(Name)) return invalid("动作 id 与名称不能为空");
  if (ID.size() > MaxIDBytes || Name.size() > MaxNameBytes) return invalid("动作 id 或名称过长");
  if (isBlank(Command)) return invalid("命令不能为空");
  if (core::containsNul(Command)) return invalid("命令不能包含 NUL");
  if (Scope != ScopeAll && Scope != ScopeSpecific && Scope != ScopePattern) {
    return invalid("scope 只能是 all、specific 或 pattern");
  }
  if (Scope == ScopePattern) {
    if (isBlank(Pattern)) return invalid("pattern 范围需要非空正则");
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
    return re.ok() && RE2::PartialMatch(d.Name, re);
  }
  return false;
}

}  // namespace quill::actions
