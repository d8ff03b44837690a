/*
 * Tests how a launch request is built and then checks Client::Launch itself through a scripted
 * fake runner. The building steps are splitting a terminal setting into words, substituting $WSL,
 * $DISTRO_NAME and $DISTRO_ID, recognising Windows Terminal and escaping its semicolons.
 * LaunchTest answers the --help probe with only "--set-version", so a distribution is selected by
 * "-d" and its name, and wtOnPath decides whether FindExecutable finds wt.exe for the "auto"
 * setting. Each case sets the two launcher settings, calls Launch and then reads back the single
 * non-probe request the runner recorded: its program, arguments, visibility and detachment.
 */
#include "wsl/launch.h"

#include <gtest/gtest.h>

#include <thread>

#include "scripted_client.h"

namespace quill::wsl {
namespace {

using testing::Reply;
using Args = std::vector<std::string>;

const Distro kUbuntu{.Name = "Ubuntu", .ID = "{1111}", .Path = "C:\\WSL\\Ubuntu"};

// --- splitFields ---

TEST(SplitFields, Words) {
  // Single and double quotes both group, pieces that touch join into one word, an empty pair
  // yields an empty word, and inside one kind of quote the other kind is plain text. Tab, CR and
  // LF separate words outside quotes and are kept inside them.
  const std::pair<std::string_view, Args> cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"wt.exe -w 0", {"wt.exe", "-w", "0"}},
      {"  a\t b\r\nc  ", {"a", "b", "c"}},
      {"\"\"", {""}},
      {"a '' b \"\"", {"a", "", "b", ""}},
      {"\"a b\"c'd e'", {"a bcd e"}},  // touching pieces are one word
      {"x\"\"y", {"xy"}},
      {"'say \"hi\"' \"it's\"", {"say \"hi\"", "it's"}},  // the other quote is literal
      {"\"C:\\Program Files\\T\\t.exe\" -e $WSL", {"C:\\Program Files\\T\\t.exe", "-e", "$WSL"}},
      {"C:\\a\\b.exe \\\\srv\\x", {"C:\\a\\b.exe", "\\\\srv\\x"}},
      {"\"a\\\" b", {"a\\", "b"}},  // a backslash escapes nothing, the quote closes
      {"\"tab\tand\nnewline\"", {"tab\tand\nnewline"}},
  };
  for (const auto& [in, want] : cases) {
    auto got = splitFields(in);
    // ASSERT ends the loop on the first error, so *got is never read from a failed result.
    ASSERT_TRUE(got) << in << ": " << got.error().message();
    EXPECT_EQ(*got, want) << in;
  }
}

TEST(SplitFields, Errors) {
  // A NUL is refused even inside quotes. In "\"a' b" the double quote opens first, so the single
  // quote is plain text and the double quote never closes.
  const std::pair<std::string_view, const char*> cases[] = {
      {std::string_view("wt\0x", 4), "终端命令不能包含 NUL"},
      {std::string_view("'a\0'", 4), "终端命令不能包含 NUL"},
      {"wt \"open", "终端命令的引号未闭合"},
      {"'", "终端命令的引号未闭合"},
      {"\"a' b", "终端命令的引号未闭合"},
  };
  for (const auto& [in, want] : cases) {
    auto got = splitFields(in);
    ASSERT_FALSE(got) << in;
    EXPECT_EQ(got.error().message(), want) << in;
  }
}

// --- expandToken ---

