/*
 * Unit tests of the backup functions against a scripted runner that answers each wsl.exe command
 * line: name checks, import target checks, Import, choice of export format, Export and Clone. Each
 * BackupTest lists one installed Ubuntu in SetUp and works inside its own temporary folder. Cases
 * check the exact refusal text, the order in which checks run, which commands reached the runner
 * and what files are left afterwards. The refusal helper folds a status into its message or
 * "<ok>", so one string comparison covers both outcomes.
 */
#include "wsl/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "core/paths.h"
#include "scripted_client.h"
#include "support/temp_dir.h"

namespace quill::wsl {
namespace {

using testing::failed;
using testing::noteDeadline;
using testing::Reply;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Same name and id as the distribution SetUp lists, so anything that consults the listing finds it
// installed.
const Distro kUbuntu{.Name = "Ubuntu", .ID = "{1111}", .Path = "C:\\WSL\\Ubuntu"};

struct BackupTest : testing::ScriptedClientTest {
  test::TempDir tmp;

  // Every test starts with a scripted --list holding one distribution, Ubuntu.
  void SetUp() override { list({{.name = "Ubuntu", .id = "{1111}"}}); }

  std::string path(std::string_view rel) const { return (tmp / rel).string(); }
  // Writes in binary mode so bytes are kept as given, and returns the absolute path for use as an
  // argument.
  std::string writeFile(std::string_view rel, std::string_view data) const {
    std::ofstream(tmp / rel, std::ios::binary) << data;
    return path(rel);
  }

  // Names in the test folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp.path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // "<ok>" stands for success, so each case compares a single string.
  std::string refusal(const Status& st) const {
    return st ? std::string("<ok>") : st.error().message();
  }
};

// --- import checks ---

TEST(ValidateNewName, OnlyWhatWslExeAccepts) {
  // Accepted: ASCII letters, digits, dash, underscore and dot, including a trailing dash. Refused:
  // empty, a leading dash, spaces, non-ASCII letters, separators, colon, tab, wildcards and an
  // embedded NUL, whose case gives length 3 so the NUL is kept.
  const std::pair<std::string_view, bool> cases[] = {
      {"Ubuntu", true}, {"Ubuntu-24.04", true}, {"my_distro.2", true}, {"a-", true},
      {"", false},      {"-x", false},          {"a b", false},        {" Ubuntu", false},
      {"中文", false},  {"Ünï", false},         {"a/b", false},        {"a\\b", false},
      {"a:b", false},   {"a\tb", false},        {"a*b", false},        {{"a\0b", 3}, false},
  };
  for (auto [name, good] : cases) {
    auto st = ValidateNewName(name);
    // Every refusal carries the same invalid-name message, whatever the reason.
    EXPECT_EQ(st.has_value(), good) << name;
    if (!st) {
      EXPECT_EQ(st.error().message(), "发行版名称无效") << name;
    }
  }
}

TEST(ValidateNewName, AnInstalledNameIsTakenInAnyLetterCase) {
  std::vector<Distro> installed(2);
  installed[0].Name = "Ubuntu-24.04";
  installed[1].Name = "Debian";
  // An empty want means the name is free; kind is checked only for refusals.
  struct Case {
    std::string_view name;
    const char* want;  // "" when free
    ErrorKind kind = ErrorKind::Other;
  };
  const Case cases[] = {
      {"Ubuntu-24.04", "发行版名称已存在", ErrorKind::AlreadyExists},
      {"ubuntu-24.04", "发行版名称已存在", ErrorKind::AlreadyExists},
      {"DEBIAN", "发行版名称已存在", ErrorKind::AlreadyExists},
      {"dEbIaN", "发行版名称已存在", ErrorKind::AlreadyExists},
      {"Ubuntu-24.04-2", ""},
      {"Debian2", ""},
      {"Ubuntu", ""},
      // The form of the name is judged first: a bad name is not "taken".
      {"debian ", "发行版名称无效", ErrorKind::InvalidArgument},
      {"", "发行版名称无效", ErrorKind::InvalidArgument},
  };
  for (const Case& c : cases) {
    Status st = ValidateNewName(c.name, installed);
    if (std::string_view(c.want).empty()) {
      EXPECT_TRUE(st) << "'" << c.name << "': " << st.error().message();
      continue;
    }
    ASSERT_FALSE(st) << "'" << c.name << "'";
    EXPECT_EQ(st.error().message(), c.want) << "'" << c.name << "'";
    EXPECT_TRUE(st.error().is(c.kind)) << "'" << c.name << "'";
  }
  // With an empty list every well-formed name is free.
  EXPECT_TRUE(ValidateNewName("Debian", {})) << "nothing installed: every good name is free";
}

TEST_F(BackupTest, ValidateImportTargetRefusalsInOrder) {
  fs::create_directory(tmp / "taken");
  struct Case {
    const char* what;
    std::string name, dir, want;
  };
  // Each case passes the checks before the one it fails, which pins the order: name form, absolute
  // path, free folder, then the name lookup.
  std::vector<Case> cases = {
      {"name before path", "-bad", "relative", "发行版名称无效"},
      {"a name wsl.exe refuses", "Work Copy", path("new"), "发行版名称无效"},
      {"path before listing", "Ubuntu", "relative/dir", "请使用绝对安装路径"},
      {"existing folder before listing", "Ubuntu", path("taken"),
       "安装目录已占用，必须指定尚不存在的目录"},
  };
#ifndef _WIN32  // links need a privilege on Windows that tests do not have
  // A link pointing nowhere is not "existing" to fs::exists, yet the target must still count as
  // taken.
  fs::create_symlink(tmp / "nowhere", tmp / "dangling");
  cases.push_back({"dangling link counts as taken", "New", path("dangling"),
                   "安装目录已占用，必须指定尚不存在的目录"});
#endif
  cases.push_back({"name taken, any letter case", "UBUNTU", path("new"), "发行版名称已存在"});
  cases.push_back({"free", "Ubuntu2", path("new"), "<ok>"});
  // Only the last two cases get as far as the installed names, so only they run --list --quiet;
  // the count below shows earlier refusals never list.
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(client.ValidateImportTarget(ctx, c.name, c.dir)), c.want) << c.what;
  }
  // Only the last two reached the listing.
  EXPECT_EQ(runner->count({"--list", "--quiet"}), 2);
}

