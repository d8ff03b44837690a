/*
 * Tests how DataFolder::prepare chooses and creates the data folder from Flags and Places, with a
 * temporary root and a config root, all inside a per-test TempDir. An explicit DataDir wins even
 * with Demo. Demo alone gets a fresh folder under the temporary root, which cleanUp deletes.
 * Otherwise a fixed subfolder of the config root is used and kept. Created folders are checked for
 * mode 0700, and each failure must come back as an error.
 */
#include "entry/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "support/temp_dir.h"

namespace quill::entry {
namespace {

namespace fs = std::filesystem;

// Only the permission bits are kept. If stat fails, st stays zeroed and the result is 0, so a
// missing path fails the 0700 checks instead of crashing.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Counts only the direct entries of dir, not recursively; directory_iterator throws if dir does
// not exist.
size_t entriesIn(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only tmp is made here; config stays absent so tests can see whether prepare creates it.
    fs::create_directory(root_ / "tmp");
    places_ = Places{root_ / "tmp", root_ / "config"};
  }
  quill::test::TempDir root_;
  // Replaced in SetUp; its second member can also hold an error, as FailuresAreReported shows.
  Places places_{{}, fs::path()};
};

TEST_F(DataFolderTest, DataDirIsUsedUnchangedEvenWithDemo) {
  fs::path given = root_ / "given" / "nested";
  auto folder = DataFolder::prepare(Flags{.Demo = true, .DataDir = given.string()}, places_);
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_EQ(folder->path(), given);
  EXPECT_FALSE(folder->temporary());
  EXPECT_EQ(modeOf(given), 0700u);
  // The missing intermediate folder is created with 0700 too, not only the leaf.
  EXPECT_EQ(modeOf(root_ / "given"), 0700u);
  // A DataDir together with Demo leaves the temporary root untouched.
  EXPECT_EQ(entriesIn(root_ / "tmp"), 0u);
  ASSERT_TRUE(core::writeFileAtomic(given / "settings.json", "{}"));
  // cleanUp on a non-temporary folder must keep what was written there.
  folder->cleanUp();
  EXPECT_TRUE(fs::exists(given / "settings.json"));
}

TEST_F(DataFolderTest, DemoGetsAFreshTemporaryFolderRemovedAtCleanUp) {
  auto first = DataFolder::prepare(Flags{.Demo = true}, places_);
  auto second = DataFolder::prepare(Flags{.Demo = true}, places_);
  ASSERT_TRUE(first && second);
  // Each demo prepare makes its own folder, so two starts never share data.
  EXPECT_NE(first->path(), second->path());
  EXPECT_EQ(first->path().parent_path(), root_ / "tmp");
  EXPECT_TRUE(first->path().filename().string().starts_with("quill-wsl-demo-"));
  EXPECT_TRUE(first->temporary());
  EXPECT_EQ(modeOf(first->path()), 0700u);
  EXPECT_EQ(entriesIn(first->path()), 0u);

  // A nested file checks that cleanUp removes a non-empty tree, not just an empty folder.
  ASSERT_TRUE(core::writeFileAtomic(first->path() / "sub" / "actions.json", "[]"));
  first->cleanUp();
  EXPECT_FALSE(fs::exists(first->path()));
  // Removing one demo folder leaves the other demo folder in place.
  EXPECT_TRUE(fs::exists(second->path()));
}

TEST_F(DataFolderTest, OtherwiseTheUserConfigFolder) {
  auto folder = DataFolder::prepare(Flags{}, places_);
  ASSERT_TRUE(folder) << folder.error().message();
  EXPECT_EQ(folder->path(), root_ / "config" / "Quill WSL");
  EXPECT_EQ(modeOf(folder->path()), 0700u);
  folder->cleanUp();
  EXPECT_TRUE(fs::exists(folder->path()));
  // A second start finds it in place.
  EXPECT_TRUE(DataFolder::prepare(Flags{}, places_));
}

TEST_F(DataFolderTest, FailuresAreReported) {
  ASSERT_TRUE(core::writeFileAtomic(root_ / "file", "x"));
  // The config location is itself an error value, so prepare must fail when it needs it.
  Places unknownConfig{root_ / "tmp", fail("no config folder", ErrorKind::NotFound)};
  Places missingTemp{root_ / "no-such-tmp", root_ / "config"};
  struct Case {
    const char* name;
    Flags flags;
    // Held by reference; the Places objects are locals that outlive the loop.
    const Places& places;
  };
  const Case cases[] = {
      {"config folder unknown", Flags{}, unknownConfig},
      {"data folder under a file", Flags{.DataDir = (root_ / "file" / "d").string()}, places_},
      {"temporary folder cannot be made", Flags{.Demo = true}, missingTemp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DataFolder::prepare(c.flags, c.places));
  }
  // No failing case, not even the ones that reach the config step, leaves a config folder behind.
  EXPECT_FALSE(fs::exists(root_ / "config"));
}

}  // namespace
}  // namespace quill::entry
