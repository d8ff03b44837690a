#include "config/ini.h"

#include "config/text.h"
#include "core/strings.h"

namespace quill::config {

using core::isBlankUnicode;
using core::trimUnicodeSpace;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The section name of a header line, or nothing when the line is not one.
// A header may carry a trailing comment but nothing else after its "]".
std::optional<std::string_view> headerName(std::string_view body) {
  std::string_view t = trimUnicodeSpace(body);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']', 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view name = trimUnicodeSpace(t.substr(1, close - 1));
  if (name.empty()) return std::nullopt;
  std::string_view rest = trimUnicodeSpace(t.substr(close + 1));
  if (!rest.empty() && rest.front() != '#' && rest.front() != ';') return std::nullopt;
  return name;
}

bool isComment(std::string_view body) {
  std::string_view t = trimUnicodeSpace(body);
  return !t.empty() && (t.front() == '#' || t.front() == ';');
}

struct KeyLine {
  std::string_view key;       // trimmed, as spelled in the file
  std::string_view rawValue;  // everything after the first "="
};

// The key and raw value of a key line, or nothing for any other kind of line.
std::optional<KeyLine> keyLine(std::string_view body) {
  if (headerName(body) || isComment(body)) return std::nullopt;
  size_t eq = body.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyLine{trimUnicodeSpace(body.substr(0, eq)), body.substr(eq + 1)};
}

// Splits a raw value at its inline comment: the earliest " #" or " ;". The
// comment keeps its leading space so it can be written back unchanged.
std::pair<std::string_view, std::string_view> cutComment(std::string_view raw) {
  size_t hash = raw.find(" #");
  size_t semi = raw.find(" ;");
  size_t cut = std::min(hash, semi);
  if (cut == std::string_view::npos) return {raw, {}};
  return {raw.substr(0, cut), raw.substr(cut)};
}

// A name must be found again by the line it is written into: one the reader
// trims differently, or a key that makes the line a comment, would not be,
// and every Set would add another line.
bool validName(std::string_view s) {
  return !s.empty() &&
         s.find_first_of(std::string_view("\r\n\0[]=;", 7)) == std::string_view::npos &&
         s.front() != '#' && trimUnicodeSpace(s).size() == s.size();
}

// A value the reader would cut as a comment does not read back (and the cut
// part would be kept as the line's comment on the next Set, growing the
// line); values are never unquoted, so there is no quoting to use instead.
bool readsAsComment(std::string_view s) {
  return s.front() == '#' || s.front() == ';' || s.find(" #") != std::string_view::npos ||
         s.find(" ;") != std::string_view::npos;
}

bool validValue(std::string_view s) {
  return !s.empty() && s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

Result<Document> Document::Parse(std::string_view data) {
  Document doc;
  if (data.starts_with(kBom)) {
    doc.bom_ = kBom;
    data.remove_prefix(kBom.size());
  }
  if (data.find('\0') != std::string_view::npos) {
    return fail("配置包含 NUL 字节", ErrorKind::InvalidArgument);
  }
  bool sawEnding = false;
  while (!data.empty()) {
    size_t lf = data.find('\n');
    if (lf == std::string_view::npos) {
      doc.append(std::string(data), "");
      break;
    }
    std::string_view piece = data.substr(0, lf);
    std::string_view ending = "\n";
    if (piece.ends_with('\r')) {
      piece.remove_suffix(1);
      ending = "\r\n";
    }
    if (!sawEnding) {
      doc.newline_ = ending;
      sawEnding = true;
    }
    doc.append(std::string(piece), std::string(ending));
    data.remove_prefix(lf + 1);
  }
  return doc;
}

void Document::append(std::string body, std::string ending) {
  lines_.push_back(Line{std::move(body), std::move(ending)});
}

Document::Location Document::find(std::string_view section, std::string_view key) const {
  FoldMatcher sectionMatch(section);
  FoldMatcher keyMatch(key);
  Location loc;
  loc.sectionEnd = lines_.size();
  bool inTarget = section.empty();  // keys before the first header have section ""
  bool awaitingEnd = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& body = lines_[i].body;
    if (auto name = headerName(body)) {
      inTarget = sectionMatch.matches(*name);
      if (inTarget) {
        loc.header = static_cast<std::ptrdiff_t>(i);
        loc.sectionEnd = lines_.size();
        awaitingEnd = true;
      } else if (awaitingEnd) {
        loc.sectionEnd = i;
        awaitingEnd = false;
      }
      continue;
    }
    if (!inTarget) continue;
    if (auto kl = keyLine(body); kl && keyMatch.matches(kl->key)) {
      loc.keyLine = static_cast<std::ptrdiff_t>(i);
    }
  }
  return loc;
}

std::optional<std::string> Document::Get(std::string_view section, std::string_view key) const {
  Location loc = find(section, key);
  if (loc.keyLine < 0) return std::nullopt;
  auto kl = keyLine(lines_[static_cast<size_t>(loc.keyLine)].body);
  return std::string(trimUnicodeSpace(cutComment(kl->rawValue).first));
}

Status Document::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!validName(section) || !validName(key)) {
    return fail("键名非法", ErrorKind::InvalidArgument);
  }
  if (!validValue(value)) {
    return fail("值不能为空或包含换行/NUL", ErrorKind::InvalidArgument);
  }
  if (readsAsComment(value)) {
    return fail("值不能以 # 或 ; 开头，也不能包含“ #”或“ ;”（会被读作注释）",
                ErrorKind::InvalidArgument);
  }
  Location loc = find(section, key);

  if (loc.keyLine >= 0) {
    Line& line = lines_[static_cast<size_t>(loc.keyLine)];
    auto kl = keyLine(line.body);
    std::string body(kl->key);
    body += " = ";
    body += value;
    body += cutComment(kl->rawValue).second;
    line.body = std::move(body);
    return ok();
  }

  std::string keyBody = std::string(key) + " = " + std::string(value);
  // Whether the file ended with a line ending; added lines keep that shape.
  const bool endedWithNewline = lines_.empty() || !lines_.back().ending.empty();

  if (loc.header < 0) {
    if (!lines_.empty()) {
      lines_.back().ending = newline_;
      if (!isBlankUnicode(lines_.back().body)) append("", newline_);
    }
    append("[" + std::string(section) + "]", newline_);
    append(std::move(keyBody), endedWithNewline ? newline_ : "");
    return ok();
  }

  // Directly after the section's last non-blank line, before blank lines
  // that separate it from the next section.
  size_t pos = loc.sectionEnd;
  while (pos - 1 > static_cast<size_t>(loc.header) && isBlankUnicode(lines_[pos - 1].body)) --pos;
  std::string ending = newline_;
  if (pos == lines_.size()) {
    if (lines_.back().ending.empty()) lines_.back().ending = newline_;
    if (!endedWithNewline) ending.clear();
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos),
                Line{std::move(keyBody), std::move(ending)});
  return ok();
}

std::vector<std::size_t> Document::NotUnderstoodLines() const {
  std::vector<std::size_t> out;
  bool inSection = false;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& body = lines_[i].body;
    if (headerName(body)) {
      inSection = true;
      continue;
    }
    if (isBlankUnicode(body) || isComment(body)) continue;
    std::optional<KeyLine> kl = keyLine(body);
    if (!kl || kl->key.empty() || !inSection) out.push_back(i + 1);
  }
  return out;
}

std::string_view Document::LineText(std::size_t number) const {
  if (number == 0 || number > lines_.size()) return {};
  return lines_[number - 1].body;
}

std::string Document::Bytes() const {
  size_t size = bom_.size();
  for (const Line& line : lines_) size += line.body.size() + line.ending.size();
  std::string out;
  out.reserve(size);
  out += bom_;
  for (const Line& line : lines_) {
    out += line.body;
    out += line.ending;
  }
  return out;
}

}  // namespace quill::config