TEST_F(BackupTest, ValidateImportTargetReturnsTheListingError) {
  // A failing listing is not read as "no names taken": the check returns the listing's error,
  // classified and with its output attached.
  runner->on({"--list", "--quiet"}, failed(1, "", "0x80070005"));
  EXPECT_EQ(refusal(client.ValidateImportTarget(ctx, "New", path("new"))),
            "权限不足 (exit=1): exit status 1\n0x80070005");
}

TEST_F(BackupTest, ValidateImportRefusalsInOrder) {
  std::string archive = writeFile("rootfs.tar", "tar bytes");
  std::string empty = writeFile("empty.tar", "");
  std::string disk = writeFile("disk.VHDX", "not a tar");
  fs::create_directory(tmp / "taken");
  fs::create_directory(tmp / "folder.tar");
  struct Case {
    const char* what;
    std::string name, dir, archive, want;
  };
  // Order pinned here: name, absolute folder and archive, virtual disk by extension in any letter
  // case before the file is looked up, non-empty regular file, free folder, then the taken name.
  // The empty-archive case uses a taken folder and still fails on the archive, so the archive is
  // checked first.
  std::vector<Case> cases = {
      {"name first", "a\nb", "relative", "relative.vhd", "发行版名称无效"},
      {"a name wsl.exe refuses", "工作", path("new"), archive, "发行版名称无效"},
      {"relative folder", "New", "relative", archive, "请使用绝对路径"},
      {"relative archive", "New", path("new"), "rootfs.tar", "请使用绝对路径"},
      {"virtual disk, any case, before looking it up", "New", path("new"), path("missing.Vhd"),
       "归档不能是 .vhd/.vhdx 虚拟磁盘；请使用 tar 归档导入"},
      {"existing disk", "New", path("new"), disk,
       "归档不能是 .vhd/.vhdx 虚拟磁盘；请使用 tar 归档导入"},
      {"empty archive", "New", path("taken"), empty, "归档必须是非空普通文件"},
      {"folder as archive", "New", path("new"), path("folder.tar"), "归档必须是非空普通文件"},
      {"existing folder", "New", path("taken"), archive,
       "安装目录已占用，必须指定尚不存在的目录（含已有 VHD 时拒绝）"},
      {"name taken exactly", "Ubuntu", path("new"), archive, "发行版名称已存在"},
      {"name taken in another letter case", "uBUNTU", path("new"), archive, "发行版名称已存在"},
      {"free", "Ubuntu2", path("new"), archive, "<ok>"},
  };
#ifndef _WIN32  // links need a privilege on Windows that tests do not have
  // The archive check follows links, so a link to a good archive passes.
  fs::create_symlink(archive, tmp / "link.tar");
  cases.push_back({"archive through a link", "New", path("new"), path("link.tar"), "<ok>"});
#endif
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(client.validateImport(ctx, c.name, c.dir, c.archive)), c.want) << c.what;
  }
  // A missing archive gives a NotFound error rather than one of the fixed messages.
  auto missing = client.validateImport(ctx, "New", path("new"), path("missing.tar"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrorKind::NotFound)) << missing.error().message();
  // Validation alone never runs an import.
  EXPECT_TRUE(commands().empty());
}

