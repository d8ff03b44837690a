// The listing and information commands: formats, encodings and the switches
// that change them.
#include <algorithm>
#include <regex>

#include "sim_test_util.h"
#include "support/wslsim_fixture.h"

namespace quill::test {
namespace {

// Adds nothing to WslSimTest. Tests that need distributions call sim.seed(); the others start with
// none registered.
class ListingTest : public WslSimTest {};

TEST_F(ListingTest, QuietListingNamesEveryDistributionInRegistrationOrder) {
  sim.seed();
  auto r = sim.wsl({"--list", "--quiet"});
  EXPECT_EQ(r.exitCode, 0);
  // Every line ends in CRLF, and the names come in registration order.
  EXPECT_EQ(r.out, "Ubuntu-24.04\r\nDebian\r\nFedoraLinux-42\r\nAlpine\r\n");
  // The short switches -l -q must give byte-identical output.
  EXPECT_EQ(sim.wsl({"-l", "-q"}).out, r.out);
}

TEST_F(ListingTest, VerboseListingHasHeaderDefaultMarkStateAndVersion) {
  sim.seed();
  // No version is given here, yet Fresh is listed with version 2, and its state word is
  // capitalised like the others.
  sim.add({.name = "Fresh", .state = "installing"});
  auto r = sim.wsl({"--list", "--verbose"});
  ASSERT_EQ(r.exitCode, 0);
  auto lines = crlfLines(r.out);
  // Six lines: the header, the four seeded rows and Fresh.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(words(lines[0]), (std::vector<std::string>{"NAME", "STATE", "VERSION"}));
  // Only the default row begins with "*"; every other row begins with its name.
  const std::vector<std::vector<std::string>> rows = {
      {"*", "Ubuntu-24.04", "Running", "2"}, {"Debian", "Stopped", "2"},
      {"FedoraLinux-42", "Running", "2"},    {"Alpine", "Stopped", "1"},
      {"Fresh", "Installing", "2"},
  };
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(words(lines[i + 1]), rows[i]);
}

TEST_F(ListingTest, RunningQuietListsRunningDistributionsAndMayBeEmpty) {
  sim.seed();
  EXPECT_EQ(sim.wsl({"--list", "--running", "--quiet"}).out, "Ubuntu-24.04\r\nFedoraLinux-42\r\n");
  ASSERT_EQ(sim.wsl({"--shutdown"}).exitCode, 0);
  auto r = sim.wsl({"--list", "--running", "--quiet"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(ListingTest, ListingWithoutDistributionsFails) {
  // Without seed() nothing is registered, so every local listing form fails with the same message.
  for (auto args : std::vector<std::vector<std::string>>{
           {"--list", "--quiet"}, {"--list", "--verbose"}, {"--list", "--running", "--quiet"}}) {
    auto r = sim.wsl(args);
    // args[1] is the second switch, which is enough to tell the three forms apart.
    EXPECT_NE(r.exitCode, 0) << args[1];
    EXPECT_NE(r.err.find("no installed distributions"), std::string::npos) << r.err;
  }
  // The online listing does not depend on installed distributions, so it still succeeds.
  EXPECT_EQ(sim.wsl({"--list", "--online"}).exitCode, 0);
}

TEST_F(ListingTest, OnlineListingExplainsThenTabulatesNameAndFriendlyName) {
  auto r = sim.wsl({"--list", "--online"});
  ASSERT_EQ(r.exitCode, 0);
  auto lines = crlfLines(r.out);
  // The header is found by its "NAME " prefix, and it must not be the first line.
  auto header = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.starts_with("NAME "); });
  ASSERT_NE(header, lines.end());
  EXPECT_GT(header - lines.begin(), 0) << "explanatory text comes first";
  // The columns are separated by at least two spaces.
  EXPECT_TRUE(std::regex_match(*header, std::regex("NAME\\s{2,}FRIENDLY NAME")));
  EXPECT_NE(std::find_if(header, lines.end(),
                         [](const std::string& l) {
                           return std::regex_match(
                               l, std::regex("Ubuntu-24\\.04\\s{2,}Ubuntu 24\\.04 LTS"));
                         }),
            lines.end());

  // A custom header replaces the default one; the search finds it at a line start, followed by
  // padding.
  sim.onlineHeader("名称                            友好名称");
  EXPECT_NE(sim.wsl({"--list", "--online"}).out.find("\r\n名称        "), std::string::npos);
  // An empty header restores the default, so the output matches the first call byte for byte.
  sim.onlineHeader("");
  EXPECT_EQ(sim.wsl({"--list", "--online"}).out, r.out);
}

TEST_F(ListingTest, OutputIsUtf16WithoutWslUtf8AndUtf8WithIt) {
  sim.seed();
  sim.chineseListing();
  // The third argument sets WSL_UTF8: true gives UTF-8 output, false gives UTF-16LE.
  auto utf8 = sim.wsl({"--list", "--verbose"}, {}, true);
  auto utf16 = sim.wsl({"--list", "--verbose"}, {}, false);
  ASSERT_EQ(utf16.exitCode, 0);
  ASSERT_GE(utf16.out.size(), 4u);
  EXPECT_NE(utf16.out.substr(0, 2), "\xFF\xFE") << "the real tool prints no byte-order mark";
  // A whole number of UTF-16 code units means an even byte count, and decoding must reproduce the
  // UTF-8 output exactly.
  EXPECT_EQ(utf16.out.size() % 2, 0u);
  EXPECT_EQ(fromUtf16le(utf16.out), utf8.out);
  EXPECT_NE(utf8.out.find("运行中"), std::string::npos);

  // Errors follow the same rule.
  auto err = sim.wsl({"--terminate", "Nope"}, {}, false);
  EXPECT_NE(fromUtf16le(err.err).find("There is no distribution"), std::string::npos);
}

TEST_F(ListingTest, LocaleSwitchesTranslateStateWordsAndHeader) {
  sim.seed();
  sim.chineseListing();
  auto lines = crlfLines(sim.wsl({"--list", "--verbose"}).out);
  // The header and state words are translated, while names, the "*" mark and version numbers stay
  // as they were.
  EXPECT_EQ(words(lines[0]), (std::vector<std::string>{"名称", "状态", "版本"}));
  EXPECT_EQ(words(lines[1]), (std::vector<std::string>{"*", "Ubuntu-24.04", "运行中", "2"}));
  EXPECT_EQ(words(lines[2]), (std::vector<std::string>{"Debian", "已停止", "2"}));

  // stateWord overrides a single state word, and chineseListing(false) returns to English.
  sim.stateWord("running", "正在运行");
  EXPECT_EQ(words(crlfLines(sim.wsl({"--list", "--verbose"}).out)[1])[2], "正在运行");
  sim.chineseListing(false);
  EXPECT_EQ(words(crlfLines(sim.wsl({"--list", "--verbose"}).out)[1])[2], "Running");
}

// Console columns up to `column` of the field at byte `at`: wide CJK
// characters count two, every other character one (test texts have no
// combining marks). Independent of the simulator's own count.
size_t columnOf(const std::string& line, size_t at) {
  size_t col = 0;
  for (size_t i = 0; i < at; ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    // Continuation bytes (10xxxxxx) start no character, so they add no column.
    if ((b & 0xC0) == 0x80) continue;
    // Example: "名称 X" measured up to the X counts 2 + 2 + 1 = 5 columns.
    col += b >= 0xE3 && b <= 0xE9 ? 2 : 1;  // U+3000..U+9FFF lead bytes
  }
  return col;
}

TEST_F(ListingTest, TranslatedListingsKeepTheirColumnsAligned) {
  sim.seed();
  // A name with an inner space and a CJK name make padding count console columns rather than bytes
  // or words.
  sim.add({.name = "Mein Linux", .state = "installing"});
  sim.add({.name = "中文", .state = "converting"});
  struct Case {
    const char* locale;
    std::vector<std::string> header;
    std::string running, stopped, installing;
  };
  const Case cases[] = {
      {"de", {"NAME", "STATUS", "VERSION"}, "Wird ausgeführt", "Beendet", "Wird installiert"},
      {"fr", {"NOM", "ÉTAT", "VERSION"}, "En cours d'exécution", "Arrêté", "Installation en cours"},
      {"zh", {"名称", "状态", "版本"}, "运行中", "已停止", "正在安装"},
      {"en", {"NAME", "STATE", "VERSION"}, "Running", "Stopped", "Installing"},
  };
  for (const auto& c : cases) {
    sim.locale(c.locale);
    auto lines = crlfLines(sim.wsl({"--list", "--verbose"}).out);
    // Seven lines: the header, the four seeded rows, Mein Linux and 中文.
    ASSERT_EQ(lines.size(), 7u) << c.locale;
    EXPECT_EQ(words(lines[0]), c.header) << c.locale;
    EXPECT_TRUE(lines[1].starts_with("* Ubuntu-24.04 ")) << lines[1];
    EXPECT_NE(lines[1].find("  " + c.running + "  "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("  " + c.stopped + "  "), std::string::npos) << lines[2];
    // Rows that are not the default begin with two spaces where the default row has "* ".
    EXPECT_TRUE(lines[5].starts_with("  Mein Linux  ")) << lines[5];
    EXPECT_NE(lines[5].find("  " + c.installing + "  "), std::string::npos) << lines[5];
    // Every column starts at the same console column in every line.
    const size_t stateColumn = columnOf(lines[0], lines[0].find(c.header[1]));
    const size_t versionColumn = columnOf(lines[0], lines[0].rfind(c.header[2]));
    for (size_t i = 1; i < lines.size(); ++i) {
      // The last byte of each row is its version digit, so that digit has to sit in the header's
      // VERSION column.
      EXPECT_EQ(columnOf(lines[i], lines[i].size() - 1), versionColumn) << lines[i];
      // The search for a double space starts past the two-character prefix, so a single space
      // inside a name such as "Mein Linux" does not end the name field.
      size_t state = lines[i].find_first_not_of(' ', lines[i].find("  ", 2));
      EXPECT_EQ(columnOf(lines[i], state), stateColumn) << lines[i];
    }
  }
  sim.locale("de");
  // Even a long overridden state word must keep two spaces of padding on each side; an empty
  // override brings back the locale's own word.
  sim.stateWord("stopped", "Seit langem beendet");
  auto lines = crlfLines(sim.wsl({"--list", "--verbose"}).out);
  EXPECT_NE(lines[2].find("  Seit langem beendet  "), std::string::npos) << lines[2];
  sim.stateWord("stopped", "");
  EXPECT_NE(crlfLines(sim.wsl({"--list", "--verbose"}).out)[2].find("  Beendet  "),
            std::string::npos);
}

TEST_F(ListingTest, OnlineHeaderFollowsTheLocale) {
  // The English output is kept so the end of the test can check it is restored exactly.
  const std::string english = sim.wsl({"--list", "--online"}).out;
  const std::pair<const char*, const char*> cases[] = {
      {"fr", "NOM\\s{2,}NOM CONVIVIAL"},
      {"de", "NAME\\s{2,}ANZEIGENAME"},
      {"zh", "名称\\s{2,}友好名称"},
  };
  for (const auto& [locale, header] : cases) {
    sim.locale(locale);
    auto lines = crlfLines(sim.wsl({"--list", "--online"}).out);
    // For each locale, exactly one line must match the translated header.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [&](const std::string& l) { return std::regex_match(l, std::regex(header)); }),
              1)
        << locale;
  }
  // A custom header appears verbatim as a whole line, whatever the locale.
  sim.onlineHeader("Own  header");
  EXPECT_NE(sim.wsl({"--list", "--online"}).out.find("\r\nOwn  header\r\n"), std::string::npos);
  sim.onlineHeader("");
  sim.locale("en");
  EXPECT_EQ(sim.wsl({"--list", "--online"}).out, english);
}

int optionCount(const std::string& text) {
  // Counts words that start with "--" followed by a lower-case letter, then lower-case letters,
  // digits or dashes.
  std::regex option("--[a-z][a-z0-9-]*");
  return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), option),
                                        std::sregex_iterator()));
}

