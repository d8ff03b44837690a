/*
 * Tests Document, the INI model: Parse must keep any NUL-free input so that Bytes returns it
 * unchanged. Get reads values with case-folded names, where the last occurrence wins. Set rewrites
 * or inserts lines while leaving the rest alone. Inputs from a fixed-seed generator stress both
 * the round trip and Set.
 */
#include "config/ini.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quill::config {
namespace {

// A failed parse is recorded as a test failure and an empty Document is returned, so loops keep
// going and report every case.
Document parse(std::string_view text) {
  auto doc = Document::Parse(text);
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
  return doc ? std::move(*doc) : Document();
}

TEST(IniRoundTrip, HandWrittenFilesComeBackByteForByte) {
  // Malformed headers, keys and stray CRs must survive too: Parse keeps lines it does not
  // understand.
  const std::vector<std::string> cases = {
      "",
      "\n",
      "\r\n",
      "\r",
      "\n\n\r\n",
      "[wsl2]\nmemory=4GB\n",
      "[wsl2]\r\nmemory = 4GB # old\r\nswap=0\n",  // mixed endings
      "\xEF\xBB\xBF[boot]\nsystemd=true\n",        // byte-order mark
      "\xEF\xBB\xBF",                              // only a byte-order mark
      "[wsl2]\nmemory=4GB",                        // no final line ending
      "key = value   \n\t\n   \n",                 // trailing spaces, blank lines
      "# comment\n; other comment\n[a] # note\nx=1 ; c\n",
      "a\rb\n\r\r\n\rc",                       // stray carriage returns
      "[]\n[ ]\n[a]b\n[unclosed\n]\n=\n==\n",  // malformed headers and keys
      "[网络]\n模式 = 镜像\n",
  };
  for (const std::string& input : cases) {
    EXPECT_EQ(parse(input).Bytes(), input) << testing::PrintToString(input);
  }
}

// Inputs built from the pieces INI files are made of, weighted toward the
// awkward ones: endings of both kinds, stray CRs, brackets, comment marks.
std::string generatedInput(std::mt19937& rng) {
  // Both line endings, a lone CR, half headers, comment marks with and without a space before
  // them, and several non-ASCII sequences.
  static const std::vector<std::string> pieces = {
      "\n", "\r\n",     "\r",           "[",    "]",     "=",   "#",      ";",        " ",     "\t",
      "a",  "Key",      "wsl2",         "WSL2", " # c",  " ;c", "[wsl2]", "[ boot ]", "[x] y", "é",
      "Ä",  "\xC2\xA0", "\xE3\x80\x80", "\xFF", "\"q\"", "0",   "8GB"};
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 40);
  std::string out;
  // About one input in five starts with a byte-order mark, to exercise keeping it in front.
  if (rng() % 5 == 0) out += "\xEF\xBB\xBF";
  // Between 0 and 40 pieces, so an empty input is possible.
  for (int n = length(rng); n > 0; --n) out += pieces[pick(rng)];
  return out;
}

TEST(IniRoundTrip, GeneratedInputsComeBackByteForByte) {
  // A fixed seed makes every failure reproducible from the case number in the message.
  std::mt19937 rng(20240611);
  for (int i = 0; i < 4000; ++i) {
    std::string input = generatedInput(rng);
    ASSERT_EQ(parse(input).Bytes(), input) << "case " << i << ": " << testing::PrintToString(input);
  }
}

// After Set, the output must reparse to the same bytes, read back the value, and keep or lack the
// byte-order mark just as the input did.
TEST(IniRoundTrip, SetKeepsDocumentParseableAndReadable) {
  std::mt19937 rng(7);
  const std::vector<std::string> sections = {"wsl2", "WSL2", "boot", "new"};
  const std::vector<std::string> keys = {"memory", "Key", "a", "fresh"};
  for (int i = 0; i < 2000; ++i) {
    std::string input = generatedInput(rng);
    Document doc = parse(input);
    // Names that exist only in some inputs and in different case, so Set both rewrites and
    // inserts.
    const std::string& section = sections[rng() % sections.size()];
    const std::string& key = keys[rng() % keys.size()];
    // format gives each case a distinct value, so a stale read-back cannot pass.
    ASSERT_TRUE(doc.Set(section, key, quill::format("v%d", i)));
    std::string out = doc.Bytes();
    Document again = parse(out);
    ASSERT_EQ(again.Bytes(), out);
    ASSERT_EQ(again.Get(section, key), quill::format("v%d", i))
        << "case " << i << ": " << testing::PrintToString(input);
    EXPECT_EQ(out.starts_with("\xEF\xBB\xBF"), input.starts_with("\xEF\xBB\xBF"));
  }
}