// --- Import ---

TEST_F(BackupTest, ImportCreatesTheFolderAndItsParentsThenRunsWithoutLimit) {
  std::string archive = writeFile("rootfs.tar", "tar bytes");
  std::string dir = path("new/parent/Debian");
  // Every import asks wsl.exe for version 2 explicitly.
  const Args args = {"--import", "Debian", dir, archive, "--version", "2"};
  bool hadDeadline = true;
  bool folderReady = false;
  // The handler looks at the world as wsl.exe would meet it: the context it runs under and the
  // state of the install folder.
  runner->on(args, [&](const Context& c, const platform::Request&) {
    hadDeadline = c.deadline().has_value();
#ifdef _WIN32  // private by living in the user's profile; no permission bits
    folderReady = fs::is_directory(dir);
#else
    // When wsl.exe starts, the install folder already exists with mode 0700.
    struct stat st {};
    folderReady =
        ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700;
#endif
    return Reply{}.toRun();
  });
  ASSERT_TRUE(client.Import(ctx, "Debian", dir, archive));
  EXPECT_EQ(runner->count(args), 1);
  // Import runs with no deadline, so a large archive may take as long as it needs.
  EXPECT_FALSE(hadDeadline);
  EXPECT_TRUE(folderReady);
#ifndef _WIN32
  // A parent made by Import is also owner-only: the permission mask equals owner_all, that is
  // 0700.
  EXPECT_EQ(fs::status(tmp / "new").permissions() & fs::perms::all, fs::perms::owner_all);
#endif
}

TEST_F(BackupTest, ImportWithTrailingSeparatorCreatesTheFolderOnce) {
  std::string archive = writeFile("rootfs.tar", "tar bytes");
  // The trailing separator reaches wsl.exe as given, and folder creation copes with the empty last
  // part.
  std::string dir = path("new/Debian/");
  runner->on({"--import", "Debian", dir, archive, "--version", "2"}, Reply{});
  EXPECT_EQ(refusal(client.Import(ctx, "Debian", dir, archive)), "<ok>");
  EXPECT_TRUE(fs::is_directory(tmp / "new" / "Debian"));
}

TEST_F(BackupTest, FailedImportRemovesOnlyTheEmptyFoldersItMade) {
  std::string archive = writeFile("rootfs.tar", "tar bytes");
  fs::create_directory(tmp / "existing");
  // A failed run is reported by the runner as its classification, exit code, status and stderr.
  const std::string failure = "命令失败 (exit=1): exit status 1\nbad archive";
  struct Case {
    const char* what;
    std::string dir;
    bool wslLeavesAFile;
    std::string want;
    std::vector<std::string> left;  // what the test folder holds afterwards
  };
  // The cases share the test folder, so each expects what earlier ones left; "existing" stays
  // empty throughout.
  const Case cases[] = {
      {"new parents and folder all go",
       path("new/parent/Debian"),
       false,
       "导入失败: " + failure,
       {"existing", "rootfs.tar"}},
      {"a parent that was there stays",
       path("existing/Debian"),
       false,
       "导入失败: " + failure,
       {"existing", "rootfs.tar"}},
      {"a folder WSL wrote into stays, and its parents",
       path("new/Debian"),
       true,
       "导入失败；未删除安装目录，请检查注册状态: " + failure,
       {"existing", "new", "rootfs.tar"}},
  };
  for (const auto& c : cases) {
    runner->on({"--import", "Debian", c.dir, archive, "--version", "2"},
               [&](const Context&, const platform::Request&) {
                 // Leaving a disk file marks a folder WSL has written into, which the import must
                 // not remove.
                 if (c.wslLeavesAFile) std::ofstream(fs::path(c.dir) / "ext4.vhdx") << "half";
                 return failed(1, "", "bad archive").toRun();
               });
    EXPECT_EQ(refusal(client.Import(ctx, "Debian", c.dir, archive)), c.want) << c.what;
    // Removal climbs only through folders Import made and stops at any that hold something or were
    // there before.
    EXPECT_EQ(entries(), c.left) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(tmp / "existing"));
  EXPECT_TRUE(fs::exists(tmp / "new" / "Debian" / "ext4.vhdx"));
}

