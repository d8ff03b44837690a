// The launchers through the Windows runner under wine, against the Windows
// wsl.exe stand-in. wt.exe and explorer.exe are command_line_recorder.exe
// (tests/windows) copied under those names into a folder first on PATH: the
// command line each one was given is compared byte for byte, since Windows
// Terminal re-parses its own. The console and the IDE start the stand-in,
// whose record shows the run as wsl.exe parsed it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/paths.h"
#include "core/windows/win32.h"
#include "platform/exec_runner.h"
#include "platform/windows/handle.h"
#include "support/scoped_env.h"
#include "support/sim_client.h"
#include "support/temp_dir.h"
#include "support/text_file.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/launch.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;
using platform::windows::UniqueHandle;

// A failure guard for waits on the launched programs; a healthy run never
// comes near it.
constexpr DWORD GuardMs = 60'000;

struct WindowsLaunch : test::WslSimTest {
  test::TempDir programs;  // wt.exe and explorer.exe
  std::shared_ptr<Client> client = New(std::make_shared<platform::ExecRunner>());
  Context ctx = Context::background();
  Distro debian;

  void SetUp() override {
    for (const char* name : {"wt.exe", "explorer.exe"}) {
      fs::copy_file(core::pathFromUtf8(QUILL_COMMAND_RECORDER), programs / name);
    }
    sim.add({.name = "Debian"});
    sim.answer({.command = "*", .distro = "Debian"});
    debian = test::listedDistro(*client, ctx, "Debian");
    ASSERT_FALSE(debian.ID.empty());
  }

  // The file's contents once it exists; nullopt (a failure) after the guard.
  std::optional<std::string> awaitFile(const fs::path& file) {
    UniqueHandle change(::FindFirstChangeNotificationW(file.parent_path().c_str(), FALSE,
                                                       FILE_NOTIFY_CHANGE_FILE_NAME));
    EXPECT_NE(change.get(), INVALID_HANDLE_VALUE);
    // The recorder renames a finished file into place, but wine may still
    // refuse a read for a moment after the rename: wait for the text.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
    for (;;) {
      if (fs::exists(file)) {
        std::string text = test::readText(file);
        if (!text.empty()) return text;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "nothing wrote " << core::utf8FromPath(file);
        return std::nullopt;
      }
      // Wakes on a change, and looks again at least every 50 ms.
      ::WaitForSingleObject(change.get(), 50);
      ::FindNextChangeNotification(change.get());
    }
  }

  // What the recorder standing in for the launched program wrote: its
  // command line, then "job=0" or "job=1".
  std::optional<std::string> launchRecorded(std::string_view kind, std::string_view command,
                                            std::string_view name) {
    fs::path record = programs / (std::string(name) + ".txt");
    test::ScopedEnv file("QUILL_RECORDER_FILE", core::utf8FromPath(record));
    test::ScopedEnv path("PATH", core::utf8FromPath(programs.path()) + ";" + pathNow());
    auto st = client->Launch(ctx, kind, debian, command);
    EXPECT_TRUE(st) << st.error().message();
    if (!st) return std::nullopt;
    return awaitFile(record);
  }

  static std::string pathNow() {
    const wchar_t* path = ::_wgetenv(L"PATH");
    return path != nullptr ? core::utf8FromWide(path) : "";
  }

  static std::string notInAJob() { return "\njob=0"; }
};

