#include "core/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "support/symlink.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace quill::core {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  size_t entries(const fs::path& dir) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  test::TempDir dir_;
};

TEST_F(FilesTest, AtomicWriteCreatesPrivateFileAndParents) {
  fs::path target = dir_ / "a" / "b" / "settings.json";
  ASSERT_TRUE(writeFileAtomic(target, "one"));
  ASSERT_TRUE(writeFileAtomic(target, "two"));
  EXPECT_EQ(readFile(target).value(), "two");
  EXPECT_EQ(entries(dir_ / "a" / "b"), 1u);
#ifndef _WIN32
  auto modeOf = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(modeOf(dir_ / "a"), 0700u);
#endif
}

TEST_F(FilesTest, FailedPrecheckKeepsTargetAndLeavesNoTemp) {
  fs::path target = dir_ / "x.json";
  ASSERT_TRUE(writeFileAtomic(target, "old"));
  AtomicWriteOptions opts;
  opts.tempPrefix = ".x-";
  opts.beforeRename = [] { return Status(fail("changed", ErrorKind::Conflict)); };
  auto st = writeFileAtomic(target, "new", opts);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Conflict));
  EXPECT_EQ(readFile(target).value(), "old");
  EXPECT_EQ(entries(dir_.path()), 1u);
}

TEST_F(FilesTest, ReadLimitAndExclusiveCreate) {
  fs::path f = dir_ / "big";
  ASSERT_TRUE(writeFileAtomic(f, std::string(11, 'x')));
  EXPECT_TRUE(readFile(f, 11));
  EXPECT_TRUE(readFile(f, 10).error().is(ErrorKind::InvalidArgument));
  auto missing = readFile(dir_ / "none");
  EXPECT_TRUE(missing.error().is(ErrorKind::NotFound));
  EXPECT_EQ(missing.error().sysErrno(), ENOENT);
  EXPECT_TRUE(createExclusive(f).error().is(ErrorKind::AlreadyExists));

  auto created = createExclusive(dir_ / "new");
  ASSERT_TRUE(created);
  ASSERT_TRUE(created->write("abc"));
  ASSERT_TRUE(created->close());
  EXPECT_EQ(readFile(dir_ / "new").value(), "abc");
}

TEST_F(FilesTest, ReadChecksTheOpenedFileAndNamesTheLimit) {
  fs::path f = dir_ / "data";
  ASSERT_TRUE(writeFileAtomic(f, "12345"));
  ReadFileOptions options{.limit = 4, .tooLarge = "over four"};
  EXPECT_EQ(readFile(f, options).error().message(), "over four");
  options.limit = 5;
  options.checkOpened = [](const FileInfo& info) -> Status {
    if (!info.regular) return fail("not a regular file", ErrorKind::InvalidArgument);
    if (info.size != 5) return fail("wrong size", ErrorKind::InvalidArgument);
    return ok();
  };
  EXPECT_EQ(readFile(f, options).value(), "12345");

  auto info = statFile(f);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->regular);
  EXPECT_EQ(info->size, 5u);
  EXPECT_FALSE(statFile(dir_.path()).value().regular);
  EXPECT_TRUE(statFile(dir_ / "none").error().is(ErrorKind::NotFound));
}

#ifndef _WIN32
TEST_F(FilesTest, FifoWithoutWriterIsCheckedNotRead) {
  // The check sees the opened file; a FIFO without a writer neither blocks
  // the open nor gets read.
  fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ReadFileOptions options;
  options.checkOpened = [](const FileInfo& info) -> Status {
    if (!info.regular) return fail("not a regular file", ErrorKind::InvalidArgument);
    return ok();
  };
  EXPECT_EQ(readFile(fifo, options).error().message(), "not a regular file");
}
#endif

TEST_F(FilesTest, RenameReplacesAndPrivateDirRefusesExisting) {
  ASSERT_TRUE(writeFileAtomic(dir_ / "from", "new"));
  ASSERT_TRUE(writeFileAtomic(dir_ / "to", "old"));
  ASSERT_TRUE(renameFile(dir_ / "from", dir_ / "to"));
  EXPECT_EQ(readFile(dir_ / "to").value(), "new");
  EXPECT_FALSE(fs::exists(dir_ / "from"));
  EXPECT_TRUE(renameFile(dir_ / "from", dir_ / "to").error().is(ErrorKind::NotFound));

  ASSERT_TRUE(createPrivateDir(dir_ / "d"));
  EXPECT_TRUE(createPrivateDir(dir_ / "d").error().is(ErrorKind::AlreadyExists));
  EXPECT_TRUE(createPrivateDirs(dir_ / "d"));
  // A file where a folder should be is never taken for one.
  EXPECT_TRUE(createPrivateDirs(dir_ / "to" / "x").error().is(ErrorKind::AlreadyExists));
}