TEST_F(BackupTest, CancelledImportKeepsItsFolders) {
  std::string archive = writeFile("rootfs.tar", "tar bytes");
  std::string dir = path("new/Debian");
  Context cancellable = ctx.withCancel();
  runner->on({"--import", "Debian", dir, archive, "--version", "2"},
             [](const Context& c, const platform::Request& r) {
               // The handler cancels its own context, then waits until the runner reports the
               // cancellation, as a real run stopped midway would.
               c.cancel();
               return testing::blockUntilDone(c, r);
             });
  auto st = client.Import(cancellable, "Debian", dir, archive);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
  // A cancelled wsl.exe may still be writing, so the folders stay and the message asks for a check
  // of the registration.
  EXPECT_TRUE(st.error().message().starts_with("导入失败；未删除安装目录，请检查注册状态: 已取消"))
      << st.error().message();
  EXPECT_TRUE(fs::is_directory(dir));
}

// --- export format ---

TEST_F(BackupTest, ExportFormatFromTheExtension) {
  // The scripted help output lists --format, so the capability is present.
  help("--format");
  // Extensions match in any letter case; .tgz and .txz are short forms, and .tar, an unknown
  // extension or none exports plain tar with no extra arguments.
  const std::pair<const char*, Args> cases[] = {
      {"C:\\b\\u.TAR.GZ", {"--format", "tar.gz"}},
      {"/b/u.tgz", {"--format", "tar.gz"}},
      {"/b/u.tar.xz", {"--format", "tar.xz"}},
      {"/b/u.TXZ", {"--format", "tar.xz"}},
      {"/b/u.tar", {}},
      {"/b/u.backup", {}},
      {"/b/u", {}},
  };
  for (const auto& [p, want] : cases) {
    auto got = client.exportFormat(ctx, p);
    ASSERT_TRUE(got) << p << ": " << got.error().message();
    EXPECT_EQ(*got, want) << p;
  }
  // A compression extension without tar, or a chain not ending in a known pair, cannot be mapped
  // to a format and is refused.
  for (const char* p : {"/b/u.gz", "/b/u.XZ", "/b/u.tar.bz2.gz"}) {
    auto got = client.exportFormat(ctx, p);
    ASSERT_FALSE(got) << p;
    EXPECT_EQ(got.error().message(), "无法从扩展名推断导出格式；请使用 .tar、.tar.gz 或 .tar.xz");
  }
}

TEST_F(BackupTest, FormatArgsNeedsTheCapability) {
  // Help that lists no --format means compressed export is unsupported, and the message says the
  // content would not match the extension.
  help("--set-version");
  auto got = client.formatArgs(ctx, "tar.xz");
  ASSERT_FALSE(got);
  EXPECT_EQ(
      got.error().message(),
      "当前 WSL 不支持 --export --format；请改用 .tar 扩展名，否则 .tar.xz 里的内容与扩展名不符");

  // A fresh client has not probed yet; when the help run fails, the format request fails with the
  // probe's error instead of guessing.
  runner->on(testing::kHelpArgs, failed(1, "no help"));
  Client fresh(runner, nullptr);
  auto unprobed = fresh.formatArgs(ctx, "tar.gz");
  ASSERT_FALSE(unprobed);
  EXPECT_TRUE(unprobed.error().message().starts_with("无法识别 WSL 帮助输出 (exit=1)"));
}

// --- Export ---