TEST(ExpandToken, ReplacesEachTokenOnce) {
  const Distro d{.Name = "Ubuntu", .ID = "{abc}"};
  // $WSL becomes "wsl.exe". Tokens are case sensitive and matched whole, so "$DISTRO_" stays as it
  // is. In "$$WSL" the first '$' is kept as text and the second starts the token, giving
  // "$wsl.exe".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"$DISTRO_NAME", "Ubuntu"},
      {"--title=$DISTRO_NAME@$DISTRO_ID", "--title=Ubuntu@{abc}"},
      {"$WSL$WSL", "wsl.exewsl.exe"},
      {"$$WSL", "$wsl.exe"},
      {"$DISTRO_", "$DISTRO_"},
      {"$distro_name $wsl", "$distro_name $wsl"},
      {"plain", "plain"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(expandToken(in, d), want) << in;
}

TEST(ExpandToken, ReplacedTextIsNotScannedAgain) {
  // Expansion is one pass: text copied in from the distro is not scanned again. With Name
  // "$DISTRO_" and ID "ID" the result is the literal "$DISTRO_ID", and an empty ID expands to
  // nothing.
  EXPECT_EQ(expandToken("$DISTRO_NAME", Distro{.Name = "$WSL"}), "$WSL");
  EXPECT_EQ(expandToken("$DISTRO_NAME$DISTRO_ID", Distro{.Name = "$DISTRO_", .ID = "ID"}),
            "$DISTRO_ID");
  EXPECT_EQ(expandToken("[$DISTRO_ID]", Distro{.Name = "n"}), "[]");
}

// --- Windows Terminal ---

TEST(WindowsTerminal, RecognisesItsProgramByName) {
  // Only the last path component counts, whether it follows a backslash, a slash or a drive colon.
  // That component must be "wt" or "wt.exe" in any case, so a trailing separator, a longer name or
  // an empty string all fail.
  const std::pair<std::string_view, bool> cases[] = {
      {"wt.exe", true},
      {"WT.EXE", true},
      {"wt", true},
      {"Wt", true},
      {"C:\\Users\\me\\AppData\\Local\\Microsoft\\WindowsApps\\wt.exe", true},
      {"C:/Tools/WT.exe", true},
      {"D:wt.exe", true},
      {"wsl.exe", false},
      {"wt-preview", false},
      {"wtx.exe", false},
      {"mywt.exe", false},
      {"wt.exe\\", false},
      {"C:\\wt.exe\\wsl.exe", false},
      {"", false},
  };
  for (auto [program, want] : cases) EXPECT_EQ(isWindowsTerminal(program), want) << program;
}

TEST(WindowsTerminal, EscapesEverySemicolon) {
  // Each ';' gets a backslash in front and nothing else changes: "a\;b" becomes "a\\;b", and a
  // trailing backslash stays single.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {";", "\\;"},
      {"echo a; echo b", "echo a\\; echo b"},
      {";;", "\\;\\;"},
      {"a\\;b", "a\\\\;b"},  // WT unescapes the \; we add, the user's backslash stays
      {"C:\\x\\", "C:\\x\\"},
      {"say \"a;b\"", "say \"a\\;b\""},
  };
  for (auto [in, want] : cases) EXPECT_EQ(forWindowsTerminal(in), want) << in;
}

// --- Launch ---

TEST(IdeScript, IsTheFixedScript) {
  // Pins the script by its length, head and tail. It takes the IDE path as $0, calls wslpath when
  // that path does not exist as given, and ends by exec'ing the IDE with ~ as its argument. Any
  // edit to the script means updating all three checks.
  EXPECT_EQ(IdeScript.size(), 181u);
  EXPECT_TRUE(IdeScript.starts_with("ide=$0\nif [ ! -e \"$ide\" ]; then\n converted=$(wslpath"));
  EXPECT_TRUE(IdeScript.ends_with("\nfi\nexec \"$ide\" ~\n"));
}

// ScriptedClientTest supplies client, runner, ctx and help().
struct LaunchTest : testing::ScriptedClientTest {
  bool wtOnPath = false;

  void SetUp() override {
    help("--set-version");
    // Reports the fixed path only for wt.exe and only while wtOnPath is set; every other lookup is
    // NotFound.
    client.FindExecutable = [this](std::string_view name) -> Result<std::string> {
      if (name == "wt.exe" && wtOnPath) return std::string("C:\\Apps\\wt.exe");
      return fail("not found", ErrorKind::NotFound);
    };
    // Any request without its own script, the launch itself included, gets an empty successful
    // reply.
    runner->otherwise([](const Context&, const platform::Request&) { return Reply{}.toRun(); });
  }

