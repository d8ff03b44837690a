// wsl.conf access through the real WSL client and process runner against the
// simulated wsl.exe: the scripts run as root in the distribution's busybox
// shell, on its own /etc, exactly as they would under WSL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

#include "config/distroconfig.h"
#include "config/fields.h"
#include "core/files.h"
#include "support/sim_client.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"

namespace quill::config {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::RecordingRunner;

const std::string kConflict = "配置已被外部修改，请重新读取后合并";
const std::string kLockMessage =
    "配置正在被其他任务写入（锁 "
    "/etc/.quill-wsl-conf.lock）；如确认没有其他写入，可删除该文件/目录后重试";

// The part of a wsl.exe argument list after the distribution selector.
Args afterSelector(const Args& a) { return a.size() >= 2 ? Args(a.begin() + 2, a.end()) : Args{}; }

class DistroSimTest : public quill::test::WslSimTest {
 protected:
  void SetUp() override {
    QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
    sim.add({.name = "Debian", .state = "running"});
    std::error_code ignored;
    fs::remove(etc() / "wsl.conf", ignored);
    distro = listed("Debian");
  }

  wsl::Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }

  fs::path etc() const { return sim.root("Debian") / "etc"; }

  // Names in /etc left by the write protocol: backups, temporary files, the lock.
  std::set<std::string> leftovers() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(etc())) {
      std::string n = e.path().filename().string();
      if (n.starts_with("wsl.conf.") || n.starts_with(".quill-wsl-conf")) out.insert(n);
    }
    return out;
  }

  // The checked write script run directly, with a short pause between lock
  // attempts so lock cases stay quick.
  Result<std::string> runScript(distroWritePaths paths, std::string_view input) {
    if (paths.Conf.empty()) paths.Conf = "/etc/wsl.conf";
    if (paths.Lock.empty()) paths.Lock = "/etc/.quill-wsl-conf.lock";
    if (paths.Backup.empty()) paths.Backup = "/etc/wsl.conf.bak-1";
    if (paths.Hash.empty()) paths.Hash = sha256Hex("");
    paths.Sleep = "0.01";
    return exec.Exec(ctx, distro, wsl::ExecUser::Root, input,
                     {"sh", "-c", distroWriteScript(paths)});
  }

  void makeLock(const std::optional<std::string>& owner, int ageSeconds) const {
    fs::path lock = etc() / ".quill-wsl-conf.lock";
    fs::create_directory(lock);
    if (owner) {
      ASSERT_TRUE(core::writeFileAtomic(lock / "owner", *owner + "\n", {.mode = 0644}));
    }
    if (ageSeconds > 0) {
      fs::last_write_time(lock, fs::last_write_time(lock) - std::chrono::seconds(ageSeconds));
    }
  }

  std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
  std::shared_ptr<wsl::Client> client = wsl::New(runner);
  Executor exec = ClientExecutor(client);
  Context ctx = Context::background();
  wsl::Distro distro;
};

TEST_F(DistroSimTest, ReadMissingThenCreateWithoutBackup) {
  auto text = ReadDistroText(ctx, exec, distro);
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "");

  const std::string wanted = "[boot]\nsystemd=true\n";
  auto backup = WriteDistroChecked(ctx, exec, distro, wanted, *text);
  ASSERT_TRUE(backup) << backup.error().message();
  EXPECT_TRUE(backup->starts_with("/etc/wsl.conf.bak-"));
  EXPECT_FALSE(sim.exists("Debian", *backup));
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), wanted);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_EQ(ReadDistroText(ctx, exec, distro).value_or("?"), wanted);

  // Both ran as root with exactly these command lines.
  distroWritePaths paths;
  paths.Conf = "/etc/wsl.conf";
  paths.Backup = *backup;
  paths.Lock = "/etc/.quill-wsl-conf.lock";
  paths.Hash = sha256Hex("");
  // The write reads the bytes again before its script runs.
  auto execs = runner->allWith("--exec");
  ASSERT_EQ(execs.size(), 4u);
  const Args read = {"-u", "root", "--exec", "sh", "-c", distroReadScript()};
  EXPECT_EQ(afterSelector(execs[0]), read);
  EXPECT_EQ(afterSelector(execs[1]), read);
  EXPECT_EQ(afterSelector(execs[2]),
            (Args{"-u", "root", "--exec", "sh", "-c", distroWriteScript(paths)}));
}