TEST_F(BackupTest, ExportRefusalsInOrderCreateNothing) {
  help("--set-version");  // no --format
  std::string existing = writeFile("old.tar", "precious");
  struct Case {
    const char* what;
    Distro d;
    std::string path, want;
  };
  // Checked in order: name, absolute path, format from the extension, then the capability; the
  // existing target is refused after them.
  const Case cases[] = {
      {"name first", {.Name = "a\\b"}, "relative.gz", "发行版名称无效"},
      {"relative path", kUbuntu, "backup.tar", "请使用绝对路径"},
      {"unknown compression", kUbuntu, path("u.gz"),
       "无法从扩展名推断导出格式；请使用 .tar、.tar.gz 或 .tar.xz"},
      {"compression unsupported", kUbuntu, path("u.tar.gz"),
       "当前 WSL 不支持 --export --format；请改用 .tar 扩展名，否则 .tar.gz 里的内容与扩展名不符"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(client.Export(ctx, c.d, c.path)), c.want) << c.what;
  }
  auto onto = client.Export(ctx, kUbuntu, existing);
  ASSERT_FALSE(onto);
  EXPECT_TRUE(onto.error().is(ErrorKind::AlreadyExists));
  EXPECT_EQ(onto.error().message(),
            "无法导出到 " + existing + ": 文件已存在，导出不会覆盖已有文件");
  // The existing file keeps its content, and no command ran or file was made for any refusal.
  EXPECT_EQ(core::readFile(existing).value(), "precious");

  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(entries(), (std::vector<std::string>{"old.tar"}));
}

// The file the last export request asked wsl.exe to write.
fs::path exportedInto(const testing::FakeRunner& runner) {
  // Later requests overwrite earlier ones, so the last export wins; an empty path means none was
  // made.
  fs::path into;
  for (const auto& r : runner.requests()) {
    if (r.Args.size() >= 3 && r.Args[0] == "--export") into = r.Args[2];
  }
  return into;
}

// Plain tar needs no --format, so no help probe runs.
TEST_F(BackupTest, ExportOfPlainTarDoesNotProbe) {
  std::string target = path("u.tar");
  bool hadDeadline = true;
  // noteDeadline records whether the context handed to the runner carries a deadline.
  runner->otherwise(noteDeadline(hadDeadline));
  ASSERT_TRUE(client.Export(ctx, kUbuntu, target));
  EXPECT_EQ(runner->count(testing::kHelpArgs), 0);
  EXPECT_EQ(commands(),
            (std::vector<Args>{{"--export", "Ubuntu", exportedInto(*runner).string()}}));
  EXPECT_FALSE(hadDeadline);
}

// An export first claims the target with an empty file, has wsl.exe write a partial file beside
// it, and moves that file over the claim only once the run succeeds.
TEST_F(BackupTest, ExportWritesBesideItsClaimAndReplacesItWhenComplete) {
  help("--format");
  std::string target = path("u.TAR.GZ");
  bool claimed = false;
  unsigned mode = 0;
  runner->otherwise([&](const Context&, const platform::Request& r) {
    struct stat st {};
    // While wsl.exe runs, the target exists with size 0: the claim.
    claimed = ::stat(target.c_str(), &st) == 0 && st.st_size == 0;
    // The partial file is made empty before wsl.exe writes, with its mode recorded here.
    if (::stat(r.Args[2].c_str(), &st) == 0 && st.st_size == 0) mode = st.st_mode & 0777;
    std::ofstream(r.Args[2], std::ios::binary) << "archive";
    return Reply{}.toRun();
  });
  ASSERT_TRUE(client.Export(ctx, kUbuntu, target));
  fs::path partial = exportedInto(*runner);
  EXPECT_EQ(commands(),
            (std::vector<Args>{{"--export", "Ubuntu", partial.string(), "--format", "tar.gz"}}));
  // The partial file lives in the target's own folder.
  EXPECT_EQ(partial.parent_path(), tmp.path());
  EXPECT_TRUE(partial.filename().string().starts_with(PartialExportPrefix));
  // Its name is the prefix followed by something ending in a dash and the target's file name.
  EXPECT_TRUE(partial.filename().string().ends_with("-u.TAR.GZ"));
  EXPECT_TRUE(claimed);
#ifndef _WIN32  // Windows has no permission bits to set
  EXPECT_EQ(mode, 0600u);
#else
  (void)mode;
#endif
  EXPECT_EQ(core::readFile(target).value(), "archive");
  EXPECT_EQ(entries(), (std::vector<std::string>{"u.TAR.GZ"}));
}

