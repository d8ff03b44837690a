// Export, import and clone of the real client (ExecRunner) against the
// simulated wsl.exe, which writes and unpacks real tar archives (GNU tar's on
// Linux, the Windows stand-in's own plain ones).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/files.h"
#include "platform/exec_runner.h"
#include "support/scoped_env.h"
#include "support/sim_client.h"
#include "support/temp_dir.h"
#include "support/wslsim_fixture.h"
#include "wsl/backup.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;

// Each test gets a simulated wsl.exe from WslSimTest, a client on the real process runner, a
// background context and its own temporary folder.
struct BackupIntegration : test::WslSimTest {
  std::shared_ptr<Client> client = New(std::make_shared<platform::ExecRunner>());
  Context ctx = Context::background();
  test::TempDir tmp;
  // Set on the main thread before any other: the clone's temporary folders
  // go into a folder of this test only, so the test can see what is left.
#ifdef _WIN32
  test::ScopedEnv tmpdir{"TMP", (tmp / "temp").string()};
#else
  test::ScopedEnv tmpdir{"TMPDIR", (tmp / "temp").string()};
#endif

  // The private temp folder must exist before any clone runs, and before cloneFolders iterates it,
  // which would throw on a missing folder.
  BackupIntegration() { fs::create_directory(tmp / "temp"); }

  std::string path(std::string_view rel) const { return (tmp / rel).string(); }

  Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }

  // Leftover clone folders are the entries of the private temp folder whose names start with
  // CloneTempPrefix; an empty result means a clone cleaned up after itself.
  std::vector<fs::path> cloneFolders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(tmp / "temp")) {
      if (e.path().filename().string().starts_with(CloneTempPrefix)) out.push_back(e.path());
    }
    return out;
  }

  // Blocks until wsl.exe has taken the one-shot fault (it rewrites the
  // simulator's state.json right before it starts its delay).
  void waitUntilFaultTaken() const {
    // Cancelling earlier could stop the client before wsl.exe has started, so the cancel would not
    // land in the middle of a running export.
    sim.waitForState([&] {
      auto state = core::readFile(sim.home() / "state.json");
      return state && state->find("delayMs") == std::string::npos;
    });
  }
};

// A missing file reads as empty, so comparisons fail instead of throwing.
std::string bytesOf(const fs::path& p) { return core::readFile(p).value_or(""); }

TEST_F(BackupIntegration, ExportedArchivesImportAsNewWsl2Distributions) {
  sim.add({.name = "Debian", .version = 2});
  sim.writeFile("Debian", "/root/marker", "exported data\n");
  const Distro debian = listed("Debian");

  struct Case {
    const char* file;
    std::string magic;  // at `offset`
    size_t offset;
  };
  // A tar header carries the text "ustar" at byte 257; each case names where its format's marker
  // sits.
  std::vector<Case> cases = {{"debian.tar", "ustar", 257}};
#ifndef _WIN32
  cases.push_back({"debian.tar.gz", "\x1f\x8b", 0});  // the stand-in writes plain tar only
#endif
  int n = 0;
  for (const auto& c : cases) {
    std::string archive = path(c.file);
    auto exported = client->Export(ctx, debian, archive);
    ASSERT_TRUE(exported) << c.file << ": " << exported.error().message();
    EXPECT_EQ(bytesOf(archive).substr(c.offset, c.magic.size()), c.magic) << c.file;
#ifndef _WIN32
    // The finished archive may be read and written by its owner only.
    EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif

    std::string name = "Restored" + std::to_string(++n);
    // The parent "not-yet" does not exist, so Import has to create it as well.
    std::string dir = path("not-yet/" + name);
    auto imported = client->Import(ctx, name, dir, archive);
    ASSERT_TRUE(imported) << c.file << ": " << imported.error().message();
    Distro restored = listed(name);
    EXPECT_EQ(restored.Version, 2) << c.file;
    // An import registers a new distribution with its own ID, not the exported one's.
    EXPECT_NE(restored.ID, debian.ID);
    EXPECT_TRUE(fs::exists(fs::path(dir) / "ext4.vhdx")) << c.file;
    EXPECT_EQ(sim.readFile(name, "/root/marker"), "exported data\n") << c.file;
  }
}

