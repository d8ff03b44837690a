// The checked write script run for real: a temporary folder stands in for the
// distribution's /etc, and the script runs in the busybox shell the simulated
// distributions use, and in dash, whose PATH lookup lets a test take a tool
// away (busybox always finds its own applets) or wrap one to act at an exact
// step of the script.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/distroconfig.h"
#include "core/files.h"
#include "core/strings.h"
#include "platform/exec_runner.h"
#include "support/temp_dir.h"

namespace quill::config {
namespace {

namespace fs = std::filesystem;
using core::shellQuote;

// Stderr of a refused write, which exits with 4 when the file's current hash differs from
// `paths_.Hash`. The tests compare all of stderr, trailing newline included.
const std::string kConflict = "配置已被外部修改，请重新读取后合并\n";
// Stderr of the exit-2 refusal given when `sha256sum` cannot be found on PATH.
const std::string kNoSha = "需要 sha256sum 以安全检测配置冲突\n";

// Stderr of the exit-3 refusal for a busy lock. The lock path appears exactly as passed to the
// script, single quote included.
std::string lockMessage(const std::string& lock) {
  return "配置正在被其他任务写入（锁 " + lock + "）；如确认没有其他写入，可删除该文件/目录后重试\n";
}

// No process can have this id: it is above the kernel's largest pid_max.
constexpr const char* kGonePid = "4194305";

enum class ShellKind { Busybox, Dash };

// Exit status and output of one shell run. `exit` stays -1 unless the runner reports a code.
struct ScriptRun {
  int exit = -1;
  std::string out, err;
};

// The applets a distribution offers the script, as links into busybox.
const std::vector<std::string> kTools = {"sha256sum", "date", "find",  "mkdir",  "rm",    "cat",
                                         "cp",        "mv",   "chmod", "mktemp", "sleep", "kill"};

// Gives each test its own base folder with an etc and a bin folder. Scripts run with PATH holding
// only bin, so they see only the tools linked or wrapped there.
class ScriptFixture : public ::testing::Test {
 protected:
  virtual ShellKind shell() const = 0;

  void SetUp() override {
    // A single quote in the folder name: every path reaches the shell through shellQuote.
    etc_ = base_ / "distro root's" / "etc";
    bin_ = base_ / "bin";
    fs::create_directories(etc_);
    fs::create_directories(bin_);
    // Each link is named after an applet, and busybox picks the applet to run from the name it was
    // started under.
    for (const std::string& tool : kTools) fs::create_symlink("/bin/busybox", bin_ / tool);
    paths_.Conf = (etc_ / "wsl.conf").string();
    paths_.Backup = (etc_ / "wsl.conf.bak-1700000000000000000").string();
    paths_.Lock = (etc_ / ".quill-wsl-conf.lock").string();
    // The hash of empty text means the caller read no file. Tests that start from an existing file
    // set this to that file's hash.
    paths_.Hash = sha256Hex("");
    // A short pause between lock attempts keeps the busy-lock cases fast.
    paths_.Sleep = "0.01";
  }
  bool dash() const { return shell() == ShellKind::Dash; }

  ScriptRun run(const std::string& input) const {
    return runScript(distroWriteScript(paths_), input);
  }

  ScriptRun runScript(const std::string& script, const std::string& input) const {
    platform::Request req;
    req.Program = "/usr/bin/env";
    // `env -i` clears the environment, so PATH=bin_ is the only variable the shell inherits. The
    // whole script travels as the single argument after `-c`, and `input` goes to its stdin.
    req.Args = {"-i", "PATH=" + bin_.string()};
    if (dash()) {
      req.Args.insert(req.Args.end(), {"/bin/dash", "-c", script});
    } else {
      req.Args.insert(req.Args.end(), {"/bin/busybox", "sh", "-c", script});
    }
    req.Input = input;
    platform::ExecRunner runner;
    auto [res, st] = runner.Run(Context::background().withTimeout(std::chrono::seconds(60)), req);
    return ScriptRun{res.ExitCode, res.Stdout, res.Stderr};
  }

