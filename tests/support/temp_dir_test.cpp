// TempDir: a fresh folder per use, named after the test, gone afterwards even
// when the test locked folders and files inside it.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/paths.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

// `first` keeps a's path past the inner scope, where both destructors have run, to check that the
// folder is gone.
TEST(TempDir, IsAFreshPrivateFolderNamedAfterTheTest) {
  fs::path first;
  {
    TempDir a;
    TempDir b;
    first = a.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_TRUE(fs::is_empty(a.path()));
    // owner_all alone means no group or other bits, so the folder is private.
    EXPECT_EQ(fs::status(a.path()).permissions(), fs::perms::owner_all);
    // "TempDir.IsAFreshPrivateFolderNamedAfterTheTest" has 46 characters. Cut at 40 it ends in
    // "AfterT", followed by the added '-'.
    EXPECT_TRUE(
        a.path().filename().string().starts_with("quill-TempDir.IsAFreshPrivateFolderNamedAfterT-"))
        << a.path() << ": the test's name, cut at 40 characters";
    EXPECT_EQ(a / "x", a.path() / "x");
  }
  EXPECT_FALSE(fs::exists(first));
}

class TempDirNames : public ::testing::TestWithParam<int> {};

TEST_P(TempDirNames, ParameterisedNamesStayOneFolder) {
  TempDir dir;
  EXPECT_TRUE(fs::equivalent(dir.path().parent_path(), core::tempDir()))
      << dir.path() << ": a '/' in the name makes no sub-folder";
  // GoogleTest names this suite "Each/TempDirNames"; its '/' comes out as '_'.
  EXPECT_TRUE(dir.path().filename().string().starts_with("quill-Each_TempDirNames.")) << dir.path();
}
INSTANTIATE_TEST_SUITE_P(Each, TempDirNames, ::testing::Values(1));

TEST(TempDir, RemovesLockedFoldersAndReadOnlyFilesButNotWhatLinksPointAt) {
  // Made before `dir`, so it outlives `dir` and shows whether removing dir's link reached the
  // link's target.
  TempDir outside;
  std::ofstream(outside / "kept") << "kept";
  fs::path root;
  {
    TempDir dir;
    root = dir.path();
    fs::create_directories(dir / "locked" / "inner");
    std::ofstream(dir / "locked" / "inner" / "file") << "x";
    std::ofstream(dir / "locked" / "file") << "x";
    fs::create_directory_symlink(outside.path(), dir / "locked" / "link");
    // Innermost first, because once inner has no permissions its file can no longer be reached.
    // locked then loses write, so the first removal fails and the opened-up retry is what runs.
    fs::permissions(dir / "locked" / "inner" / "file", fs::perms::owner_read);
    fs::permissions(dir / "locked" / "inner", fs::perms::none);
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(root));
  EXPECT_TRUE(fs::exists(outside / "kept")) << "the link was removed, not followed";
}

}  // namespace
}  // namespace quill::test
