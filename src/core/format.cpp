/*
 * A Go-style printf over FormatArg values: formatImpl scans the format text, parses flags, width,
 * precision and verb into a Spec, renders one argument with formatInteger, formatFloat, quote or
 * plainText, and then pad applies the width. Problems are written into the output in Go's
 * %!verb(...) forms rather than reported as errors. errorfArgs runs the same scan but also records
 * the first %w Error argument, which becomes the cause of the returned Error.
 */
#include "core/format.h"

#include <fmt/format.h>
#include <cstdio>

#include "core/utf8.h"

namespace quill {
namespace {

// width and precision stay -1 when the format gives none, so an explicit 0 can be told from
// absence.
struct Spec {
  bool minus = false, plus = false, zero = false, space = false, sharp = false;
  int width = -1;
  int precision = -1;
  char verb = 0;
};

// Rejects C0 and C1 controls, the soft hyphen, zero-width marks, line and paragraph separators,
// the BOM, the private-use block, and code points ending in FFFE or FFFF in any plane.
bool isPrintable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r >= 0x80 && r <= 0x9F) return false;
  if (r == 0xAD || r == 0x2028 || r == 0x2029 || r == 0xFEFF) return false;
  if (r >= 0x200B && r <= 0x200F) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;  // private use
  if ((r & 0xFFFE) == 0xFFFE) return false;      // non-characters
  return true;
}

void pad(std::string& out, const Spec& spec, std::string_view body) {
  // Width counts characters, not bytes, as Go and our texts expect.
  size_t chars = 0;
  for (char c : body) chars += !core::isContinuationByte(c);
  // need is the padding count: "%5d" on "42" gives 3.
  size_t need = spec.width > 0 && static_cast<size_t>(spec.width) > chars
                    ? static_cast<size_t>(spec.width) - chars
                    : 0;
  if (spec.minus) {
    out += body;
    out.append(need, ' ');
  } else if (spec.zero && need > 0 && !body.empty() && (body[0] == '-' || body[0] == '+')) {
    out += body[0];
    out.append(need, '0');
    out += body.substr(1);
  } else {
    out.append(need, spec.zero ? '0' : ' ');
    out += body;
  }
}

std::string formatInteger(const FormatArg::Value& v, const Spec& spec) {
  bool neg = false;
  uint64_t mag = 0;
  if (auto p = std::get_if<int64_t>(&v)) {
    neg = *p < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN representable, since its magnitude fits in
    // uint64_t.
    mag = neg ? 0 - static_cast<uint64_t>(*p) : static_cast<uint64_t>(*p);
  } else if (auto u = std::get_if<uint64_t>(&v)) {
    mag = *u;
  } else if (auto d = std::get_if<double>(&v)) {
    neg = *d < 0;
    // A double is truncated toward zero, so %d of -3.7 gives -3.
    mag = static_cast<uint64_t>(neg ? -*d : *d);
  } else if (auto b = std::get_if<bool>(&v)) {
    mag = *b ? 1 : 0;
  }
  std::string digits;
  if (spec.verb == 'x') {
    digits = fmt::format("{:x}", mag);
  } else if (spec.verb == 'X') {
    digits = fmt::format("{:X}", mag);
  } else {
    digits = fmt::format("{}", mag);
  }
  if (neg) return "-" + digits;
  if (spec.plus) return "+" + digits;
  return digits;
}

std::string formatFloat(const FormatArg::Value& v, const Spec& spec) {
  double d = 0;
  if (auto p = std::get_if<double>(&v))
    d = *p;
  else if (auto i = std::get_if<int64_t>(&v))
    d = static_cast<double>(*i);
  else if (auto u = std::get_if<uint64_t>(&v))
    d = static_cast<double>(*u);
  // Without a precision, six digits follow the point as printf does: %f of 1.5 gives 1.500000.
  int prec = spec.precision < 0 ? 6 : spec.precision;
  std::string s = fmt::format("{:.{}f}", d, prec);
  // Negative values already carry a minus from fmt, so + is added only for d >= 0.
  if (spec.plus && d >= 0) s.insert(s.begin(), '+');
  return s;
}

std::string plainText(const FormatArg::Value& v) {
  struct Visitor {
    std::string operator()(std::string_view s) const { return std::string(s); }
    std::string operator()(int64_t i) const { return fmt::format("{}", i); }
    std::string operator()(uint64_t u) const { return fmt::format("{}", u); }
    // Go's %v for floats is the shortest representation (%g-like).
    std::string operator()(double d) const { return fmt::format("{}", d); }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(const Error* e) const { return e == nullptr ? "<nil>" : e->message(); }
    std::string operator()(PathText p) const { return std::string(p.text); }
  };
  return std::visit(Visitor{}, v);
}