  // Replaces a tool with a shell script that runs `prelude` first, then (when
  // `then` says so) the tool itself.
  enum class Then { Tool, Nothing };
  // Swaps a tool's link for an executable busybox script. Under dash the wrapper is a child of the
  // script's shell, so `$PPID` inside `prelude` is that shell's pid. With `Then::Nothing` the tool
  // does nothing beyond `prelude`.
  void wrapTool(const std::string& tool, const std::string& prelude, Then then = Then::Tool) const {
    fs::remove(bin_ / tool);
    std::string text = "#!/bin/busybox sh\n" + prelude + "\n";
    if (then == Then::Tool) text += "exec /bin/busybox " + tool + " \"$@\"\n";
    ASSERT_TRUE(core::writeFileAtomic(bin_ / tool, text, {.mode = 0755}));
  }

  void writeConf(std::string_view data) const {
    ASSERT_TRUE(core::writeFileAtomic(paths_.Conf, data, {.mode = 0644}));
  }
  std::string conf() const { return core::readFile(paths_.Conf).value(); }

  // The lock is a directory. `std::nullopt` leaves it without an owner file, while an empty string
  // writes an owner file holding only a newline.
  void makeLock(const std::optional<std::string>& owner) const {
    fs::create_directory(paths_.Lock);
    if (owner) {
      ASSERT_TRUE(core::writeFileAtomic(fs::path(paths_.Lock) / "owner", *owner + "\n"));
    }
  }

  // Only the top level of etc is listed. This is enough to catch leftover backups, temporary files
  // or locks beside wsl.conf.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(etc_)) out.insert(e.path().filename().string());
    return out;
  }

  // Epoch seconds as text. A negative offset produces a back-dated owner timestamp, such as 301
  // seconds in the past.
  static std::string now(int offsetSeconds = 0) {
    return std::to_string(time(nullptr) + offsetSeconds);
  }

  test::TempDir base_;
  fs::path etc_, bin_;
  distroWritePaths paths_;
};

// Runs in both shells.
class DistroScriptTest : public ScriptFixture, public ::testing::WithParamInterface<ShellKind> {
 protected:
  ShellKind shell() const override { return GetParam(); }
};

// Needs a shell that looks tools up on PATH: dash.
class DashScriptTest : public ScriptFixture {
 protected:
  ShellKind shell() const override { return ShellKind::Dash; }
};

TEST_P(DistroScriptTest, CreatesMissingFileWithoutBackup) {
  ScriptRun r = run("[boot]\nsystemd=true\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(conf(), "[boot]\nsystemd=true\n");
  struct stat st {};
  ::stat(paths_.Conf.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});  // no backup, lock or temporary file
}

TEST_P(DistroScriptTest, ReplacesFileKeepingBackupWithModeAndTimes) {
  // The mode 0640 and the day-old times set here must carry over onto the backup copy.
  writeConf("[boot]\nsystemd=false\n");
  ::chmod(paths_.Conf.c_str(), 0640);
  const time_t old = time(nullptr) - 24 * 3600;
  struct timespec times[2] = {{old, 0}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, paths_.Conf.c_str(), times, 0), 0);
  // Setting the expected hash to the current content makes the conflict check pass.
  paths_.Hash = sha256Hex("[boot]\nsystemd=false\n");

  ScriptRun r = run("[boot]\nsystemd=true\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(conf(), "[boot]\nsystemd=true\n");
  EXPECT_EQ(core::readFile(paths_.Backup).value(), "[boot]\nsystemd=false\n");
  struct stat st {};
  ::stat(paths_.Backup.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, old);
  EXPECT_EQ(names(),
            (std::set<std::string>{"wsl.conf", fs::path(paths_.Backup).filename().string()}));
}

TEST_P(DistroScriptTest, ChangedFileIsRefusedAndLeftAsIs) {
  writeConf("edited elsewhere\n");
  paths_.Hash = sha256Hex("what the user loaded\n");
  ScriptRun r = run("new\n");
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, kConflict);
  EXPECT_EQ(conf(), "edited elsewhere\n");
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});  // lock released, nothing else
}