TEST_F(FilesTest, TempDirsAreFreshAndInTheirParent) {
  auto a = makeTempDir("quill-x-", dir_.path());
  auto b = makeTempDir("quill-x-", dir_.path());
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->parent_path(), dir_.path());
  EXPECT_TRUE(utf8FromPath(a->filename()).starts_with("quill-x-"));
  EXPECT_TRUE(fs::is_directory(*a));
  EXPECT_FALSE(makeTempDir("x-", dir_ / "none"));
}

// Names outside ASCII reach the file system as the characters they spell.
TEST_F(FilesTest, Utf8NamesRoundTripThroughRealFiles) {
  const std::string name = "中文 ünï.txt";
  fs::path file = dir_.path() / pathFromUtf8(name);
  ASSERT_TRUE(writeFileAtomic(file, "内容"));
  ASSERT_EQ(entries(dir_.path()), 1u);
  const fs::path listed = fs::directory_iterator(dir_.path())->path();
  EXPECT_EQ(utf8FromPath(listed.filename()), name);
  EXPECT_EQ(readFile(listed).value(), "内容");
  EXPECT_EQ(utf8FromPath(pathFromUtf8(name)), name);
#ifdef _WIN32
  EXPECT_EQ(listed.filename().native(), L"中文 ünï.txt");
#endif
}

TEST(Paths, InvalidUtf8DoesNotThrow) {
  const std::string bad = "a\xff\xc3(b";
  fs::path p = pathFromUtf8(bad);
  std::string back = utf8FromPath(p);
#ifdef _WIN32
  EXPECT_EQ(back, "a\uFFFD\uFFFD(b");
#else
  EXPECT_EQ(back, bad);
#endif
  EXPECT_EQ(utf8FromPath(pathFromUtf8("")), "");
}

// A write meant for a symbolic link lands on the link's target: the link
// stays a link, and the temporary file goes beside the target (a rename
// across folders is not atomic, or not possible).
TEST_F(FilesTest, AtomicWriteThroughASymbolicLinkReplacesItsTarget) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it points at
    std::string written;                                     // the link written through
    std::string target;                                      // the file that gets the bytes
    bool targetExists = true;
  };
  const fs::path real = dir_ / "real";
  const std::string realTarget = utf8FromPath(real / "settings.json");
  const std::vector<Case> cases = {
      {"absolute",
       {{"data/settings.json", realTarget}},
       "data/settings.json",
       "real/settings.json"},
      {"relative",
       {{"data/settings.json", "../real/settings.json"}},
       "data/settings.json",
       "real/settings.json"},
      {"chain",
       {{"data/a.json", "b.json"}, {"data/b.json", realTarget}},
       "data/a.json",
       "real/settings.json"},
#ifndef _WIN32
      // The file comes into being where the link says.
      {"dangling",
       {{"data/new.json", "../real/new.json"}},
       "data/new.json",
       "real/new.json",
       false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "data");
    fs::remove_all(real);
    fs::create_directories(dir_ / "data");
    fs::create_directories(real);
    ASSERT_TRUE(writeFileAtomic(real / "settings.json", "old"));
    for (const auto& [link, to] : c.links) {
      if (std::string why = test::makeSymlink(pathFromUtf8(to), dir_ / link); !why.empty()) {
        GTEST_SKIP() << why;
      }
    }
    ASSERT_TRUE(writeFileAtomic(dir_ / c.written, "new"));
    for (const auto& [link, to] : c.links) EXPECT_TRUE(test::isSymlink(dir_ / link)) << link;
    EXPECT_EQ(readFile(dir_ / c.target).value(), "new");
    EXPECT_EQ(readFile(dir_ / c.written).value(), "new");
    EXPECT_EQ(entries(dir_ / "data"), c.links.size());
    EXPECT_EQ(entries(real), c.targetExists ? 1u : 2u);
  }
}

#ifndef _WIN32
// A replaced file keeps its permission bits unless the writer names a mode;
// a new file is private.
TEST_F(FilesTest, AtomicWriteKeepsTheModeOfTheFileItReplaces) {
  auto modeOf = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  };
  fs::path target = dir_ / ".wslconfig";
  for (mode_t mode : {0600, 0640, 0644, 0755}) {
    SCOPED_TRACE(mode);
    fs::remove(target);
    ASSERT_TRUE(writeFileAtomic(target, "old"));
    EXPECT_EQ(modeOf(target), 0600u);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(writeFileAtomic(target, "new"));
    EXPECT_EQ(modeOf(target), mode);
    ASSERT_TRUE(writeFileAtomic(target, "newer", {.mode = 0600}));
    EXPECT_EQ(modeOf(target), 0600u);
  }
}
#endif

