/*
 * Tests loading and saving the WSL config file. LoadFile reads the file into a Document and
 * records whether it existed; SaveFileChecked or saveFile writes an edited Document back and
 * returns the path of a backup of the old bytes. Each save test follows the same order: load, copy
 * Doc, Set a key, then save, passing the loaded bytes and Existed so the save can detect that
 * another writer touched the file in between. The fixture works in a fresh temporary directory and
 * compares its entry names as a set, which proves that no backup or temporary file outlives a
 * failure.
 */
#include "config/wslconfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "config/fields.h"
#include "core/files.h"
#include "core/paths.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quill::config {
namespace {

namespace fs = std::filesystem;

// Both conflict tests expect exactly this message, whether the conflict is found before writing or
// just before the rename.
const std::string kConflict = "配置已被外部修改，请重新读取后合并";

class WSLConfigTest : public ::testing::Test {
 protected:
  // Entry names come out as UTF-8 in a set, so whole-directory comparisons ignore the order of
  // iteration.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      out.insert(core::utf8FromPath(e.path().filename()));
    return out;
  }
  std::set<std::string> backups() const {
    std::set<std::string> out;
    for (const std::string& n : names()) {
      // Backups carry the .wslconfig.bak- prefix followed by a stamp; matching on the prefix keeps
      // the file itself and the temporary files out.
      if (n.starts_with(".wslconfig.bak-")) out.insert(n);
    }
    return out;
  }
  // Seeds the file with the same atomic writer the code under test uses. An ASSERT inside a void
  // helper returns only from the helper, not from the calling test.
  void write(std::string_view data) { ASSERT_TRUE(core::writeFileAtomic(path(), data)); }
  std::string read() const { return core::readFile(path()).value(); }
  fs::path path() const { return dir_ / ".wslconfig"; }

  static Document docOf(std::string_view text) { return Document::Parse(text).value(); }

  test::TempDir dir_;
};

#ifndef _WIN32
// Keeps only the permission bits. The stat result is not checked, so a missing path yields 0 from
// the zeroed struct.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}
#endif

// Home and .wslconfig are joined with exactly one separator whether or not home already ends in
// one. An empty home yields the bare relative name.
TEST(WSLConfigPathTest, JoinsHome) {
#ifdef _WIN32
  EXPECT_EQ(WSLConfigPath("C:\\Users\\ann"), "C:\\Users\\ann\\.wslconfig");
  EXPECT_EQ(WSLConfigPath("C:\\Users\\ann\\"), "C:\\Users\\ann\\.wslconfig");
  EXPECT_EQ(WSLConfigPath("C:\\Users\\张三"), "C:\\Users\\张三\\.wslconfig");
#else
  EXPECT_EQ(WSLConfigPath("/home/ann"), "/home/ann/.wslconfig");
  EXPECT_EQ(WSLConfigPath("/home/ann/"), "/home/ann/.wslconfig");
  EXPECT_EQ(WSLConfigPath("/home/张三"), "/home/张三/.wslconfig");
#endif
  EXPECT_EQ(WSLConfigPath(""), ".wslconfig");
}

// A missing file is not an error. Existed is false and the document is empty, so a later save
// creates the file instead of replacing it.
TEST_F(WSLConfigTest, LoadMissingFileIsEmptyAndNotExisting) {
  auto loaded = LoadFile(path());
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_FALSE(loaded->Existed);
  EXPECT_EQ(loaded->Doc.Bytes(), "");
}

TEST_F(WSLConfigTest, LoadSizeLimitAndErrors) {
  // Exactly MaxConfigBytes is accepted; one byte more is refused with a message prefixed by the
  // UTF-8 path.
  std::string exact(MaxConfigBytes, 'x');
  write(exact);
  auto loaded = LoadFile(path());
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->Existed);
  EXPECT_EQ(loaded->Doc.Bytes(), exact);

  write(exact + "x");
  auto big = LoadFile(path());
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message(), core::utf8FromPath(path()) + ": 配置超过 1 MiB，拒绝载入");

  // The explicit length 8 keeps the trailing NUL in the string; built from the plain literal, the
  // string would stop at it.
  write(std::string("[wsl2]\n\0", 8));
  auto nul = LoadFile(path());
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message(), core::utf8FromPath(path()) + ": 配置包含 NUL 字节");

  fs::remove(path());
  // A directory at the path fails with a read error. Only the prefix is checked because the rest
  // of the message is system text.
  fs::create_directory(path());
  auto dir = LoadFile(path());
  ASSERT_FALSE(dir);
  EXPECT_TRUE(dir.error().message().starts_with("读取 " + core::utf8FromPath(path()) + ": "))
      << dir.error().message();
}