TEST_P(DistroScriptTest, FileCreatedSinceAnEmptyReadIsAConflict) {
  writeConf("appeared\n");
  ScriptRun r = run("new\n");  // hash of empty text: the user read no file
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, kConflict);
  EXPECT_EQ(conf(), "appeared\n");
}

// Owner files hold "pid timestamp". Per these cases, a timestamp older than 300 s or a dead pid
// frees the lock. Without a readable timestamp, the directory's age decides: 2 minutes stays busy,
// 10 minutes is reclaimed.
TEST_P(DistroScriptTest, LockRules) {
  struct Case {
    std::string name;
    std::optional<std::string> owner;  // nothing: no owner file
    int dirAgeMinutes;
    bool reclaimed;
  };
  // The test's own pid is alive, so only age can make these locks reclaimable.
  const std::string me = std::to_string(::getpid());
  const std::vector<Case> cases = {
      {"live owner, fresh timestamp", me + " " + now(), 0, false},
      {"live owner, timestamp 301 s old", me + " " + now(-301), 0, true},
      {"live owner, timestamp 200 s old", me + " " + now(-200), 0, false},
      {"owner process gone", std::string(kGonePid) + " " + now(), 0, true},
      {"timestamp only, fresh", " " + now(), 0, false},
      {"no owner file, directory 2 minutes old", std::nullopt, 2, false},
      {"no owner file, directory 10 minutes old", std::nullopt, 10, true},
      {"unreadable timestamp, directory fresh", me + " soon", 0, false},
      {"unreadable timestamp, directory 10 minutes old", me + " soon", 10, true},
      {"empty owner file, directory fresh", "", 0, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an etc folder that holds nothing but its own lock.
    fs::remove_all(etc_);
    fs::create_directories(etc_);
    makeLock(c.owner);
    if (c.dirAgeMinutes > 0) {
      // Back-dating the lock directory's modification time simulates a lock left behind minutes
      // ago.
      fs::last_write_time(paths_.Lock,
                          fs::last_write_time(paths_.Lock) - std::chrono::minutes(c.dirAgeMinutes));
    }
    // `Retries` is left at 0, so a busy lock gets the default three tries with 0.01 s pauses
    // before exit 3.
    ScriptRun r = run("x=1\n");
    if (c.reclaimed) {
      EXPECT_EQ(r.exit, 0) << c.name << ": " << r.err;
      EXPECT_EQ(core::readFile(paths_.Conf).value_or(""), "x=1\n") << c.name;
      EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"}) << c.name;
    } else {
      EXPECT_EQ(r.exit, 3) << c.name << ": " << r.err;
      EXPECT_EQ(r.err, lockMessage(paths_.Lock)) << c.name;
      EXPECT_FALSE(fs::exists(paths_.Conf)) << c.name;
      // Someone else's lock is left alone.
      EXPECT_EQ(names(), std::set<std::string>{".quill-wsl-conf.lock"}) << c.name;
      if (c.owner) {
        EXPECT_EQ(core::readFile(fs::path(paths_.Lock) / "owner").value(), *c.owner + "\n");
      }
    }
  }
}

TEST_F(DashScriptTest, OwnLockRecordsShellPidAndTime) {
  // A tool that runs while the lock is held reports what the owner file says.
  std::string seen = (base_ / "owner-seen").string();
  // `chmod` runs while the script holds its lock. The wrapper copies the owner file, then appends
  // its parent's pid, expected to be the script's shell.
  wrapTool("chmod", "cat " + shellQuote(paths_.Lock + "/owner") + " > " + shellQuote(seen) +
                        "; echo \"$PPID\" >> " + shellQuote(seen));
  long before = time(nullptr);
  ScriptRun r = run("x=1\n");
  ASSERT_EQ(r.exit, 0) << r.err;
  std::string text = core::readFile(seen).value();
  long pid = 0, stamp = 0, parent = 0;
  // The wrapper's output has the form "pid stamp" on the first line and the parent pid on the
  // second.
  ASSERT_EQ(sscanf(text.c_str(), "%ld %ld\n%ld", &pid, &stamp, &parent), 3) << text;
  EXPECT_EQ(pid, parent);  // the script's shell
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, time(nullptr));
}