std::string quoteText(std::string_view s, bool escapeBackslash) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    char32_t r = 0;
    size_t len = core::utf8SequenceAt(s, i, r);
    // A byte that begins no valid sequence (length 0) is written as \xNN and only that one byte is
    // skipped, so decoding resumes right after it.
    if (len == 0) {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    if (len == 1) {
      char c = static_cast<char>(r);
      switch (c) {
        case '"': out += "\\\""; break;
        // With escapeBackslash false (quotePath) a backslash stays single, so C:\Users stays
        // readable.
        case '\\': out += escapeBackslash ? "\\\\" : "\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (isPrintable(r))
            out += c;
          else
            out += fmt::format("\\x{:02x}", static_cast<unsigned>(r));
      }
    } else if (isPrintable(r)) {
      out.append(s.substr(i, len));
    } else if (r < 0x10000) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(r));
    } else {
      out += fmt::format("\\U{:08x}", static_cast<unsigned>(r));
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace

std::string quote(std::string_view s) { return quoteText(s, true); }

std::string quotePath(std::string_view path) { return quoteText(path, false); }

namespace {

// Formats and reports which argument %w consumed (or -1).
std::string formatImpl(std::string_view fmtText, std::span<const FormatArg> args, int* wrapped) {
  std::string out;
  out.reserve(fmtText.size() + 16 * args.size());
  size_t argIndex = 0;
  size_t i = 0;
  while (i < fmtText.size()) {
    size_t pct = fmtText.find('%', i);
    if (pct == std::string_view::npos) {
      out += fmtText.substr(i);
      break;
    }
    out += fmtText.substr(i, pct - i);
    i = pct + 1;
    // A lone % at the end of the text, as in "50%", yields "50%!(NOVERB)".
    if (i >= fmtText.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec spec;
    for (; i < fmtText.size(); ++i) {
      char c = fmtText[i];
      if (c == '-')
        spec.minus = true;
      else if (c == '+')
        spec.plus = true;
      else if (c == '0')
        spec.zero = true;
      else if (c == ' ')
        spec.space = true;
      else if (c == '#')
        spec.sharp = true;
      else
        break;
    }
    auto readNumber = [&](int& target) {
      int n = 0;
      bool any = false;
      while (i < fmtText.size() && fmtText[i] >= '0' && fmtText[i] <= '9') {
        n = n * 10 + (fmtText[i] - '0');
        any = true;
        ++i;
      }
      if (any) target = n;
      return any;
    };
    readNumber(spec.width);
    if (i < fmtText.size() && fmtText[i] == '.') {
      ++i;
      // A dot with no digits means precision 0, so %.f prints no decimals.
      spec.precision = 0;
      readNumber(spec.precision);
    }
    if (i >= fmtText.size()) {
      out += "%!(NOVERB)";
      break;
    }
    spec.verb = fmtText[i++];
    // %% consumes no argument.
    if (spec.verb == '%') {
      out += '%';
      continue;
    }
    // Verbs past the last argument print as %!d(MISSING) and the scan goes on.
    if (argIndex >= args.size()) {
      out += "%!";
      out += spec.verb;
      out += "(MISSING)";
      continue;
    }
    const FormatArg::Value& v = args[argIndex].value();
    // Only the first %w whose argument is an Error is recorded; a later one, or one on a
    // non-Error, is just printed as text.
    if (spec.verb == 'w' && wrapped != nullptr && *wrapped < 0 &&
        std::holds_alternative<const Error*>(v)) {
      *wrapped = static_cast<int>(argIndex);
    }
    ++argIndex;
    std::string body;
    switch (spec.verb) {
      case 'd':
      case 'x':
      case 'X':
        // On text, %x prints each byte as two hex digits ("hi" gives 6869), while %d prints
        // %!d(string=hi).
        if (std::holds_alternative<std::string_view>(v)) {
          if (spec.verb == 'd') {
            body = "%!d(string=" + std::string(std::get<std::string_view>(v)) + ")";
          } else {
            for (unsigned char c : std::get<std::string_view>(v)) {
              body += spec.verb == 'x' ? fmt::format("{:02x}", c) : fmt::format("{:02X}", c);
            }
          }
        } else {
          body = formatInteger(v, spec);
        }
        break;
      case 'f':
      case 'F': body = formatFloat(v, spec); break;
      case 'q':
        if (const auto* path = std::get_if<PathText>(&v)) {
          body = quotePath(path->text);
        } else {
          body = quote(plainText(v));
        }
        break;
      case 's':
      case 'v':
      case 'w':
        body = plainText(v);
        if (spec.precision >= 0 && spec.verb == 's') {
          // Precision truncates to that many characters.
          size_t chars = 0, cut = 0;
          // Counts characters by skipping UTF-8 continuation bytes, so %.2s of héllo keeps hé,
          // which is three bytes.
          while (cut < body.size() && chars < static_cast<size_t>(spec.precision)) {
            ++cut;
            while (cut < body.size() && core::isContinuationByte(body[cut])) ++cut;
            ++chars;
          }
          body.resize(cut);
        }
        break;
      // An unknown verb shows the value as %!verb(value), e.g. %!z(5).
      default: body = "%!" + std::string(1, spec.verb) + "(" + plainText(v) + ")";
    }
    pad(out, spec, body);
  }
  // Leftover arguments are appended, e.g. format("a", 1) gives a%!(EXTRA 1).
  if (argIndex < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = argIndex; k < args.size(); ++k) {
      if (k > argIndex) out += ", ";
      out += plainText(args[k].value());
    }
    out += ")";
  }
  return out;
}

}  // namespace

std::string formatArgs(std::string_view fmtText, std::span<const FormatArg> args) {
  // With no arguments and no %, the text comes back unchanged; with arguments, formatImpl still
  // runs so that EXTRA is appended.
  if (args.empty() && fmtText.find('%') == std::string_view::npos) return std::string(fmtText);
  return formatImpl(fmtText, args, nullptr);
}

Error errorfArgs(ErrorKind kind, std::string_view fmtText, std::span<const FormatArg> args) {
  int wrapped = -1;
  std::string text = formatImpl(fmtText, args, &wrapped);
  if (wrapped >= 0) {
    const Error* cause = std::get<const Error*>(args[static_cast<size_t>(wrapped)].value());
    // Error::wrap takes a copy of the cause; with kind Other the result takes the cause's kind.
    return Error::wrap(std::move(text), *cause, kind);
  }
  return Error(std::move(text), kind);
}

}  // namespace quill