TEST_F(ListingTest, HelpNamesTheOptionsAndTheSwitchesTakeThemAway) {
  sim.seed();
  const std::vector<std::string> probed = {"--distribution-id",  "--move",        "--resize",
                                           "--set-default-user", "--set-version", "--format"};
  std::string full = sim.wsl({"--help"}).out;
  for (const auto& o : probed) EXPECT_NE(full.find(o), std::string::npos) << o;

  // Hiding --manage also removes its sub-options --move, --resize and --set-default-user, while
  // --set-version and --distribution stay listed.
  sim.helpOptions({"--distribution-id", "--format", "--manage"});
  std::string reduced = sim.wsl({"--help"}).out;
  for (const auto& o :
       {"--distribution-id", "--format", "--move", "--resize", "--set-default-user"}) {
    EXPECT_EQ(reduced.find(o), std::string::npos) << o;
  }
  EXPECT_NE(reduced.find("--set-version"), std::string::npos);
  EXPECT_NE(reduced.find("--distribution"), std::string::npos);
  // An older tool refuses what it does not list.
  auto byId = sim.wsl({"--distribution-id", sim.get("Debian").id, "--exec", "true"});
  EXPECT_NE(byId.exitCode, 0);
  EXPECT_NE(byId.err.find("Invalid command line argument: --distribution-id"), std::string::npos);
  EXPECT_NE(sim.wsl({"--manage", "Debian", "--resize", "10GB"}).exitCode, 0);

  // With the second argument true, fewer than two option words are left in the help;
  // helpOptions({}) restores the full text.
  sim.helpOptions({}, true);
  EXPECT_LT(optionCount(sim.wsl({"--help"}).out), 2);
  sim.helpOptions({});
  EXPECT_EQ(sim.wsl({"--help"}).out, full);
}