TEST_F(DashScriptTest, BusyLockIsTriedRetriesTimesWithThePauseBetween) {
  std::string log = (base_ / "sleeps").string();
  // `sleep` only logs its argument and returns at once, so the log shows how many pauses the
  // script made and their length.
  wrapTool("sleep", "echo \"$1\" >> " + shellQuote(log), Then::Nothing);
  makeLock(std::to_string(::getpid()) + " " + now());
  for (int retries : {0, 5}) {
    fs::remove(log);
    paths_.Retries = retries;
    ScriptRun r = run("x=1\n");
    EXPECT_EQ(r.exit, 3) << r.err;
    std::string want;
    // Retries 0 expects three "0.01" lines, and Retries 5 expects five.
    for (int i = 0; i < (retries > 0 ? retries : 3); ++i) want += "0.01\n";
    EXPECT_EQ(core::readFile(log).value_or(""), want) << "retries " << retries;
  }
  paths_.Retries = 0;
  // An empty pause value makes the script fall back to a pause of 1, as the log below shows.
  paths_.Sleep = "";
  fs::remove(log);
  EXPECT_EQ(run("x=1\n").exit, 3);
  EXPECT_EQ(core::readFile(log).value_or(""), "1\n1\n1\n");  // the default pause: 1 second
}

TEST_F(DashScriptTest, MissingSha256sumStopsBeforeTouchingAnything) {
  // Only dash can lose this tool, because busybox would still find its own `sha256sum` applet.
  fs::remove(bin_ / "sha256sum");
  writeConf("old\n");
  ScriptRun r = run("new\n");
  EXPECT_EQ(r.exit, 2);
  EXPECT_EQ(r.err, kNoSha);
  EXPECT_EQ(conf(), "old\n");
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});
}

TEST_F(DashScriptTest, ChangeWhileInputIsCopiedIsCaughtByTheSecondCheck) {
  // chmod runs after the input was copied and before the second check.
  wrapTool("chmod", "printf 'late edit\\n' > " + shellQuote(paths_.Conf));
  writeConf("old\n");
  paths_.Hash = sha256Hex("old\n");
  ScriptRun r = run("new\n");
  EXPECT_EQ(r.exit, 4);
  EXPECT_EQ(r.err, kConflict);
  EXPECT_EQ(conf(), "late edit\n");
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});  // no backup, temporary file or lock
}

TEST_F(DashScriptTest, TerminationReleasesLockAndWritesNothing) {
  // The shell gets TERM while it waits for the copy of the input.
  wrapTool("cat", "kill -TERM \"$PPID\"");
  writeConf("old\n");
  paths_.Hash = sha256Hex("old\n");
  ScriptRun r = run("new\n");
  EXPECT_EQ(r.exit, 143);
  EXPECT_EQ(conf(), "old\n");
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});
}

TEST_P(DistroScriptTest, FailedCopyLeavesNoTemporaryOrLock) {
  writeConf("old\n");
  paths_.Hash = sha256Hex("old\n");
  // Putting the backup in a directory that does not exist makes the backup copy fail after the
  // lock has been taken.
  paths_.Backup = (etc_ / "missing-dir" / "backup").string();  // cp -p fails
  ScriptRun r = run("new\n");
  EXPECT_NE(r.exit, 0);
  EXPECT_EQ(conf(), "old\n");
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});
}

