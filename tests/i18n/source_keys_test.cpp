// Every catalogue key that the program's sources look up must exist. The
// sources are scanned when the test runs, so code added later is covered too:
//   T(<language>, "key", ...)   t("key", ...)   T(<language>, "prefix." + value)
// A literal followed by "+" is a key family's prefix; some key must start with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "i18n/i18n.h"

namespace quill::i18n {
namespace {

// One literal found as a lookup key. line is 1-based and counts from the start of the scanned
// text.
struct KeyUse {
  std::string key;
  bool prefix = false;  // the literal starts a key built at the call site
  int line = 0;
};

// Only ASCII letters, digits and underscore count, so identifiers are split on everything else.
bool identChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A small C++ lexer: enough to skip comments and literals and to find the
// calls above. It does not need to understand anything else.
class Scanner {
 public:
  // The scanner keeps only a view, so the source text must outlive it.
  explicit Scanner(std::string_view src) : src_(src) {}

  // Walks the text, stepping over comments and literals, and reads whole identifiers. It records a
  // call only when the identifier is exactly "T" or "t" and is followed by '(' and then a string
  // literal, which for T must be the second argument.
  std::vector<KeyUse> uses() {
    std::vector<KeyUse> out;
    while (pos_ < src_.size()) {
      char c = src_[pos_];
      if (skipCommentOrLiteral()) continue;
      if (!identChar(c)) {
        ++pos_;
        continue;
      }
      size_t start = pos_;
      while (pos_ < src_.size() && identChar(src_[pos_])) ++pos_;
      std::string_view ident = src_.substr(start, pos_ - start);
      // Identifiers are read whole, so "Tt" and "format" never match. A member call such as
      // "app->t" does match, because "->" is not an identifier character.
      if (ident != "T" && ident != "t") continue;
      size_t after = pos_;
      skipSpace();
      if (pos_ >= src_.size() || src_[pos_] != '(') {
        // Not a call, so scanning resumes right after the identifier.
        pos_ = after;
        continue;
      }
      ++pos_;
      // A T call whose first argument reaches ')' or ';' before a top-level comma yields no key.
      if (ident == "T" && !skipFirstArgument()) continue;
      skipSpace();
      // A variable such as "key" in the key position is not a literal, so nothing is recorded.
      if (pos_ < src_.size() && src_[pos_] == '"') {
        // The line is taken where the literal starts, so "distro.restart" on a continuation line
        // reports that line.
        int line = lineAt(pos_);
        std::string literal = readString();
        skipSpace();
        // A '+' after the literal marks a family prefix, as in "page." + page.
        bool prefix = pos_ < src_.size() && src_[pos_] == '+';
        out.push_back({literal, prefix, line});
      }
    }
    return out;
  }

 private:
  void skipSpace() {
    while (pos_ < src_.size() && std::isspace(static_cast<unsigned char>(src_[pos_]))) ++pos_;
  }

  // Counts the newlines before the offset, starting at 1.
  int lineAt(size_t at) const {
    int line = 1;
    for (size_t i = 0; i < at; ++i) line += src_[i] == '\n';
    return line;
  }

  // Reads a "..." literal starting at pos_; returns its contents, escapes kept.
  std::string readString() {
    // Escaped pairs are copied together, so \" inside the literal does not end it.
    std::string text;
    ++pos_;
    while (pos_ < src_.size() && src_[pos_] != '"') {
      if (src_[pos_] == '\\' && pos_ + 1 < src_.size()) text += src_[pos_++];
      text += src_[pos_++];
    }
    ++pos_;
    return text;
  }

  // Returns true after consuming a comment or literal that starts at pos_. Raw strings are tested
  // before plain '"', because their prefix letters would otherwise be read as an identifier.
  bool skipCommentOrLiteral() {
    std::string_view rest = src_.substr(pos_);
    if (rest.starts_with("//")) {
      size_t end = src_.find('\n', pos_);
      pos_ = end == std::string_view::npos ? src_.size() : end;
      return true;
    }
    if (rest.starts_with("/*")) {
      size_t end = src_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? src_.size() : end + 2;
      return true;
    }
    // Raw strings, with or without an encoding prefix (u8R"x(...)x").
    for (std::string_view p : {"R\"", "u8R\"", "uR\"", "UR\"", "LR\""}) {
      // The previous character must not be an identifier character, so an identifier that merely
      // ends in R is not taken as a raw prefix.
      if (rest.starts_with(p) && (pos_ == 0 || !identChar(src_[pos_ - 1]))) {
        size_t open = src_.find('(', pos_ + p.size());
        if (open == std::string_view::npos) break;
        std::string close(1, ')');
        // The closing sequence is ')' plus the delimiter plus '"'. For R"x(t("in.raw"))x", that is
        // )x", so the inner ')' and '"' do not end the literal.
        close.append(src_.substr(pos_ + p.size(), open - pos_ - p.size())).push_back('"');
        size_t end = src_.find(close, open);
        pos_ = end == std::string_view::npos ? src_.size() : end + close.size();
        return true;
      }
    }
    if (src_[pos_] == '"') {
      readString();
      return true;
    }
    // A quote after a hex digit is treated as a digit separator, as in 1'000, and is not a
    // character literal. This also keeps the quote in '"' from being read as the start of a
    // string.
    if (src_[pos_] == '\'' &&
        (pos_ == 0 || !std::isxdigit(static_cast<unsigned char>(src_[pos_ - 1])))) {
      ++pos_;
      while (pos_ < src_.size() && src_[pos_] != '\'') {
        // A backslash skips the escaped character, so '\'' ends at its real closing quote.
        if (src_[pos_] == '\\') ++pos_;
        ++pos_;
      }
      ++pos_;
      return true;
    }
    return false;
  }