TEST(IniParse, NulIsRefused) {
  for (std::string_view input :
       {std::string_view("a\0b", 3), std::string_view("\xEF\xBB\xBF\0", 4)}) {
    auto doc = Document::Parse(input);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message(), "配置包含 NUL 字节");
  }
}

// Newline reports the first line ending found and LF when there is none. A CR that is not followed
// by LF is passed over.
TEST(IniParse, NewlineIsTheFirstEnding) {
  EXPECT_EQ(parse("").Newline(), "\n");
  EXPECT_EQ(parse("no ending").Newline(), "\n");
  EXPECT_EQ(parse("a\r\nb\n").Newline(), "\r\n");
  EXPECT_EQ(parse("a\nb\r\n").Newline(), "\n");
  EXPECT_EQ(parse("a\rb\n").Newline(), "\n");  // the CR is not before the LF
  EXPECT_EQ(Document().Newline(), "\n");
}

// Lists 1-based numbers of lines that are neither blank, comments, well-formed headers nor
// key=value lines under some header. Key lines before the first header count, and so do key lines
// after a bad first header.
TEST(IniLines, NotUnderstoodLinesAreNumberedFromOne) {
  struct Case {
    std::string_view text;
    std::vector<std::size_t> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"# only a comment\n\n; another\n   \n", {}},
      {"[wsl2]\nmemory = 8GB # note\nswap=0\n", {}},
      {"\xEF\xBB\xBF[boot]\r\nsystemd=true\r\n", {}},          // byte-order mark, CR LF
      {"[wsl2]\nmemory 8GB\nswap=0", {2}},                     // no "="
      {"[wsl2] extra\nmemory=8GB\n", {1, 2}},                  // not a header: no section
      {"memory=8GB\n[wsl2]\nswap=0\n", {1}},                   // before any section
      {"[wsl2]\n= 8GB\n  =\n", {2, 3}},                        // no key
      {"[]\n[ ]\n[unclosed\n]\n[wsl2]\nx=1\n", {1, 2, 3, 4}},  // malformed headers
      {"[网络]\n模式 = 镜像\n说明\n", {3}},
      {"[a]\nx=1\ny\n[b]\nz\n# fine\n", {3, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text).NotUnderstoodLines(), c.lines) << testing::PrintToString(c.text);
  }
}

TEST(IniGet, LineKindsAndInlineComments) {
  // Only a space before # or ; starts an inline comment; a tab does not. A malformed header leaves
  // the previous section open, and the key above every header is read under the empty section
  // name.
  Document doc = parse(
      "top = before any header\n"
      "[wsl2]\n"
      "memory=4GB # old\n"
      "hash=a#b\n"
      "semi= a ;b\n"
      "tab=x\t# not a comment\n"
      "quoted=\"a b\"\n"
      "  indented  =  spaced  \n"
      "# commented=yes\n"
      "; also=no\n"
      "noequals\n"
      "empty=\n"
      "[WSL2] ; header comment\n"
      "swap=1GB\n"
      "[wsl2] extra\n"
      "after=still wsl2\n"
      "[ boot ]\n"
      "systemd=true\n");
  struct Case {
    std::string section, key;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {"", "top", "before any header"},
      {"wsl2", "memory", "4GB"},
      {"wsl2", "MEMORY", "4GB"},
      {"wsl2", "hash", "a#b"},
      {"wsl2", "semi", "a"},
      {"wsl2", "tab", "x\t# not a comment"},
      {"wsl2", "quoted", "\"a b\""},
      {"wsl2", "indented", "spaced"},
      {"wsl2", "commented", std::nullopt},
      {"wsl2", "; also", std::nullopt},
      {"wsl2", "noequals", std::nullopt},
      {"wsl2", "empty", ""},
      {"wsl2", "swap", "1GB"},          // second [WSL2] header is the same section
      {"wsl2", "after", "still wsl2"},  // "[wsl2] extra" is not a header
      {"wsl2", "[wsl2] extra", std::nullopt},
      {"boot", "systemd", "true"},
      {"Boot", "SystemD", "true"},
      {"boot", "memory", std::nullopt},
      {"missing", "memory", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.Get(c.section, c.key), c.want) << c.section << "." << c.key;
  }
}