TEST_F(BackupIntegration, ExportOntoAnExistingFileLeavesItUntouched) {
  sim.add({.name = "Debian"});
  // A NUL and a high byte inside mean the length, 16 + 3 = 19, is given explicitly; the whole
  // content must survive byte for byte.
  const std::string precious("user's own bytes\0\xff\n", 19);
  std::string target = path("old.tar");
  std::ofstream(target, std::ios::binary) << precious;

  auto st = client->Export(ctx, listed("Debian"), target);
  // Without a replace request the export refuses with AlreadyExists and leaves the file as it was.
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::AlreadyExists)) << st.error().message();
  EXPECT_EQ(bytesOf(target), precious);
}

TEST_F(BackupIntegration, CloneIsAnIndependentCopy) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.add({.name = "Debian"});
  sim.writeFile("Debian", "/root/marker", "original\n");
  const Distro debian = listed("Debian");

  auto st = client->Clone(ctx, debian, "Copy", path("clones/Copy"));
  ASSERT_TRUE(st) << st.error().message();
  // A finished clone leaves no temporary folder behind.
  EXPECT_TRUE(cloneFolders().empty());
  Distro copy = listed("Copy");
  EXPECT_EQ(copy.Version, 2);
  EXPECT_NE(copy.ID, debian.ID);
  EXPECT_EQ(sim.readFile("Copy", "/root/marker"), "original\n");

  // Changes on either side stay there; on Linux written from inside through
  // wsl.exe, on Windows (where nothing runs inside) from the host side.
#ifdef _WIN32
  sim.writeFile("Copy", "/root/marker", "copy\n");
  sim.writeFile("Copy", "/root/new", "only-copy\n");
#else
  auto wrote = client->Exec(ctx, copy, ExecUser::Root, "",
                            {"sh", "-c", "echo copy > /root/marker; echo only-copy > /root/new"});
  ASSERT_TRUE(wrote) << wrote.error().message();
#endif
  EXPECT_EQ(sim.readFile("Debian", "/root/marker"), "original\n");
  EXPECT_FALSE(sim.exists("Debian", "/root/new"));
  EXPECT_EQ(sim.readFile("Copy", "/root/marker"), "copy\n");

  // Unregistering the source must leave the copy's data as it was.
  ASSERT_TRUE(client->Lifecycle(ctx, "unregister", debian));
  EXPECT_EQ(sim.readFile("Copy", "/root/marker"), "copy\n");
}

TEST_F(BackupIntegration, CancelledExportNamesItsPartialFileAndTheSameExportThenWorks) {
  sim.add({.name = "Debian"});
  // A 600-second delay on the first export only, so it hangs until cancelled while the later retry
  // runs at once.
  sim.fault({.command = "--export", .delayMs = 600'000, .times = 1});
  fs::create_directory(tmp / "out");
  std::string target = path("out/slow.tar");
  const Distro debian = listed("Debian");
  Context cancellable = ctx.withCancel();

  Status result;
  // The export blocks until cancelled, so it runs on another thread while this one cancels it.
  std::jthread worker([&] { result = client->Export(cancellable, debian, target); });
  waitUntilFaultTaken();
  cancellable.cancel();
  // Joining before the checks makes sure result has been written.
  worker.join();

  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(ErrorKind::Canceled)) << result.error().message();
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(tmp / "out")) left.push_back(e.path());
  // Only the partial file remains: the empty claim at the target path is gone, which frees the
  // path for the retry below.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].filename().string().starts_with(PartialExportPrefix));
  // The message gives the partial file's full path so it can be removed once the WSL job has
  // ended.
  EXPECT_TRUE(result.error().message().starts_with("导出已取消，未完成的文件保留在 " +
                                                   left[0].string() +
                                                   "，请确认 WSL 作业结束后删除: 已取消 (exit=-1)"))
      << result.error().message();

  // The retry to the same path succeeds and still leaves the earlier partial file in place.
  auto again = client->Export(ctx, debian, target);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(bytesOf(target).substr(257, 5), "ustar");
  EXPECT_TRUE(fs::exists(left[0]));
}