// A read or write that has to start the distribution first outlasts the
// ordinary limit when its boot does.
TEST_F(DistroSimTest, ReadAndWriteWaitForAStoppedDistributionToBoot) {
  ASSERT_TRUE(client->Probe(ctx));
  client->Timeout = std::chrono::milliseconds(300);
  Executor direct{.Exec = exec.Exec};  // no listing in between, so only the runs are timed
  distro.State = wsl::State::Stopped;
  sim.writeFile("Debian", "/etc/wsl.conf", "[boot]\n");
  sim.bootDelay(2000);

  sim.setState("Debian", "stopped");
  auto text = ReadDistroText(ctx, direct, distro);
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_EQ(*text, "[boot]\n");

  sim.setState("Debian", "stopped");
  auto backup = WriteDistroChecked(ctx, direct, distro, "[boot]\nsystemd=true\n", *text);
  ASSERT_TRUE(backup) << backup.error().message();
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "[boot]\nsystemd=true\n");
  EXPECT_EQ(sim.get("Debian").state, "running");
}

TEST_F(DistroSimTest, ReplacingKeepsTheOldFileAsBackup) {
  sim.writeFile("Debian", "/etc/wsl.conf", "[boot]\r\nsystemd=false\r\n");
  std::string original = ReadDistroText(ctx, exec, distro).value();
  auto updated = UpdateFields(original, std::vector<Field>{{"boot", "systemd", "true"}});
  ASSERT_TRUE(updated);
  auto backup = WriteDistroChecked(ctx, exec, distro, *updated, original);
  ASSERT_TRUE(backup) << backup.error().message();
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "[boot]\r\nsystemd = true\r\n");
  EXPECT_EQ(sim.readFile("Debian", *backup), original);
  EXPECT_EQ(leftovers(), std::set<std::string>({fs::path(*backup).filename().string()}));
}

TEST_F(DistroSimTest, FileChangedSinceReadIsRefusedUnchanged) {
  sim.writeFile("Debian", "/etc/wsl.conf", "[user]\ndefault=quill\n");
  std::string original = ReadDistroText(ctx, exec, distro).value();
  sim.writeFile("Debian", "/etc/wsl.conf", "[user]\ndefault=other\n");  // another editor

  auto backup = WriteDistroChecked(ctx, exec, distro, "[user]\ndefault=ann\n", original);
  ASSERT_FALSE(backup);
  EXPECT_EQ(backup.error().message(), kConflict);
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "[user]\ndefault=other\n");
  EXPECT_TRUE(leftovers().empty());
}

// A file saved by an editor that writes a byte-order mark: the text keeps
// it, a structured edit keeps it, and the saved file starts with it again.
TEST_F(DistroSimTest, ByteOrderMarkSurvivesReadEditAndSave) {
  const std::string bom = "\xEF\xBB\xBF";
  sim.writeFile("Debian", "/etc/wsl.conf", bom + "[boot]\r\nsystemd=false\r\n");
  std::string original = ReadDistroText(ctx, exec, distro).value();
  EXPECT_EQ(original, bom + "[boot]\r\nsystemd=false\r\n");

  auto updated = UpdateFields(original, std::vector<Field>{{"boot", "systemd", "true"}});
  ASSERT_TRUE(updated);
  auto backup = WriteDistroChecked(ctx, exec, distro, *updated, original);
  ASSERT_TRUE(backup) << backup.error().message();
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), bom + "[boot]\r\nsystemd = true\r\n");
  EXPECT_EQ(sim.readFile("Debian", *backup), bom + "[boot]\r\nsystemd=false\r\n");

  // The saved text is the new original: a second save goes through too.
  auto again =
      WriteDistroChecked(ctx, exec, distro, *updated + "[user]\r\ndefault=quill\r\n", *updated);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"),
            bom + "[boot]\r\nsystemd = true\r\n[user]\r\ndefault=quill\r\n");
}