TEST_F(WSLConfigTest, SaveCreatesMissingFileWithoutBackup) {
  // Neither parent folder exists yet. The save must create them, and on POSIX the first one must
  // be private (0700).
  fs::path nested = dir_ / "用户" / "b" / ".wslconfig";
  auto loaded = LoadFile(nested).value();
  Document doc = loaded.Doc;
  ASSERT_TRUE(doc.Set("wsl2", "memory", "8GB"));
  auto backup = SaveFileChecked(nested, doc, loaded.Doc.Bytes(), loaded.Existed);
  ASSERT_TRUE(backup) << backup.error().message();
  // No file existed, so there was nothing to back up and the returned backup path is empty.
  EXPECT_EQ(*backup, "");
  EXPECT_EQ(core::readFile(nested).value(), "[wsl2]\nmemory = 8GB\n");
#ifndef _WIN32
  EXPECT_EQ(modeOf(nested), 0600u);
  EXPECT_EQ(modeOf(dir_ / "用户"), 0700u);
#endif
  // Exactly one entry shows that no temporary file is left beside the new file after the rename.
  EXPECT_EQ(std::distance(fs::directory_iterator(nested.parent_path()), fs::directory_iterator()),
            1);
}

TEST_F(WSLConfigTest, EachSaveOverAnExistingFileAddsOneBackup) {
  // The file uses CRLF line ends, has no spaces around = and ends in a comment. The expectation at
  // the end of each round shows that Set keeps the CRLF and the comment while rewriting the pair
  // as key = value.
  write("[wsl2]\r\nmemory=4GB # old\r\n");
  std::set<std::string> seen;
  std::string previous = read();
  // Three saves in a row. Each must add exactly one backup, and that backup must hold the bytes as
  // they were just before that save.
  for (const char* value : {"8GB", "16GB", "32GB"}) {
    auto loaded = LoadFile(path()).value();
    ASSERT_TRUE(loaded.Existed);
    Document doc = loaded.Doc;
    ASSERT_TRUE(doc.Set("wsl2", "memory", value));
    auto backup = SaveFileChecked(path(), doc, loaded.Doc.Bytes(), loaded.Existed);
    ASSERT_TRUE(backup) << backup.error().message();
    fs::path b = core::pathFromUtf8(*backup);
    EXPECT_EQ(b.parent_path(), dir_.path());
    std::string stamp =
        core::utf8FromPath(b.filename()).substr(std::string(".wslconfig.bak-").size());
    EXPECT_TRUE(core::utf8FromPath(b.filename()).starts_with(".wslconfig.bak-"));
    // The stamp is everything after the prefix; it must be nonempty and made only of digits.
    EXPECT_TRUE(!stamp.empty() && std::all_of(stamp.begin(), stamp.end(), ::isdigit)) << stamp;
    EXPECT_EQ(core::readFile(b).value(), previous);
#ifndef _WIN32
    EXPECT_EQ(modeOf(b), 0600u);
#endif
    seen.insert(core::utf8FromPath(b.filename()));
    // Comparing against the accumulated set proves that earlier backups survive and that no two
    // saves reused a name.
    EXPECT_EQ(backups(), seen);
    previous = read();
    EXPECT_EQ(previous, "[wsl2]\r\nmemory = " + std::string(value) + " # old\r\n");
  }
  EXPECT_EQ(names().size(), 4u);  // the file and three backups, no temporary files
}

#ifndef _WIN32
// The user's own permissions on .wslconfig survive a save; the backup is
// private whatever they are.
TEST_F(WSLConfigTest, SaveKeepsThePermissionsOfTheFile) {
  // Even a group- or world-readable file keeps its mode after the save, while every backup is
  // 0600.
  for (mode_t mode : {0600, 0644, 0640}) {
    SCOPED_TRACE(mode);
    write("[wsl2]\nmemory=4GB\n");
    ASSERT_EQ(::chmod(path().c_str(), mode), 0);
    auto loaded = LoadFile(path()).value();
    Document doc = loaded.Doc;
    ASSERT_TRUE(doc.Set("wsl2", "memory", "8GB"));
    auto backup = SaveFileChecked(path(), doc, loaded.Doc.Bytes(), loaded.Existed);
    ASSERT_TRUE(backup) << backup.error().message();
    EXPECT_EQ(read(), "[wsl2]\nmemory = 8GB\n");
    EXPECT_EQ(modeOf(path()), mode);
    EXPECT_EQ(modeOf(core::pathFromUtf8(*backup)), 0600u);
  }
}
#endif