TEST_F(BackupTest, FailedExportRemovesItsFilesAndCancelledNamesThePartialOne) {
  std::string target = path("u.tar");
  runner->otherwise([](const Context&, const platform::Request& r) {
    std::ofstream(r.Args[2], std::ios::binary) << "partial";
    return failed(1, "", "disk full").toRun();
  });
  EXPECT_EQ(refusal(client.Export(ctx, kUbuntu, target)),
            "命令失败 (exit=1): exit status 1\ndisk full");
  // A failed export removes both the partial file and the claim.
  EXPECT_TRUE(entries().empty());

  // Cancelled: wsl.exe may still be writing the partial file, so it stays
  // and the error names it; the empty claim goes, so the path is free again.
  Context cancellable = ctx.withCancel();
  runner->otherwise([](const Context& c, const platform::Request& r) {
    std::ofstream(r.Args[2], std::ios::binary) << "partial";
    c.cancel();
    return testing::blockUntilDone(c, r);
  });
  auto st = client.Export(cancellable, kUbuntu, target);
  ASSERT_FALSE(st);
  fs::path partial = exportedInto(*runner);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
  EXPECT_TRUE(st.error().message().starts_with("导出已取消，未完成的文件保留在 " +
                                               partial.string() +
                                               "，请确认 WSL 作业结束后删除: 已取消 (exit=-1)"))
      << st.error().message();
  EXPECT_EQ(entries(), (std::vector<std::string>{partial.filename().string()}));
  EXPECT_EQ(core::readFile(partial).value(), "partial");
}

TEST_F(BackupTest, ExportReplacesAChosenFileOnlyWithAFinishedArchive) {
  // With Replace the chosen file stays untouched until a finished archive is ready.
  std::string target = writeFile("u.tar", "old backup");
  std::string seenDuringExport;
  bool fails = true;
  runner->otherwise([&](const Context&, const platform::Request& r) {
    seenDuringExport = core::readFile(target).value_or("<gone>");
    std::ofstream(r.Args[2], std::ios::binary) << "new archive";
    return fails ? failed(1, "", "disk full").toRun() : Reply{}.toRun();
  });
  EXPECT_EQ(refusal(client.Export(ctx, kUbuntu, target, ExistingFile::Replace)),
            "命令失败 (exit=1): exit status 1\ndisk full");
  // The old backup was still in place while wsl.exe ran.
  EXPECT_EQ(seenDuringExport, "old backup");
  EXPECT_EQ(entries(), (std::vector<std::string>{"u.tar"}));
  EXPECT_EQ(core::readFile(target).value(), "old backup");

  fails = false;
  ASSERT_EQ(refusal(client.Export(ctx, kUbuntu, target, ExistingFile::Replace)), "<ok>");
  EXPECT_EQ(seenDuringExport, "old backup");
  EXPECT_EQ(entries(), (std::vector<std::string>{"u.tar"}));
  EXPECT_EQ(core::readFile(target).value(), "new archive");
}

// --- Clone ---

struct CloneTest : BackupTest {
  // The clone's temporary archive, as the export request named it.
  fs::path archiveOfExport() const {
    // The first export request is the clone's; its third argument is the temporary archive.
    for (const auto& r : runner->requests()) {
      if (r.Args.size() >= 3 && r.Args[0] == "--export") return r.Args[2];
    }
    return {};
  }
};

TEST_F(CloneTest, ExportsToATemporaryArchiveThenImportsIt) {
  std::string dir = path("clones/Copy");
  runner->otherwise([&](const Context&, const platform::Request& r) {
    if (r.Args[0] == "--export") std::ofstream(r.Args[2], std::ios::binary) << "tar bytes";
    return Reply{}.toRun();
  });
  ASSERT_TRUE(client.Clone(ctx, kUbuntu, "Copy", dir));
  fs::path archive = archiveOfExport();
  EXPECT_EQ(archive.filename(), "rootfs.tar");
  EXPECT_TRUE(archive.parent_path().filename().string().starts_with("quill-wsl-clone-"));
  // The temporary folder is made directly in the system temp directory.
  EXPECT_EQ(archive.parent_path().parent_path(), core::tempDir());
  EXPECT_EQ(commands(),
            (std::vector<Args>{{"--export", "Ubuntu", archive.string()},
                               {"--import", "Copy", dir, archive.string(), "--version", "2"}}));
  // After a successful import the temporary folder and its archive are gone.
  EXPECT_FALSE(fs::exists(archive.parent_path()));
}

