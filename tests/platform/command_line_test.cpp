/*
 * Checks quoteArgument and buildCommandLine against tables of expected text. On Windows each
 * result is also fed to CommandLineToArgvW, and the parsed arguments must equal the originals.
 * Quotes appear only around empty arguments or ones holding whitespace or a quote.
 * buildCommandLine refuses a quote in the program name and a NUL byte anywhere.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "core/windows/win32.h"
#endif

namespace quill::platform {
namespace {

struct QuoteCase {
  std::string arg;
  std::string quoted;
};

const QuoteCase QuoteCases[] = {
    {"plain", "plain"},
    {"C:\\dir\\file.txt", "C:\\dir\\file.txt"},
    {"trailing\\", "trailing\\"},
    {"a\\\\b", "a\\\\b"},
    {"中文", "中文"},
    {"", "\"\""},
    {"two words", "\"two words\""},
    {"tab\there", "\"tab\there\""},
    {"line\nbreak", "\"line\nbreak\""},
    {"v\vtab", "\"v\vtab\""},
    {"say \"hi\"", "\"say \\\"hi\\\"\""},
    {"\"", "\"\\\"\""},
    // Backslashes before a quote, escaped or closing, are doubled; others
    // stay single.
    {"trailing space\\", "\"trailing space\\\\\""},
    {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
    {"back\\\"quote", "\"back\\\\\\\"quote\""},
    {"back\\\\\"quote", "\"back\\\\\\\\\\\"quote\""},
    {"mid\\dle space", "\"mid\\dle space\""},
    {"中文 参数", "\"中文 参数\""},
};

#ifdef _WIN32
// Parses a line as a Windows program would receive it: the UTF-8 is widened, split by
// CommandLineToArgvW, and each argument narrowed back. A null result gives an empty vector.
std::vector<std::string> parseLikeWindows(const std::string& line) {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(core::wideFromUtf8(line).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; argv != nullptr && i < count; ++i) out.push_back(core::utf8FromWide(argv[i]));
  ::LocalFree(argv);
  return out;
}
#endif

TEST(CommandLineTest, QuotesOnlyWhatNeedsIt) {
  for (const QuoteCase& c : QuoteCases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(quoteArgument(c.arg), c.quoted);
#ifdef _WIN32
    // "prog " comes first so the quoted text is parsed under argument rules rather than
    // program-name rules.
    EXPECT_EQ(parseLikeWindows("prog " + c.quoted), (std::vector<std::string>{"prog", c.arg}));
#endif
  }
}

TEST(CommandLineTest, JoinsProgramAndArguments) {
  const std::vector<std::string> args = {"--list", "", "a b", "end\\"};
  struct Case {
    const char* program;
    const char* line;
  };
  const Case cases[] = {
      {"wsl.exe", "wsl.exe --list \"\" \"a b\" end\\"},
      // The program name takes no escapes: a trailing backslash stays as is.
      {"C:\\Program Files\\WSL\\", "\"C:\\Program Files\\WSL\\\" --list \"\" \"a b\" end\\"},
      {"", "\"\" --list \"\" \"a b\" end\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    auto line = buildCommandLine(c.program, args);
    ASSERT_TRUE(line) << line.error().message();
    EXPECT_EQ(*line, c.line);
#ifdef _WIN32
    // The round trip is checked only for a non-empty program name. The empty case is compared as
    // text alone.
    if (*c.program != '\0') {
      std::vector<std::string> want = {c.program};
      want.insert(want.end(), args.begin(), args.end());
      EXPECT_EQ(parseLikeWindows(*line), want);
    }
#endif
  }
  // With no arguments the line is the program name alone, with no trailing space.
  EXPECT_EQ(buildCommandLine("wsl.exe", {}).value(), "wsl.exe");
}

TEST(CommandLineTest, RefusesWhatCannotBePassed) {
  // Built with an explicit length so the NUL byte stays inside the string.
  const std::string nul("a\0b", 3);
  EXPECT_TRUE(buildCommandLine("say\"it\".exe", {}).error().is(ErrorKind::InvalidArgument));
  EXPECT_TRUE(buildCommandLine(nul, {}).error().is(ErrorKind::InvalidArgument));
  EXPECT_TRUE(buildCommandLine("wsl.exe", std::vector<std::string>{"ok", nul})
                  .error()
                  .is(ErrorKind::InvalidArgument));
}

}  // namespace
}  // namespace quill::platform
