#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace quill::core {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
};

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(FilesTest, AtomicWriteCreatesPrivateFileAndParents) {
  fs::path target = dir_ / "a" / "b" / "settings.json";
  ASSERT_TRUE(writeFileAtomic(target, "one"));
  ASSERT_TRUE(writeFileAtomic(target, "two"));
  EXPECT_EQ(readFile(target).value(), "two");
  EXPECT_EQ(modeOf(target), 0600u);
  EXPECT_EQ(modeOf(dir_ / "a"), 0700u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "a" / "b"), fs::directory_iterator()), 1);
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
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, ReadLimitAndExclusiveCreate) {
  fs::path f = dir_ / "big";
  ASSERT_TRUE(writeFileAtomic(f, std::string(11, 'x')));
  EXPECT_TRUE(readFile(f, 11));
  EXPECT_TRUE(readFile(f, 10).error().is(ErrorKind::InvalidArgument));
  EXPECT_TRUE(readFile(dir_ / "none").error().is(ErrorKind::NotFound));
  EXPECT_TRUE(createExclusive(f).error().is(ErrorKind::AlreadyExists));
}

TEST_F(FilesTest, ReadChecksTheOpenedFileAndNamesTheLimit) {
  fs::path f = dir_ / "data";
  ASSERT_TRUE(writeFileAtomic(f, "12345"));
  ReadFileOptions options{.limit = 4, .tooLarge = "over four"};
  EXPECT_EQ(readFile(f, options).error().message(), "over four");
  options.limit = 5;
  EXPECT_EQ(readFile(f, options).value(), "12345");

  // The check sees the opened file; a FIFO without a writer neither blocks
  // the open nor gets read.
  fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  options.checkOpened = [](const struct stat& st) -> Status {
    if (!S_ISREG(st.st_mode)) return fail("not a regular file", ErrorKind::InvalidArgument);
    return ok();
  };
  EXPECT_EQ(readFile(fifo, options).error().message(), "not a regular file");
  EXPECT_EQ(readFile(f, options).value(), "12345");
}

}  // namespace
}  // namespace quill::core