TEST_F(CloneTest, FailuresRemoveTheTemporaryFolder) {
  // The export fails.
  runner->otherwise([](const Context&, const platform::Request&) {
    return failed(1, "", "export broke").toRun();
  });
  EXPECT_EQ(refusal(client.Clone(ctx, kUbuntu, "Copy", path("Copy"))),
            "命令失败 (exit=1): exit status 1\nexport broke");
  EXPECT_FALSE(fs::exists(archiveOfExport().parent_path()));

  // The import fails after a good export: the new folder goes too.
  runner = std::make_shared<testing::FakeRunner>();
  // A fresh runner has no script, so the listing is set up again before the second clone.
  client.Runner = runner;
  list({{.name = "Ubuntu", .id = "{1111}"}});
  runner->otherwise([](const Context&, const platform::Request& r) {
    if (r.Args[0] == "--export") {
      std::ofstream(r.Args[2], std::ios::binary) << "tar bytes";
      return Reply{}.toRun();
    }
    return failed(1, "", "import broke").toRun();
  });
  EXPECT_EQ(refusal(client.Clone(ctx, kUbuntu, "Copy", path("clones/Copy"))),
            "导入失败: 命令失败 (exit=1): exit status 1\nimport broke");
  EXPECT_FALSE(fs::exists(archiveOfExport().parent_path()));
  EXPECT_TRUE(entries().empty());
}

TEST_F(CloneTest, TheNewNameAndFolderAreCheckedBeforeAnyExport) {
  fs::create_directory(tmp / "taken");
  const std::pair<std::string, std::string> cases[] = {
      {"UBUNTU", "发行版名称已存在"},
      {"Ubuntu Copy", "发行版名称无效"},
  };
  for (const auto& [name, want] : cases) {
    EXPECT_EQ(refusal(client.Clone(ctx, kUbuntu, name, path("clones/Copy"))), want) << name;
  }
  EXPECT_EQ(refusal(client.Clone(ctx, kUbuntu, "Copy", path("taken"))),
            "安装目录已占用，必须指定尚不存在的目录");
  // Neither refusal ran a command or made a folder.
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(entries(), (std::vector<std::string>{"taken"}));
}

TEST_F(CloneTest, CancelledExportKeepsTheFolderAndNamesIt) {
  Context cancellable = ctx.withCancel();
  runner->otherwise([](const Context& c, const platform::Request& r) {
    std::ofstream(r.Args[2], std::ios::binary) << "partial";
    c.cancel();
    return testing::blockUntilDone(c, r);
  });
  auto st = client.Clone(cancellable, kUbuntu, "Copy", path("Copy"));
  ASSERT_FALSE(st);
  fs::path folder = archiveOfExport().parent_path();
  EXPECT_TRUE(st.error().message().starts_with("客户端取消，临时归档保留在 " + folder.string() +
                                               "，请确认 WSL 作业结束后清理: 已取消 (exit=-1)"))
      << st.error().message();
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
  EXPECT_EQ(core::readFile(archiveOfExport()).value(), "partial");
  // After a cancelled export the import is never attempted.
  EXPECT_EQ(runner->count(
                {"--import", "Copy", path("Copy"), archiveOfExport().string(), "--version", "2"}),
            0);
  // The kept folder lies in the real temp directory, so the test removes it itself.
  fs::remove_all(folder);
}

TEST_F(CloneTest, CancelledImportKeepsTheFolderAndNamesIt) {
  Context cancellable = ctx.withCancel();
  runner->otherwise([](const Context& c, const platform::Request& r) {
    if (r.Args[0] == "--export") {
      std::ofstream(r.Args[2], std::ios::binary) << "tar bytes";
      return Reply{}.toRun();
    }
    c.cancel();
    return testing::blockUntilDone(c, r);
  });
  auto st = client.Clone(cancellable, kUbuntu, "Copy", path("Copy"));
  ASSERT_FALSE(st);
  fs::path folder = archiveOfExport().parent_path();
  // The clone message wraps the import's own cancellation message after its own prefix.
  EXPECT_TRUE(st.error().message().starts_with(
      "客户端取消，临时归档保留在 " + folder.string() +
      "，请确认 WSL 作业结束后清理: 导入失败；未删除安装目录，请检查注册状态: 已取消"))
      << st.error().message();
  EXPECT_TRUE(fs::exists(archiveOfExport()));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace quill::wsl