  // Starts over with an empty recording (for tables of cases).
  void freshRunner() {
    // Without a new runner, requests from earlier table cases would pile up and launched() would
    // see more than one.
    runner = std::make_shared<testing::FakeRunner>();
    client.Runner = runner;
    // Runs SetUp again so the help reply and the fallback are registered on the new runner.
    SetUp();
  }

  // The one request Launch started (the --help probe aside).
  platform::Request launched() {
    // Drops the --help probe and expects exactly one request left. If there is none it returns an
    // empty Request, so the field checks fail instead of the test crashing.
    std::vector<platform::Request> out;
    for (auto& r : runner->requests()) {
      if (r.Args != testing::kHelpArgs) out.push_back(r);
    }
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? platform::Request{} : out.front();
  }
};

TEST_F(LaunchTest, TerminalForms) {
  // The user's command travels as one argument after "--exec sh -lc". "semicolons" is the form
  // Windows Terminal receives, where "cd /; ls" has become "cd /\; ls".
  const Args home = {"-d", "Ubuntu", "--cd", "~"};
  const Args withCommand = {"-d", "Ubuntu", "--cd", "~", "--exec", "sh", "-lc", "ls -la"};
  const Args semicolons = {"-d", "Ubuntu", "--cd", "~", "--exec", "sh", "-lc", "cd /\\; ls"};
  const Args plainSemicolons = {"-d", "Ubuntu", "--cd", "~", "--exec", "sh", "-lc", "cd /; ls"};
  // Puts head before tail, e.g. with({"wsl.exe"}, home) gives wsl.exe -d Ubuntu --cd ~ as wt.exe's
  // arguments.
  auto with = [](Args head, const Args& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  struct Case {
    const char* what;
    std::string setting;
    bool wt;
    std::string command;
    std::string program;
    Args args;
  };
  // Settings are trimmed, and "wt" and "wt-preview" both start wt.exe. "auto" and blank settings
  // use wt.exe only when FindExecutable finds it, and even then the program stays "wt.exe" rather
  // than the found path. A custom setting's first word is the program, its tokens are expanded and
  // the distro arguments follow. Windows Terminal, chosen by name or by path, also gets ';'
  // escaped in the setting's own words, e.g. "a;b" becomes "a\;b".
  const Case cases[] = {
      {"cmd", "cmd", false, "", "wsl.exe", home},
      {"cmd with command", " cmd ", false, "ls -la", "wsl.exe", withCommand},
      {"wt", "wt", false, "", "wt.exe", with({"wsl.exe"}, home)},
      {"wt-preview", "wt-preview", false, "ls -la", "wt.exe", with({"wsl.exe"}, withCommand)},
      {"auto, wt.exe found", "auto", true, "", "wt.exe", with({"wsl.exe"}, home)},
      {"auto, no wt.exe", "auto", false, "ls -la", "wsl.exe", withCommand},
      {"empty is auto", "", true, "", "wt.exe", with({"wsl.exe"}, home)},
      {"blank is auto", "  ", false, "", "wsl.exe", home},
      {"custom with quoted program", "\"C:\\Program Files\\T\\t.exe\" -e $WSL", false, "",
       "C:\\Program Files\\T\\t.exe", with({"-e", "wsl.exe"}, home)},
      {"custom with tokens", "$WSL --title '$DISTRO_NAME ($DISTRO_ID)'", false, "ls -la", "wsl.exe",
       with({"--title", "Ubuntu ({1111})"}, withCommand)},
      // Windows Terminal gets every ';' escaped, whichever way it is chosen;
      // nothing else does.
      {"wt, two commands", "wt", false, "cd /; ls", "wt.exe", with({"wsl.exe"}, semicolons)},
      {"wt-preview, two commands", "wt-preview", false, "cd /; ls", "wt.exe",
       with({"wsl.exe"}, semicolons)},
      {"auto picks wt, two commands", "auto", true, "cd /; ls", "wt.exe",
       with({"wsl.exe"}, semicolons)},
      {"custom wt with a path", "\"C:\\Apps\\WT.EXE\" -w 0 nt --title a;b $WSL", false, "cd /; ls",
       "C:\\Apps\\WT.EXE", with({"-w", "0", "nt", "--title", "a\\;b", "wsl.exe"}, semicolons)},
      {"custom bare wt", "wt -p x;y $WSL", false, "", "wt", with({"-p", "x\\;y", "wsl.exe"}, home)},
      {"cmd keeps ';'", "cmd", false, "cd /; ls", "wsl.exe", plainSemicolons},
      {"custom other keeps ';'", "$WSL --title a;b", false, "cd /; ls", "wsl.exe",
       with({"--title", "a;b"}, plainSemicolons)},
  };
  for (const auto& c : cases) {
    freshRunner();
    // Set before Launch, because the "auto" choice calls FindExecutable during the launch.
    wtOnPath = c.wt;
    client.ConfigureLaunchers(c.setting, "");
    ASSERT_TRUE(client.Launch(ctx, LaunchTerminal, kUbuntu, c.command)) << c.what;
    auto req = launched();
    EXPECT_EQ(req.Program, c.program) << c.what;
    EXPECT_EQ(req.Args, c.args) << c.what;
    // Every terminal form must open a window and must not be waited on.
    EXPECT_TRUE(req.Visible) << c.what;
    EXPECT_TRUE(req.Detached) << c.what;
  }
}

TEST_F(LaunchTest, SelectsByGuidWhereSupported) {
  // Adds --distribution-id to the probe, so the GUID replaces "-d Ubuntu" while "--cd ~" stays.
  help("--distribution-id --set-version");
  client.ConfigureLaunchers("cmd", "");
  ASSERT_TRUE(client.Launch(ctx, LaunchTerminal, kUbuntu, ""));
  EXPECT_EQ(launched().Args, (Args{"--distribution-id", "{1111}", "--cd", "~"}));
}

TEST_F(LaunchTest, IdeRunsTheScriptWithTheIdeAsDollarZero) {
  // An empty IDE setting defaults to "code", and the setting is trimmed at both ends. The value
  // goes to sh as its own argument ($0), so ';' in it is never run as shell text.
  const std::pair<std::string, std::string> cases[] = {
      {"", "code"},
      {"  C:\\Program Files\\IDE\\ide.exe \t", "C:\\Program Files\\IDE\\ide.exe"},
      {"/opt/ide/bin/ide; rm -rf ~",
       "/opt/ide/bin/ide; rm -rf ~"},  // one argument, never shell text
  };
  for (const auto& [setting, ide] : cases) {
    freshRunner();
    client.ConfigureLaunchers("wt", setting);
    // The terminal setting and the command text play no part in an IDE launch.
    ASSERT_TRUE(client.Launch(ctx, LaunchIDE, kUbuntu, "ignored")) << setting;
    auto req = launched();
    EXPECT_EQ(req.Program, "wsl.exe");
    EXPECT_EQ(req.Args, (Args{"-d", "Ubuntu", "--cd", "~", "--exec", "sh", "-lc",
                              std::string(IdeScript), ide}));
    // The IDE starts through wsl.exe without a console window, still detached.
    EXPECT_FALSE(req.Visible);
    EXPECT_TRUE(req.Detached);
  }
}

TEST_F(LaunchTest, ExplorerOpensTheFileShare) {
  client.ConfigureLaunchers("wt", "code");
  ASSERT_TRUE(client.Launch(ctx, LaunchExplorer, kUbuntu, ""));
  auto req = launched();
  EXPECT_EQ(req.Program, "explorer.exe");
  // The share path is built from the distro name as a single argument, with a trailing backslash.
  EXPECT_EQ(req.Args, (Args{"\\\\wsl$\\Ubuntu\\"}));
  EXPECT_TRUE(req.Visible);
  EXPECT_TRUE(req.Detached);
}

TEST_F(LaunchTest, RefusalsStartNothing) {
  struct Case {
    const char* what;
    std::string_view kind;
    Distro d;
    std::string terminal, ide;
    std::string_view command;
    std::string want;
  };
  // Each case is refused with its own message. CR or LF in the IDE setting are refused too, since
  // the setting becomes one argument.
  const Case cases[] = {
      {"bad name", LaunchTerminal, {.Name = "a/b"}, "cmd", "", "", "发行版名称无效"},
      {"NUL in command", LaunchTerminal, kUbuntu, "cmd", "", std::string_view("a\0b", 3),
       "命令不能包含 NUL"},
      {"IDE with LF", LaunchIDE, kUbuntu, "cmd", "code\n--evil", "", "IDE 命令不能包含换行或 NUL"},
      {"IDE with CR", LaunchIDE, kUbuntu, "cmd", "code\rx", "", "IDE 命令不能包含换行或 NUL"},
      {"unclosed quote", LaunchTerminal, kUbuntu, "\"C:\\t.exe -e", "", "", "终端命令的引号未闭合"},
      {"NUL in terminal", LaunchTerminal, kUbuntu, std::string("t\0x", 3), "", "",
       "终端命令不能包含 NUL"},
      {"unknown kind", "browser", kUbuntu, "cmd", "", "", "未知启动器"},
  };
  for (const auto& c : cases) {
    client.ConfigureLaunchers(c.terminal, c.ide);
    auto st = client.Launch(ctx, c.kind, c.d, c.command);
    ASSERT_FALSE(st) << c.what;
    EXPECT_EQ(st.error().message(), c.want) << c.what;
  }
  // The runner is not renewed between cases, so this shows that no case ran anything, not even the
  // --help probe.
  EXPECT_TRUE(runner->requests().empty());
}

TEST_F(LaunchTest, OnlyAFailureToStartIsReported) {
  // The scripted wt.exe launch fails to start; the runner matches it by its argument list.
  runner->on(
      {"wsl.exe", "-d", "Ubuntu", "--cd", "~"}, [](const Context&, const platform::Request&) {
        platform::Result r;
        r.ExitCode = -1;
        return std::pair{r, Status(fail("exec: \"wt.exe\": not found", ErrorKind::NotFound))};
      });
  client.ConfigureLaunchers("wt", "");
  auto st = client.Launch(ctx, LaunchTerminal, kUbuntu, "");
  ASSERT_FALSE(st);
  // The runner's error kind reaches the caller unchanged.
  EXPECT_TRUE(st.error().is(ErrorKind::NotFound));
}

// A launch reads both settings at its start while the interface thread may
// be storing new ones.
TEST_F(LaunchTest, SettingsChangeWhileLaunching) {
  // Toggles the settings while the main thread launches, with wtOnPath false. Each request must
  // come from one whole setting: "wt" gives wt.exe and "cmd" gives wsl.exe.
  std::jthread writer([this] {
    for (int i = 0; i < 200; ++i) client.ConfigureLaunchers(i % 2 ? "cmd" : "wt", "code");
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(client.Launch(ctx, LaunchTerminal, kUbuntu, ""));
  writer.join();
  for (const auto& r : runner->requests()) {
    if (r.Args == testing::kHelpArgs) continue;
    // Any other program would mean a launch saw a mix of two configurations.
    EXPECT_TRUE(r.Program == "wsl.exe" || r.Program == "wt.exe") << r.Program;
  }
}

}  // namespace
}  // namespace quill::wsl