TEST_F(ListingTest, VersionAndStatusPrintSeveralLines) {
  sim.seed();
  auto v = crlfLines(sim.wsl({"--version"}).out);
  ASSERT_GE(v.size(), 3u);
  EXPECT_TRUE(v[0].starts_with("WSL version: "));
  // The first status line names the seeded default distribution.
  EXPECT_EQ(crlfLines(sim.wsl({"--status"}).out)[0], "Default Distribution: Ubuntu-24.04");
}

TEST_F(ListingTest, FaultsForceExitTextsAndEncoding) {
  sim.seed();
  const std::string quiet = "Ubuntu-24.04\r\nDebian\r\nFedoraLinux-42\r\nAlpine\r\n";
  struct Case {
    const char* what;
    SimFault fault;
    std::vector<std::string> args;
    int exit;
    std::string out;
    std::string err;
  };
  // Each case sets one fault, runs its arguments and checks the exit code and both streams; faults
  // are cleared after every case so they cannot combine. Line feeds in fault texts come out as
  // CRLF.
  const std::vector<Case> cases = {
      {"forced failure does nothing else",
       {.command = "--list", .exit = 1, .err = "Error code: Wsl/Service/E_ACCESSDENIED\n"},
       {"--list", "--quiet"},
       1,
       "",
       "Error code: Wsl/Service/E_ACCESSDENIED\r\n"},
      {"more option words win",
       {.command = "--list --running", .exit = 5, .out = "0x80370102\n"},
       {"--list", "--running", "--quiet"},
       5,
       "0x80370102\r\n",
       ""},
      {"other list forms are untouched by a --list --running fault",
       {.command = "--list --running", .exit = 5},
       {"--list", "--quiet"},
       0,
       quiet,
       ""},
      {"a fault on another command changes nothing",
       {.command = "--help", .exit = 1, .run = true},
       {"--list", "--quiet"},
       0,
       quiet,
       ""},
      {"an encoding fault ignores WSL_UTF8",
       {.command = "--list", .encoding = "utf16-bom"},
       {"--list", "--quiet"},
       0,
       std::string("\xFF\xFE"
                   "U\0b\0",
                   6),
       ""},
  };
  for (const auto& c : cases) {
    sim.fault(c.fault);
    auto r = sim.wsl(c.args);
    EXPECT_EQ(r.exitCode, c.exit) << c.what;
    // Under an encoding fault only the start is compared: the byte-order mark, then "Ub" as
    // UTF-16LE.
    if (c.fault.encoding.empty()) {
      EXPECT_EQ(r.out, c.out) << c.what;
    } else {
      EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.what;
    }
    EXPECT_EQ(r.err, c.err) << c.what;
    sim.clearFaults();
  }
  // With run set, the command still runs after the fault fires, so the help text is printed
  // despite exit code 1.
  sim.fault({.command = "--help", .exit = 1, .run = true});
  auto help = sim.wsl({"--help"});
  EXPECT_EQ(help.exitCode, 1);
  EXPECT_GT(optionCount(help.out), 10) << "the help text is still printed";
}