// Latin-1 bytes (six of them: an even length, once taken for UTF-16) read as
// their characters, and the file can be saved; the save writes UTF-8.
TEST_F(DistroSimTest, Latin1BytesReadAsCharactersAndSave) {
  sim.writeFile("Debian", "/etc/wsl.conf", "# caf\xE9s\xE9\n[boot]\nsystemd=false\n");
  std::string original = ReadDistroText(ctx, exec, distro).value();
  EXPECT_EQ(original, "# caf\u00E9s\u00E9\n[boot]\nsystemd=false\n");

  auto updated = UpdateFields(original, std::vector<Field>{{"boot", "systemd", "true"}});
  ASSERT_TRUE(updated);
  auto backup = WriteDistroChecked(ctx, exec, distro, *updated, original);
  ASSERT_TRUE(backup) << backup.error().message();
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"),
            "# caf\u00E9s\u00E9\n[boot]\nsystemd = true\n");
  EXPECT_EQ(sim.readFile("Debian", *backup), "# caf\xE9s\xE9\n[boot]\nsystemd=false\n");

  // Two Latin-1 bytes alone: an even length with nothing else around them.
  sim.writeFile("Debian", "/etc/wsl.conf", "\xE9\xE8");
  EXPECT_EQ(ReadDistroText(ctx, exec, distro).value_or("?"), "\u00E9\u00E8");
}

TEST_F(DistroSimTest, LockWithoutOwnerTwoMinutesOldIsNotReclaimed) {
  makeLock(std::nullopt, 120);
  // The real write: three attempts a second apart.
  auto backup = WriteDistroChecked(ctx, exec, distro, "a=1\n", "");
  ASSERT_FALSE(backup);
  EXPECT_NE(backup.error().message().find("(exit=3)"), std::string::npos)
      << backup.error().message();
  EXPECT_NE(backup.error().message().find(kLockMessage), std::string::npos);
  EXPECT_FALSE(sim.exists("Debian", "/etc/wsl.conf"));
  EXPECT_EQ(leftovers(), std::set<std::string>{".quill-wsl-conf.lock"});
}

TEST_F(DistroSimTest, AbandonedLocksAreReclaimed) {
  const std::string now = std::to_string(time(nullptr));
  const std::string old = std::to_string(time(nullptr) - 301);
  // This test process: alive, and ours to signal also from a user namespace.
  const std::string me = std::to_string(::getpid());
  struct Case {
    std::string name;
    std::optional<std::string> owner;
    int ageSeconds;
  };
  const std::vector<Case> cases = {
      {"timestamp 301 s old, owner alive", me + " " + old, 0},
      {"owner process gone", "4194305 " + now, 0},  // above any pid_max
      {"no owner file, directory 10 minutes old", std::nullopt, 600},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(etc() / ".quill-wsl-conf.lock", ignored);
    fs::remove(etc() / "wsl.conf", ignored);
    makeLock(c.owner, c.ageSeconds);
    auto r = runScript({}, "x=1\n");
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "x=1\n") << c.name;
    EXPECT_TRUE(leftovers().empty()) << c.name;
  }
}

TEST_F(DistroSimTest, FreshLockIsBusy) {
  // Owned by this test process, alive and ours to signal from inside.
  makeLock(std::to_string(::getpid()) + " " + std::to_string(time(nullptr)), 0);
  auto r = runScript({}, "x=1\n");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message().find("(exit=3)"), std::string::npos) << r.error().message();
  EXPECT_NE(r.error().message().find(kLockMessage), std::string::npos);
  EXPECT_FALSE(sim.exists("Debian", "/etc/wsl.conf"));
}