TEST_F(WSLConfigTest, ConflictFoundBeforeWritingLeavesEverythingAsIs) {
  struct Case {
    std::string name;
    std::optional<std::string> atLoad;  // nothing: no file when loaded
    std::optional<std::string> atSave;  // nothing: no file when saving
  };
  // The last case matters because a missing file also loads as empty bytes. A file created empty
  // has the same bytes, so only the existence flag reveals the change.
  const std::vector<Case> cases = {
      {"created since load", std::nullopt, "[wsl2]\nswap=0\n"},
      {"changed since load", "[wsl2]\nmemory=4GB\n", "[wsl2]\nmemory=2GB\n"},
      {"deleted since load", "[wsl2]\nmemory=4GB\n", std::nullopt},
      {"created empty since load", std::nullopt, ""},
  };
  // Each case starts from an empty directory so that one case's files or backups cannot affect the
  // next.
  for (const Case& c : cases) {
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    if (c.atLoad) write(*c.atLoad);
    auto loaded = LoadFile(path()).value();
    if (c.atSave)
      write(*c.atSave);
    else
      fs::remove(path());
    // Snapshot taken after the outside change; the failed save must leave exactly these names.
    auto before = names();

    Document doc = loaded.Doc;
    ASSERT_TRUE(doc.Set("wsl2", "memory", "8GB"));
    auto backup = SaveFileChecked(path(), doc, loaded.Doc.Bytes(), loaded.Existed);
    ASSERT_FALSE(backup) << c.name;
    EXPECT_EQ(backup.error().message(), kConflict) << c.name;
    // Callers can recognise the conflict by its kind, not only by its message.
    EXPECT_TRUE(backup.error().is(ErrorKind::Conflict));
    EXPECT_EQ(names(), before) << c.name;
    if (c.atSave) {
      EXPECT_EQ(read(), *c.atSave) << c.name;
    }
  }
}

// The second check: another writer acts after the new content is on disk in
// the temporary file and before the rename.
TEST_F(WSLConfigTest, ConflictRightBeforeRenameRemovesBackupAndTemporary) {
  struct Case {
    std::string name;
    std::optional<std::string> atLoad;
    std::optional<std::string> lateWrite;  // nothing: the other writer deletes
  };
  const std::vector<Case> cases = {
      {"changed", "[wsl2]\nmemory=4GB\n", "[wsl2]\nmemory=1GB\n"},
      {"deleted", "[wsl2]\nmemory=4GB\n", std::nullopt},
      {"created", std::nullopt, "[boot]\nsystemd=true\n"},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    if (c.atLoad) write(*c.atLoad);
    auto loaded = LoadFile(path()).value();
    Document doc = loaded.Doc;
    ASSERT_TRUE(doc.Set("wsl2", "memory", "8GB"));
    const std::string original = loaded.Doc.Bytes();

    bool sawTemporary = false;
    // The callback runs as the pre-rename check. It first records whether the temporary file
    // already holds the full new bytes, then acts as the other writer, and finally runs the real
    // check, which must now fail.
    auto backup = saveFile(path(), doc, [&]() -> Status {
      for (const std::string& n : names()) {
        if (n.starts_with(".wslconfig-") && n.ends_with(".tmp")) {
          sawTemporary = core::readFile(dir_ / n).value() == doc.Bytes();
        }
      }
      if (c.lateWrite)
        write(*c.lateWrite);
      else
        fs::remove(path());
      // checkUnchanged compares the disk against the bytes and existence seen at load; its failure
      // must stop the rename.
      return checkUnchanged(path(), original, loaded.Existed);
    });
    ASSERT_FALSE(backup) << c.name;
    EXPECT_EQ(backup.error().message(), kConflict) << c.name;
    EXPECT_TRUE(sawTemporary) << c.name << ": the new content was not flushed before the check";
    std::set<std::string> want;
    // After the failure only the other writer's file may remain, because this save's backup and
    // temporary file are both removed. In the deleted case the directory ends up empty.
    if (c.lateWrite) want.insert(".wslconfig");
    EXPECT_EQ(names(), want) << c.name;  // no backup, no temporary file
    if (c.lateWrite) {
      EXPECT_EQ(read(), *c.lateWrite) << c.name;
    }
  }
}

// An unmodified document is still written and backed up. The counter shows that saveFile invokes
// the check exactly once.
TEST_F(WSLConfigTest, UnchangedFileStillSavesWhenChecksPass) {
  write("[wsl2]\nmemory=4GB\n");
  auto loaded = LoadFile(path()).value();
  int checks = 0;
  auto backup = saveFile(path(), loaded.Doc, [&] {
    ++checks;
    return checkUnchanged(path(), loaded.Doc.Bytes(), true);
  });
  ASSERT_TRUE(backup);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(backups().size(), 1u);
}

TEST_F(WSLConfigTest, OversizedDocumentIsNotWritten) {
  write("[wsl2]\n");
  auto loaded = LoadFile(path()).value();
  Document doc = loaded.Doc;
  // The value alone is MaxConfigBytes long, so the serialized document is over the limit. Set
  // accepts it; the size is only refused at save.
  ASSERT_TRUE(doc.Set("wsl2", "kernelCommandLine", std::string(MaxConfigBytes, 'x')));
  auto backup = SaveFileChecked(path(), doc, loaded.Doc.Bytes(), true);
  ASSERT_FALSE(backup);
  EXPECT_EQ(backup.error().message(), "配置超过 1 MiB");
  // The refusal comes before any backup or temporary file is made, and the file keeps its old
  // bytes.
  EXPECT_EQ(names(), std::set<std::string>{".wslconfig"});
  EXPECT_EQ(read(), "[wsl2]\n");
}

}  // namespace
}  // namespace quill::config