  // Moves past the first argument and its comma; false when the call ends first.
  bool skipFirstArgument() {
    int depth = 0;
    while (pos_ < src_.size()) {
      if (skipCommentOrLiteral()) continue;
      char c = src_[pos_];
      if (c == '(' || c == '[' || c == '{') ++depth;
      if (c == ')' || c == ']' || c == '}') {
        // A closing bracket at depth zero closes the call itself, so it had only one argument.
        if (depth == 0) return false;
        --depth;
      }
      ++pos_;
      if (c == ',' && depth == 0) return true;
      if (c == ';') return false;
    }
    return false;
  }

  std::string_view src_;
  size_t pos_ = 0;
};

std::vector<KeyUse> keyUses(std::string_view source) { return Scanner(source).uses(); }

// Requires at least one character after the prefix, so an entry keyed exactly "page." would not
// count for the "page." family.
bool hasKeyWithPrefix(std::string_view prefix) {
  for (const Entry& e : Entries()) {
    if (e.Key.starts_with(prefix) && e.Key.size() > prefix.size()) return true;
  }
  return false;
}

TEST(SourceKeys, ScannerFindsLookupsAndSkipsEverythingElse) {
  const std::string_view source = R"src(
    auto a = T(lang, "status.ready");
    auto b = i18n::T(app.Lang, "status.count", n, m);
    auto c = T(lang(), "distro.start");
    auto d = T(pick(a, b), "distro.stop");
    auto e = T(lang,
               "distro.restart");
    auto f = t("nav.install");
    auto g = app->t( "nav.backup" , x);
    auto h = T(lang, "page." + page);
    auto i = T(lang, key);            // not a literal: not checked here
    auto j = format("x.y");           // other functions ignored
    auto k = Tt(lang, "x.y");
    // T(lang, "in.comment")
    /* t("in.block") */
    auto l = "T(lang, \"in.string\")";
    auto m = R"x(t("in.raw"))x";
    char q = '"'; auto n = t("nav.settings");
  )src";
  struct Want {
    std::string key;
    bool prefix;
    int line;
  };
  const Want want[] = {
      {"status.ready", false, 2}, {"status.count", false, 3},   {"distro.start", false, 4},
      {"distro.stop", false, 5},  {"distro.restart", false, 7}, {"nav.install", false, 8},
      {"nav.backup", false, 9},   {"page.", true, 10},          {"nav.settings", false, 18},
  };
  auto got = keyUses(source);
  // The sizes are checked first, so the indexed loop below stays in range.
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key, want[i].key);
    EXPECT_EQ(got[i].prefix, want[i].prefix) << want[i].key;
    EXPECT_EQ(got[i].line, want[i].line) << want[i].key;
  }
}

TEST(SourceKeys, EveryKeyLookedUpInTheSourcesExists) {
  namespace fs = std::filesystem;
  // The scan covers every .h, .hpp, .cpp and .cc file under src, recursively. The directory check
  // stops an empty scan from passing silently.
  const fs::path root = core::pathFromUtf8(QUILL_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int checked = 0;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    auto ext = item.path().extension();
    if (!item.is_regular_file() ||
        (ext != ".h" && ext != ".hpp" && ext != ".cpp" && ext != ".cc")) {
      continue;
    }
    // Binary mode keeps every byte, and line numbers still come from counting '\n'.
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const KeyUse& use : keyUses(text.str())) {
      ++checked;
      std::string where =
          core::utf8FromPath(fs::relative(item.path(), root)) + ":" + std::to_string(use.line);
      if (use.prefix) {
        EXPECT_TRUE(hasKeyWithPrefix(use.key))
            << where << ": no key starts with \"" << use.key << "\"";
      } else {
        // Plain literals must be existing keys, while prefixes only need some key that extends
        // them.
        EXPECT_TRUE(Has(use.key)) << where << ": no entry for \"" << use.key << "\"";
      }
    }
  }
  // The number of lookups checked is written into the test report as a property.
  RecordProperty("lookups_checked", checked);
}

}  // namespace
}  // namespace quill::i18n