TEST_F(ListingTest, ClassifiedFailurePresetsCarryTheirCodes) {
  sim.seed();
  struct Case {
    SimFault fault;
    std::string code;
  };
  // Each preset fails --list with exit 1 and puts its code into stderr.
  const Case cases[] = {
      {SimFault::accessDenied("--list"), "0x80070005"},
      {SimFault::notEnabled("--list"), "0x8007019e"},
      {SimFault::noVirtualization("--list"), "0x80370102"},
  };
  for (const auto& c : cases) {
    sim.fault(c.fault);
    auto r = sim.wsl({"--list", "--quiet"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.code), std::string::npos) << r.err;
    // Clearing by command removes only that command's faults before the next case.
    sim.clearFaults("--list");
  }
  sim.fault(SimFault::accessDenied("--list"));
  EXPECT_NE(sim.wsl({"--list", "--quiet"}).err.find("E_ACCESSDENIED"), std::string::npos);
}

TEST_F(ListingTest, LimitedFaultFiresThatManyTimes) {
  sim.seed();
  // times = 2 makes the fault fire on the next two matching calls, whichever extra switches they
  // carry, and then stop.
  sim.fault({.command = "--list", .exit = 1, .times = 2});
  EXPECT_EQ(sim.wsl({"--list", "--quiet"}).exitCode, 1);
  EXPECT_EQ(sim.wsl({"--list", "--verbose"}).exitCode, 1);
  EXPECT_EQ(sim.wsl({"--list", "--quiet"}).exitCode, 0);
}

}  // namespace
}  // namespace quill::test