TEST_F(BackupIntegration, ATakenNameInOtherCaseOrABadNameMakesNothing) {
  sim.add({.name = "Debian"});
  // Were anything exported, this one-off fault would be gone from the state.
  sim.fault({.command = "--export", .exit = 1, .err = "export-ran", .times = 1});
  const Distro debian = listed("Debian");
  std::string archive = path("rootfs.tar");
  std::ofstream(archive, std::ios::binary) << "tar bytes";

  // Two spellings of the taken name in another letter case, and one name with a space that wsl.exe
  // refuses.
  for (std::string name : {"DEBIAN", "debian", "New Debian"}) {
    std::string want = name == "New Debian" ? "发行版名称无效" : "发行版名称已存在";
    auto cloned = client->Clone(ctx, debian, name, path("clones/" + name));
    EXPECT_EQ(cloned ? "<ok>" : cloned.error().message(), want) << name;
    auto imported = client->Import(ctx, name, path("imports/" + name), archive);
    EXPECT_EQ(imported ? "<ok>" : imported.error().message(), want) << name;
  }
  // The fault's text still in state.json shows that no export consumed it.
  EXPECT_NE(bytesOf(sim.home() / "state.json").find("export-ran"), std::string::npos);
  EXPECT_TRUE(cloneFolders().empty());
  // No destination folder or parent is made for a refused name.
  EXPECT_FALSE(fs::exists(path("clones")));
  EXPECT_FALSE(fs::exists(path("imports")));
  EXPECT_EQ(sim.list().size(), 1u);
}

TEST_F(BackupIntegration, FailingImportsLeaveNoEmptyFolders) {
  sim.add({.name = "Debian"});
  // Given with no count, the fault hits every import, so both Import and the import step of Clone
  // fail.
  sim.fault({.command = "--import", .exit = 1, .err = "import refused\n"});
  const Distro debian = listed("Debian");
  std::string archive = path("rootfs.tar");
  std::ofstream(archive, std::ios::binary) << "tar bytes";

  auto imported = client->Import(ctx, "Restored", path("imports/Restored"), archive);
  ASSERT_FALSE(imported);
  // Clone's failing import reports the same prefix as a direct Import.
  EXPECT_TRUE(imported.error().message().starts_with("导入失败: 命令失败 (exit=1)"))
      << imported.error().message();
  auto cloned = client->Clone(ctx, debian, "Copy", path("clones/Copy"));
  ASSERT_FALSE(cloned);
  EXPECT_TRUE(cloned.error().message().starts_with("导入失败: 命令失败 (exit=1)"))
      << cloned.error().message();

  // The failed calls leave neither destination folders nor their new parents nor a clone temp
  // folder.
  EXPECT_FALSE(fs::exists(path("imports")));
  EXPECT_FALSE(fs::exists(path("clones")));
  EXPECT_TRUE(cloneFolders().empty());
  EXPECT_EQ(sim.list().size(), 1u);
}

TEST_F(BackupIntegration, CancelledCloneKeepsTheTemporaryFolderAndNamesIt) {
  sim.add({.name = "Debian"});
  // The delay falls on the export, so the clone is cancelled during its first step, before any
  // import.
  sim.fault({.command = "--export", .delayMs = 600'000, .times = 1});
  Context cancellable = ctx.withCancel();
  const Distro debian = listed("Debian");

  Status result;
  std::jthread worker(
      [&] { result = client->Clone(cancellable, debian, "Copy", path("clones/Copy")); });
  waitUntilFaultTaken();
  cancellable.cancel();
  worker.join();

  ASSERT_FALSE(result);
  auto kept = cloneFolders();
  ASSERT_EQ(kept.size(), 1u);
  // The kept folder still holds the temporary archive, which the message names by its folder.
  EXPECT_TRUE(fs::exists(kept[0] / CloneArchiveName));
  EXPECT_TRUE(result.error().message().starts_with(
      "客户端取消，临时归档保留在 " + kept[0].string() + "，请确认 WSL 作业结束后清理: 已取消"))
      << result.error().message();
  EXPECT_TRUE(result.error().is(ErrorKind::Canceled));
  // No distribution named Copy was registered and no destination folder was made.
  EXPECT_FALSE(sim.find("Copy"));
  EXPECT_FALSE(fs::exists(path("clones")));
}

}  // namespace
}  // namespace quill::wsl
