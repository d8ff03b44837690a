// Runs the built quill-wsl for its exit statuses and what it prints.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "core/files.h"
#include "entry/command_line.h"
#include "platform/exec_runner.h"
#include "support/temp_dir.h"

namespace quill::entry {
namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(root_ / "tmp"); }

  // The program with TMPDIR and the config folder inside this test's folder,
  // and no display (the window itself is tested under Xvfb, tests/gui).
  std::pair<platform::Result, Status> runProgram(const std::vector<std::string>& args) {
    platform::Request req{
        .Program = "/usr/bin/env",
        .Args = {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "TMPDIR=" + (root_ / "tmp").string(),
                 "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                 QUILL_BINARY_DIR "/src/quill-wsl"}};
    req.Args.insert(req.Args.end(), args.begin(), args.end());
    return platform::ExecRunner().Run(Context::background(), req);
  }
  quill::test::TempDir root_;
};

TEST_F(ProgramTest, ExitStatusesAndOutput) {
  auto [help, helpSt] = runProgram({"-h"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_EQ(help.Stderr, usageText());

  auto [unknown, unknownSt] = runProgram({"-nope"});
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_EQ(unknown.Stderr, "flag provided but not defined: -nope\n" + usageText());

  // Without a display the event loop cannot start: fatal, after the data
  // folder was made.
  const std::regex noWindow(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d .*窗口系统.*\n)");
  auto [demo, demoSt] = runProgram({"--demo"});
  EXPECT_EQ(demo.ExitCode, 1) << demo.Stderr;
  EXPECT_TRUE(std::regex_match(demo.Stderr, noWindow)) << demo.Stderr;

  auto [plain, plainSt] = runProgram({});
  EXPECT_EQ(plain.ExitCode, 1) << plain.Stderr;
  EXPECT_TRUE(fs::is_directory(root_ / "config" / "Quill WSL"));
}

TEST_F(ProgramTest, FatalErrorIsLoggedWithDateAndStatusOne) {
  ASSERT_TRUE(core::writeFileAtomic(root_ / "file", "x"));
  auto [res, st] = runProgram({"-data-dir", (root_ / "file" / "data").string()});
  EXPECT_EQ(res.ExitCode, 1);
  EXPECT_TRUE(
      std::regex_match(res.Stderr, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d mkdir .+\n)")))
      << res.Stderr;
}

}  // namespace
}  // namespace quill::entry