TEST_F(DistroSimTest, MissingSha256sumIsRefused) {
  sim.writeFile("Debian", "/etc/wsl.conf", "a=1\n");
  sim.removeSha256sum("Debian");
  auto backup = WriteDistroChecked(ctx, exec, distro, "a=2\n", "a=1\n");
  ASSERT_FALSE(backup);
  EXPECT_NE(backup.error().message().find("(exit=2)"), std::string::npos)
      << backup.error().message();
  EXPECT_NE(backup.error().message().find("需要 sha256sum 以安全检测配置冲突"), std::string::npos);
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "a=1\n");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(DistroSimTest, PathsWithSingleQuotesSurvive) {
  distroWritePaths paths;
  paths.Conf = "/etc/it's wsl.conf";
  paths.Lock = "/etc/.quill-wsl-conf it's.lock";
  paths.Backup = "/etc/it's wsl.conf.bak-1";
  sim.writeFile("Debian", paths.Conf, "old\n");
  paths.Hash = sha256Hex("old\n");
  auto r = runScript(paths, "new\n");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(sim.readFile("Debian", paths.Conf), "new\n");
  EXPECT_EQ(sim.readFile("Debian", paths.Backup), "old\n");
  EXPECT_FALSE(sim.exists("Debian", paths.Lock));
}

TEST_F(DistroSimTest, RacingWritersLeaveOneWholeFile) {
  const std::string original = "[boot]\nsystemd=false\n";
  sim.writeFile("Debian", "/etc/wsl.conf", original);
  constexpr int kWriters = 3;
  std::vector<std::string> texts;
  for (int w = 0; w < kWriters; ++w) {
    texts.push_back("[boot]\nsystemd=true\n# writer " + std::to_string(w) + "\n" +
                    std::string(128 * 1024, static_cast<char>('a' + w)) + "\n");
  }
  std::vector<Result<std::string>> results(kWriters, std::string());
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back(
          [&, w] { results[w] = WriteDistroChecked(ctx, exec, distro, texts[w], original); });
    }
  }
  int winner = -1;
  for (int w = 0; w < kWriters; ++w) {
    if (results[w]) {
      EXPECT_EQ(winner, -1) << "two writers succeeded";
      winner = w;
    } else {
      const std::string& m = results[w].error().message();
      // Lock busy, or the file changed: before the script or inside it.
      EXPECT_TRUE(m.find("(exit=3)") != std::string::npos ||
                  m.find("(exit=4)") != std::string::npos || m == kConflict)
          << m;
    }
  }
  ASSERT_NE(winner, -1);
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), texts[winner]);
  EXPECT_EQ(sim.readFile("Debian", *results[winner]), original);
  EXPECT_EQ(leftovers().size(), 1u);  // the winner's backup only
}

TEST_F(DistroSimTest, ReplacedDistributionIsRefused) {
  sim.writeFile("Debian", "/etc/wsl.conf", "a=1\n");
  sim.remove("Debian");
  sim.add({.name = "Debian", .state = "running"});  // same name, new GUID
  sim.writeFile("Debian", "/etc/wsl.conf", "b=1\n");

  auto read = ReadDistroText(ctx, exec, distro);
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().message().starts_with("核对目标发行版: ")) << read.error().message();
  auto write = WriteDistroChecked(ctx, exec, distro, "a=2\n", "a=1\n");
  ASSERT_FALSE(write);
  EXPECT_TRUE(write.error().message().starts_with("核对目标发行版: "));
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "b=1\n");
  EXPECT_TRUE(runner->allWith("--exec").empty());
}

TEST_F(DistroSimTest, PlainWriteReplacesWithBackup) {
  sim.writeFile("Debian", "/etc/wsl.conf", "[automount]\nenabled=true\n");
  Document doc = Document::Parse("[automount]\nenabled=false\n").value();
  auto backup = WriteDistroConfig(ctx, exec, distro, doc);
  ASSERT_TRUE(backup) << backup.error().message();
  EXPECT_EQ(sim.readFile("Debian", "/etc/wsl.conf"), "[automount]\nenabled=false\n");
  EXPECT_EQ(sim.readFile("Debian", *backup), "[automount]\nenabled=true\n");
  EXPECT_FALSE(sim.exists("Debian", "/etc/wsl.conf.tmp"));
}

}  // namespace
}  // namespace quill::config