TEST_F(WindowsLaunch, WindowsTerminalGetsEachSemicolonEscaped) {
  const std::string selector = "--distribution-id " + debian.ID + " --cd ~";
  const std::string twoCommands = R"(--exec sh -lc "echo a\; echo \"b c\"")";
  const std::string wtPath = core::utf8FromPath(programs / "wt.exe");
  struct Case {
    const char* terminal;
    std::string command;
    std::string line;
  };
  const Case cases[] = {
      {"wt", R"(echo a; echo "b c")", "wt.exe wsl.exe " + selector + " " + twoCommands},
      {"auto", R"(echo a; echo "b c")", "wt.exe wsl.exe " + selector + " " + twoCommands},
      {"wt-preview", "", "wt.exe wsl.exe " + selector},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    client->ConfigureLaunchers(c.terminal, "");
    auto got = launchRecorded(LaunchTerminal, c.command, "wt-" + std::to_string(n++));
    EXPECT_EQ(got, c.line + notInAJob());
  }

  // A custom command naming wt.exe by its path: its own arguments are
  // escaped and quoted the same way.
  client->ConfigureLaunchers("\"" + wtPath + "\" -w 0 nt --title \"a;b c\" $WSL", "");
  EXPECT_EQ(launchRecorded(LaunchTerminal, "", "custom"),
            wtPath + R"( -w 0 nt --title "a\;b c" wsl.exe )" + selector + notInAJob());
}

TEST_F(WindowsLaunch, ExplorerOpensTheShare) {
  EXPECT_EQ(launchRecorded(LaunchExplorer, "", "explorer"),
            R"(explorer.exe \\wsl$\Debian\)" + notInAJob());
}

TEST_F(WindowsLaunch, ConsoleAndIdeStartWslItself) {
  const std::string ide = R"(C:\Program Files\My IDE\ide.exe)";
  client->ConfigureLaunchers("cmd", ide);
  ASSERT_TRUE(client->Launch(ctx, LaunchTerminal, debian, R"(echo a; echo "b c")"));
  ASSERT_TRUE(client->Launch(ctx, LaunchIDE, debian, ""));

  // Both start detached: their runs show up in the stand-in's record later,
  // in either order.
  std::vector<test::SimRunRecord> runs;
  sim.waitForState([&] {
    runs = sim.runs();
    return runs.size() >= 2;
  });
  ASSERT_EQ(runs.size(), 2u);
  if (runs[0].command.starts_with("sh -lc ide=")) std::swap(runs[0], runs[1]);
  EXPECT_EQ(runs[0].command, R"(sh -lc echo a; echo "b c")");
  EXPECT_EQ(runs[1].command, "sh -lc " + std::string(IdeScript) + " " + ide);
  for (const auto& run : runs) {
    EXPECT_EQ(run.distro, "Debian");
    EXPECT_EQ(run.user, "quill");
  }
}

// The child is not bound to the request: it keeps running after Launch has
// returned, its context is cancelled and the client (with its runner) is gone.
TEST_F(WindowsLaunch, DetachedChildOutlivesTheRequest) {
  static std::atomic<int> counter{0};
  const std::string eventName = "quill-recorder-hold-" + std::to_string(::GetCurrentProcessId()) +
                                "-" + std::to_string(counter++);
  UniqueHandle hold(::CreateEventW(nullptr, TRUE, FALSE, core::wideFromUtf8(eventName).c_str()));
  ASSERT_TRUE(hold);
  fs::path record = programs / "held.txt";
  test::ScopedEnv file("QUILL_RECORDER_FILE", core::utf8FromPath(record));
  test::ScopedEnv holdName("QUILL_RECORDER_HOLD", eventName);
  test::ScopedEnv path("PATH", core::utf8FromPath(programs.path()) + ";" + pathNow());

  Context request = Context::background().withCancel();
  client->ConfigureLaunchers("wt", "");
  ASSERT_TRUE(client->Launch(request, LaunchTerminal, debian, ""));
  request.cancel();
  client.reset();

  ASSERT_TRUE(awaitFile(record));
  ASSERT_TRUE(::SetEvent(hold.get()));
  fs::path after = record;
  after += ".after";
  EXPECT_EQ(awaitFile(after), "alive");
}

TEST_F(WindowsLaunch, MissingWindowsTerminalIsReportedByName) {
  client->ConfigureLaunchers("wt", "");
  auto st = client->Launch(ctx, LaunchTerminal, debian, "");
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::NotFound)) << st.error().message();
  EXPECT_NE(st.error().message().find("wt.exe"), std::string::npos) << st.error().message();
}

}  // namespace
}  // namespace quill::wsl