// Within a section a later duplicate key wins, and a repeated header, matched case-insensitively,
// reopens that section. An empty repeat does not clear it.
TEST(IniGet, DuplicatesAndRepeatedSectionsLastWins) {
  Document doc = parse("[a]\nk=1\nk=2\n[b]\nk=3\n[A]\nk=4\n[b]\n");
  EXPECT_EQ(doc.Get("a", "k"), "4");
  EXPECT_EQ(doc.Get("b", "k"), "3");
}

TEST(IniGet, NamesFoldUnicodeCase) {
  Document doc = parse("[Größe]\nÄpfel=1\n[kelvin]\nk=2\n[ΣΊΣΥΦΟΣ]\nς=3\n");
  EXPECT_EQ(doc.Get("GRÖSSE", "äpfel"), std::nullopt);  // ß has no simple fold to SS
  EXPECT_EQ(doc.Get("größe", "äPFEL"), "1");
  EXPECT_EQ(doc.Get("\u212Aelvin", "K"), "2");  // KELVIN SIGN folds with k
  // A final sigma and a capital sigma fold together, as do the accented capitals in the section
  // name.
  EXPECT_EQ(doc.Get("σίσυφος", "Σ"), "3");
}

struct SetCase {
  std::string name;
  std::string input;
  std::string section, key, value;
  std::string want;
};