// Four writers start from the same original hash. Exactly one may win; each loser exits 3 (lock
// busy) or 4 (file already replaced). A longer pause gives contenders time to retry.
TEST_P(DistroScriptTest, RacingWritersLeaveOneWholeFile) {
  constexpr int kWriters = 4;
  for (int round = 0; round < 3; ++round) {
    fs::remove_all(etc_);
    fs::create_directories(etc_);
    const std::string original = "[boot]\nsystemd=false\n";
    writeConf(original);
    paths_.Hash = sha256Hex(original);
    paths_.Sleep = "0.05";

    std::vector<std::string> texts;
    for (int w = 0; w < kWriters; ++w) {
      // Large enough that a torn write would show.
      texts.push_back("[boot]\nsystemd=true\n# writer " + std::to_string(w) + "\n" +
                      std::string(256 * 1024, static_cast<char>('a' + w)) + "\n");
    }
    std::vector<ScriptRun> results(kWriters);
    {
      std::vector<std::jthread> writers;
      for (int w = 0; w < kWriters; ++w) {
        // All threads read the shared `paths_` and `texts`, which stay unchanged until the threads
        // have joined.
        writers.emplace_back([&, w] { results[w] = run(texts[w]); });
      }
    }
    int winners = 0;
    int winner = -1;
    for (int w = 0; w < kWriters; ++w) {
      if (results[w].exit == 0) {
        ++winners;
        winner = w;
      } else {
        EXPECT_TRUE(results[w].exit == 3 || results[w].exit == 4)
            << "writer " << w << " exit " << results[w].exit << ": " << results[w].err;
      }
    }
    ASSERT_EQ(winners, 1) << "round " << round;
    EXPECT_EQ(conf(), texts[winner]);
    // The winner's backup holds the original, so the winner ran before any other write landed.
    EXPECT_EQ(core::readFile(paths_.Backup).value(), original);
    EXPECT_EQ(names().size(), 2u) << "only the file and its backup remain";
  }
}

TEST_P(DistroScriptTest, PlainWriteKeepsBackupWhenFileExists) {
  std::string backup = (etc_ / "wsl.conf.bak-1700000000").string();
  // With no file present, the plain script writes one and leaves no backup.
  ScriptRun first = runScript(distroPlainWriteScript(paths_.Conf, backup), "a=1\n");
  ASSERT_EQ(first.exit, 0) << first.err;
  EXPECT_EQ(conf(), "a=1\n");
  EXPECT_EQ(names(), std::set<std::string>{"wsl.conf"});

  ScriptRun second = runScript(distroPlainWriteScript(paths_.Conf, backup), "a=2\n");
  ASSERT_EQ(second.exit, 0) << second.err;
  EXPECT_EQ(conf(), "a=2\n");
  // A second write moves the previous content to the given backup path.
  EXPECT_EQ(core::readFile(backup).value(), "a=1\n");
}

TEST_P(DistroScriptTest, ShellQuoteSurvivesTheShell) {
  // The inputs cover an empty string, embedded quotes, expansions, a newline, a leading dash and a
  // leading space. `printf '%s'` prints its argument verbatim, so `out` equals `s` only if quoting
  // kept the string intact.
  for (std::string s : {"", "it's", "''", "$HOME `id` $(id) \\ \" * ?", "a\nb", "-n", " lead"}) {
    ScriptRun r = runScript("printf '%s' " + shellQuote(s), "");
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, s);
  }
}

INSTANTIATE_TEST_SUITE_P(Shells, DistroScriptTest,
                         ::testing::Values(ShellKind::Busybox, ShellKind::Dash),
                         [](const ::testing::TestParamInfo<ShellKind>& shell) {
                           // The suffix names each instantiation after its shell, so a failure
                           // shows which shell it ran under.
                           return shell.param == ShellKind::Busybox ? "busybox" : "dash";
                         });

}  // namespace
}  // namespace quill::config
