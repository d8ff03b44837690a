/*
 * Validates structured wsl.conf fields through a table that maps "section.key" to a checker, and
 * applies validated fields to a configuration text. ValidateField rejects line breaks and NUL
 * first, then trims Unicode space and hands the value to the matching checker; a key not in the
 * table is refused. UpdateFields validates every field before parsing or setting anything, so one
 * bad field leaves the text untouched. It returns the serialised document.
 */
#include "config/fields.h"

#include <re2/re2.h>

#include <array>
#include <charconv>

#include "config/ini.h"
#include "core/format.h"
#include "core/strings.h"

namespace quill::config {

namespace {

constexpr std::string_view kSizeMessage = "容量需要整数与单位，例如 8GB；纯数字会被 WSL 当成字节";
constexpr std::string_view kBoolMessage = "布尔字段应为 true 或 false";

constexpr std::array<std::string_view, 6> kNetworkingModes = {"nat",         "mirrored", "bridged",
                                                              "virtioproxy", "consomme", "none"};

const RE2& configSize() {
  // Case-insensitive: a whole number followed directly by a unit, so "8gb" and "512MB" pass while
  // "8" and "1.5GB" fail; checkSize accepts a bare "0" on its own.
  static const RE2 re("(?i)^[0-9]+(B|KB|MB|GB|TB)$");
  return re;
}

const RE2& configUser() {
  // A lower-case letter or underscore, then up to 30 more letters, digits, underscores or hyphens,
  // and an optional final "$": "user-1" passes, "1user" and "User" fail.
  static const RE2 re("^[a-z_][a-z0-9_-]{0,30}[$]?$");
  return re;
}

Status invalid(std::string_view message) {
  return fail(std::string(message), ErrorKind::InvalidArgument);
}

Status checkSize(std::string_view v) {
  if (v == "0" || RE2::FullMatch(v, configSize())) return ok();
  return invalid(kSizeMessage);
}

// A decimal integer with an optional sign (leading zeros allowed) from 1 to 1024.
Status checkProcessors(std::string_view v) {
  std::string_view digits = v;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  long long n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  bool whole = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
  if (!whole || negative || n < 1 || n > 1024) return invalid("CPU 数量应为 1–1024 的整数");
  return ok();
}

Status checkNetworkingMode(std::string_view v) {
  for (std::string_view mode : kNetworkingModes) {
    if (v == mode) return ok();
  }
  return invalid("网络模式应为 nat / mirrored / bridged / virtioproxy / consomme / none");
}

Status checkBool(std::string_view v) {
  if (v == "true" || v == "false") return ok();
  return invalid(kBoolMessage);
}

Status checkUser(std::string_view v) {
  if (RE2::FullMatch(v, configUser())) return ok();
  return invalid("Linux 用户名无效");
}

struct Rule {
  std::string_view name;  // section + "." + key
  Status (*check)(std::string_view);
};

// Lookup compares the whole name exactly, so keys are case-sensitive, and so is each networking
// mode.
constexpr std::array<Rule, 9> kRules = {{
    {"wsl2.memory", checkSize},
    {"wsl2.swap", checkSize},
    {"wsl2.processors", checkProcessors},
    {"wsl2.networkingMode", checkNetworkingMode},
    {"boot.systemd", checkBool},
    {"interop.enabled", checkBool},
    {"interop.appendWindowsPath", checkBool},
    {"automount.enabled", checkBool},
    {"user.default", checkUser},
}};

}  // namespace

Status ValidateField(std::string_view section, std::string_view key, std::string_view value) {
  // The length 3 keeps the NUL in the set, since a plain literal would end at it. The raw value is
  // checked, before trimming.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
    return invalid("字段不能包含换行或 NUL");
  }
  std::string name = std::string(section) + "." + std::string(key);
  // Checkers see the trimmed value, so " true " passes checkBool.
  std::string_view trimmed = core::trimUnicodeSpace(value);
  for (const Rule& rule : kRules) {
    if (rule.name == name) return rule.check(trimmed);
  }
  return invalid("不支持的结构化字段");
}

Result<std::string> UpdateFields(std::string_view text, std::span<const Field> fields) {
  // With no fields the text comes back without being parsed, even if it would not parse.
  if (fields.empty()) return std::string(text);
  for (const Field& f : fields) {
    if (auto st = ValidateField(f.Section, f.Key, f.Value); !st) {
      return fail(errorf("%s.%s: %w", f.Section, f.Key, st.error()));
    }
  }
  QUILL_ASSIGN_OR_RETURN(Document doc, Document::Parse(text));
  for (const Field& f : fields) {
    // The trimmed value is what gets stored, matching what was validated.
    QUILL_TRY(doc.Set(f.Section, f.Key, core::trimUnicodeSpace(f.Value)));
  }
  return doc.Bytes();
}

}  // namespace quill::config