TEST(IniSet, PlacesAndRewritesLinesLikeAPerson) {
  // A rewrite gives "key = value", keeping the key's spelling, its inline comment and its ending
  // while dropping indentation. A new key goes after the last non-blank line of the section's last
  // occurrence. A new section is preceded by a blank line. Added lines use the first ending, and a
  // file without a final ending stays without one.
  const std::vector<SetCase> cases = {
      {"rewrite keeps key spelling and inline comment", "[wsl2]\nMemory=4GB # old\n", "wsl2",
       "memory", "8GB", "[wsl2]\nMemory = 8GB # old\n"},
      {"rewrite drops indentation but keeps the ending", "[wsl2]\r\n   swap   =   1GB ;c\r\nx=1",
       "WSL2", "SWAP", "2GB", "[wsl2]\r\nswap = 2GB ;c\r\nx=1"},
      {"rewrite of the last line without an ending", "[wsl2]\nmemory=4GB", "wsl2", "memory", "8GB",
       "[wsl2]\nmemory = 8GB"},
      {"empty document", "", "wsl2", "memory", "8GB", "[wsl2]\nmemory = 8GB\n"},
      {"missing section, file ends without a line ending", "[boot]\nsystemd=true", "wsl2", "memory",
       "8GB", "[boot]\nsystemd=true\n\n[wsl2]\nmemory = 8GB"},
      {"missing section after a blank last line", "[boot]\nsystemd=true\n\n", "wsl2", "memory",
       "8GB", "[boot]\nsystemd=true\n\n[wsl2]\nmemory = 8GB\n"},
      {"missing section after a whitespace-only last line without ending", "a=1\n  ", "s", "k", "v",
       "a=1\n  \n[s]\nk = v"},
      {"missing section in a CR LF file", "[boot]\r\nsystemd=true\r\n", "wsl2", "memory", "8GB",
       "[boot]\r\nsystemd=true\r\n\r\n[wsl2]\r\nmemory = 8GB\r\n"},
      {"new key before the blank lines that end the section",
       "[wsl2]\nmemory=4GB\n\n\n[boot]\nsystemd=true\n", "wsl2", "swap", "0",
       "[wsl2]\nmemory=4GB\nswap = 0\n\n\n[boot]\nsystemd=true\n"},
      {"new key in an empty section directly after its header", "[wsl2]\n\n[boot]\n", "wsl2",
       "swap", "0", "[wsl2]\nswap = 0\n\n[boot]\n"},
      {"new key at the end of a file without a final ending", "[wsl2]\nmemory=4GB", "wsl2", "swap",
       "0", "[wsl2]\nmemory=4GB\nswap = 0"},
      {"new key at the end of a header-only file without ending", "[wsl2]", "wsl2", "swap", "0",
       "[wsl2]\nswap = 0"},
      {"new key at the end of a CR LF file", "[wsl2]\r\nmemory=4GB\r\n", "wsl2", "swap", "0",
       "[wsl2]\r\nmemory=4GB\r\nswap = 0\r\n"},
      {"new key goes into the last occurrence of the section",
       "[wsl2]\na=1\n[boot]\nb=2\n[WSL2]\nc=3\n\n", "wsl2", "d", "4",
       "[wsl2]\na=1\n[boot]\nb=2\n[WSL2]\nc=3\nd = 4\n\n"},
      {"comments count as content of the section", "[wsl2]\na=1\n# tail comment\n\n[boot]\n",
       "wsl2", "b", "2", "[wsl2]\na=1\n# tail comment\nb = 2\n\n[boot]\n"},
      {"added lines use the first ending, also on the old last line", "[a]\r\nx=1\n", "b", "y", "2",
       "[a]\r\nx=1\r\n\r\n[b]\r\ny = 2\r\n"},
      {"byte-order mark stays in front", "\xEF\xBB\xBF", "wsl2", "memory", "8GB",
       "\xEF\xBB\xBF[wsl2]\nmemory = 8GB\n"},
  };
  for (const SetCase& c : cases) {
    Document doc = parse(c.input);
    ASSERT_TRUE(doc.Set(c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(doc.Bytes(), c.want) << c.name;
  }
}

// A "#" or ";" that no space precedes belongs to the value: it reads back,
// and setting it again leaves the line as it was.
TEST(IniSet, MarksInsideAValueReadBackAndRepeatedSetsKeepTheLine) {
  // Marks not preceded by a space, including one after a tab, must stay part of the value.
  for (std::string value : {"a#b", "x;y", "C:\\#dir", "a\t#b"}) {
    Document doc = parse("[wsl2]\nkernelCommandLine=old # note\n");
    ASSERT_TRUE(doc.Set("wsl2", "kernelCommandLine", value)) << value;
    const std::string once = doc.Bytes();
    // The old inline comment stays after the new value, and a second identical Set changes
    // nothing.
    EXPECT_EQ(once, "[wsl2]\nkernelCommandLine = " + value + " # note\n");
    EXPECT_EQ(parse(once).Get("wsl2", "kernelCommandLine"), value);
    ASSERT_TRUE(doc.Set("wsl2", "kernelCommandLine", value));
    EXPECT_EQ(doc.Bytes(), once) << value;
  }
}

// Names are checked before the value. Names may not be empty, may not contain brackets, =, ;, line
// breaks or NUL, and may not start with # or carry surrounding white space. Values must be
// non-empty, hold no breaks, and neither start with # or ; nor contain a space before one.
TEST(IniSet, RefusesBadNamesAndValuesWithoutChanging) {
  const std::string input = "[wsl2]\nmemory=4GB\n";
  struct Bad {
    std::string section, key, value, message;
  };
  const std::string keyMsg = "键名非法";
  const std::string valueMsg = "值不能为空或包含换行/NUL";
  const std::string commentMsg = "值不能以 # 或 ; 开头，也不能包含“ #”或“ ;”（会被读作注释）";
  const std::vector<Bad> cases = {
      {"", "k", "v", keyMsg},
      {"s", "", "v", keyMsg},
      {"s[", "k", "v", keyMsg},
      {"s", "k]", "v", keyMsg},
      {"s", "k=", "v", keyMsg},
      {"s", "k;", "v", keyMsg},
      {"s\n", "k", "v", keyMsg},
      {"s", "k\r", "v", keyMsg},
      {"s", std::string("k\0", 2), "v", keyMsg},
      {"", "k", "", keyMsg},  // names are checked first
      {"wsl2", "memory", "", valueMsg},
      {"wsl2", "memory", "8GB\n", valueMsg},
      {"wsl2", "memory", "a\rb", valueMsg},
      {"wsl2", "memory", std::string("8\0GB", 4), valueMsg},
      // Names the reader would not find again.
      {"wsl2", "#memory", "8GB", keyMsg},
      {"wsl2", "memory ", "8GB", keyMsg},
      {" wsl2", "memory", "8GB", keyMsg},
      {"wsl2", "memory\u3000", "8GB", keyMsg},
      // Values the reader would cut as a comment.
      {"wsl2", "memory", "#8GB", commentMsg},
      {"wsl2", "memory", ";8GB", commentMsg},
      {"wsl2", "memory", "8GB #big", commentMsg},
      {"wsl2", "memory", "8GB ;big", commentMsg},
      {"wsl2", "kernelCommandLine", "a #", commentMsg},
  };
  for (const Bad& c : cases) {
    // Each case starts from a freshly parsed document, so a change left by one refusal cannot
    // affect the next check.
    Document doc = parse(input);
    auto st = doc.Set(c.section, c.key, c.value);
    ASSERT_FALSE(st) << testing::PrintToString(c.section + "|" + c.key + "|" + c.value);
    EXPECT_EQ(st.error().message(), c.message);
    EXPECT_EQ(doc.Bytes(), input);
  }
}

}  // namespace
}  // namespace quill::config