TEST(TempFileName, MatchesOnlyPrefixSixLettersOrDigitsAndSuffix) {
  struct Case {
    std::string name;
    bool matches;
  };
  for (const Case& c : std::vector<Case>{
           {".settings-aZ09xY.tmp", true},
           {".settings-aZ09x.tmp", false},
           {".settings-aZ09xYz.tmp", false},
           {".settings-aZ-9xY.tmp", false},
           {".settings-aZ09xY.tmp.bak", false},
           {"settings-aZ09xY.tmp", false},
           {".settings-aZ09xY", false},
           {".settings.json", false},
       }) {
    EXPECT_EQ(isTempFileName(c.name, ".settings-", ".tmp"), c.matches) << c.name;
  }
  EXPECT_TRUE(isTempFileName(".mirrors-aZ09xY", ".mirrors-", ""));
  EXPECT_FALSE(isTempFileName(".mirrors-bak-aZ09xY", ".mirrors-", ""));
}

// What a crashed write left is removed by the next write of that target,
// once it has been untouched for a minute; a live writer's newer file and
// every other file stay.
TEST_F(FilesTest, AtomicWriteRemovesStaleTemporaryFilesOfItsTarget) {
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  auto put = [&](const std::string& name, bool stale) {
    ASSERT_TRUE(writeFileAtomic(dir_ / name, "left"));
    if (stale) fs::last_write_time(dir_ / name, longAgo);
  };
  put(".settings-Ab12Cd.tmp", true);
  put(".settings-Zz99zz.tmp", false);      // a writer at work right now
  put(".settings-Ab12Cd.tmp.keep", true);  // not our pattern
  put(".settings-Ab12C.tmp", true);        // not our pattern
  put(".other-Ab12Cd.tmp", true);          // another target's
  // A folder by that name is not ours either (Windows' C runtime cannot
  // age a folder; it stays fresh there).
  fs::create_directories(dir_ / ".settings-Qq11qq.tmp");
  std::error_code folderTime;
  fs::last_write_time(dir_ / ".settings-Qq11qq.tmp", longAgo, folderTime);

  ASSERT_TRUE(writeFileAtomic(dir_ / "settings.json", "{}", {.tempPrefix = ".settings-"}));
  EXPECT_TRUE(fs::exists(dir_ / ".settings-Ab12Cd.tmp")) << "removed without being asked to";

  AtomicWriteOptions options{.tempPrefix = ".settings-", .removeStaleTemps = true};
  ASSERT_TRUE(writeFileAtomic(dir_ / "settings.json", "{}", options));
  EXPECT_FALSE(fs::exists(dir_ / ".settings-Ab12Cd.tmp"));
  for (const char* kept : {".settings-Zz99zz.tmp", ".settings-Ab12Cd.tmp.keep",
                           ".settings-Ab12C.tmp", ".other-Ab12Cd.tmp", ".settings-Qq11qq.tmp"}) {
    EXPECT_TRUE(fs::exists(dir_ / kept)) << kept;
  }
  EXPECT_EQ(readFile(dir_ / "settings.json").value(), "{}");
}

#ifdef _WIN32
// Our readers share the file for deletion, so a rewrite replaces a file one
// of them holds open; the reader keeps the old bytes.
TEST_F(FilesTest, AtomicWriteReplacesAFileOurReaderHoldsOpen) {
  fs::path target = dir_ / "settings.json";
  ASSERT_TRUE(writeFileAtomic(target, "old"));
  auto reader = File::openRead(target);
  ASSERT_TRUE(reader);
  ASSERT_TRUE(writeFileAtomic(target, "new"));
  char buf[8];
  EXPECT_EQ(std::string(buf, reader->read(buf, sizeof buf).value()), "old");
  ASSERT_TRUE(reader->close());
  EXPECT_EQ(readFile(target).value(), "new");
  EXPECT_EQ(entries(dir_.path()), 1u);
}

// A foreign reader that does not share the file for deletion makes the
// rewrite fail (after a moment's wait) with the target untouched and no
// temporary file left.
TEST_F(FilesTest, AtomicWriteBlockedByAForeignReaderLeavesTargetAlone) {
  fs::path target = dir_ / "settings.json";
  ASSERT_TRUE(writeFileAtomic(target, "old"));
  HANDLE foreign = ::CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(foreign, INVALID_HANDLE_VALUE);
  auto st = writeFileAtomic(target, "new");
  ::CloseHandle(foreign);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("rename ")) << st.error().message();
  EXPECT_EQ(readFile(target).value(), "old");
  EXPECT_EQ(entries(dir_.path()), 1u);
}
#endif

}  // namespace
}  // namespace quill::core
