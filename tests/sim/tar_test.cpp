// The Windows stand-in's own plain tar archives: round trips, what it
// refuses, and (on Linux) that GNU tar reads ours and we read GNU tar's.
#include "wslsim/tar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/files.h"
#include "support/temp_dir.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

class SimTarTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, and trees, copies and archives all live under it.
  TempDir dir;

  // A tree with nesting, a space, bytes that are not text, a long name and
  // an empty folder.
  fs::path makeTree() {
    fs::path tree = dir / "tree";
    fs::create_directories(tree / "srv" / "data" / "nested" / "empty");
    write(tree / "srv" / "data" / "a file", "one\n");
    write(tree / "srv" / "data" / "nested" / "b", std::string("two\0\xff\r\n", 7));
    // The file's relative path is 60 + 1 + 60 + 1 + 94 = 216 characters, beyond ustar's 100-byte
    // name field. Its 1500 bytes span three 512-byte blocks.
    fs::path deep = tree / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(deep);
    write(deep / (std::string(90, 'f') + ".txt"), std::string(1500, 'x'));
    return tree;
  }

  static void write(const fs::path& file, std::string_view data) {
    ASSERT_TRUE(core::writeFileAtomic(file, data));
  }
  static std::string read(const fs::path& file) { return core::readFile(file).value_or("?"); }

  static void expectSameTree(const fs::path& a, const fs::path& b) {
    std::vector<std::string> left, right;
    for (const auto& e : fs::recursive_directory_iterator(a)) {
      left.push_back(e.path().lexically_relative(a).generic_string());
    }
    for (const auto& e : fs::recursive_directory_iterator(b)) {
      right.push_back(e.path().lexically_relative(b).generic_string());
    }
    // Both listings are sorted, so iteration order does not matter. The empty folder is checked
    // only by this listing, since contents are compared for regular files alone.
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    ASSERT_EQ(left, right);
    for (const auto& rel : left) {
      if (fs::is_regular_file(a / rel)) {
        EXPECT_EQ(read(a / rel), read(b / rel)) << rel;
      }
    }
  }
};

TEST_F(SimTarTest, RoundTripsATree) {
  fs::path tree = makeTree();
  auto archive = wslsim::tarOf(tree);
  ASSERT_TRUE(archive) << archive.error().message();
  // Tar archives are made of 512-byte blocks, headers and padded contents alike.
  EXPECT_EQ(archive->size() % 512, 0u);
  // The ustar magic, with its NUL, sits at offset 257 of the first header.
  EXPECT_EQ(archive->substr(257, 6), std::string("ustar\0", 6));
  fs::path copy = dir / "copy";
  fs::create_directories(copy);
  ASSERT_TRUE(wslsim::untar(*archive, copy));
  expectSameTree(tree, copy);
}

TEST_F(SimTarTest, RefusesWhatItCannotOrMustNotUnpack) {
  auto archive = wslsim::tarOf(makeTree());
  ASSERT_TRUE(archive);
  // The first entry's name, rewritten with its checksum kept valid.
  auto renamed = [&](std::string name) {
    std::string a = *archive;
    std::string header = a.substr(0, 512);
    // The name field is the first 100 bytes. It is cleared so no part of the old name remains.
    std::fill(header.begin(), header.begin() + 100, '\0');
    std::copy(name.begin(), name.end(), header.begin());
    // The checksum is the byte sum of the header with its own 8-byte field at offset 148 taken as
    // spaces.
    std::fill(header.begin() + 148, header.begin() + 156, ' ');
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    char field[8];
    // Six octal digits and a NUL fill bytes 148 to 154, and byte 155 keeps its space.
    std::snprintf(field, sizeof field, "%06o", sum);
    std::copy(field, field + 7, header.begin() + 148);
    return header + a.substr(512);
  };
  struct Case {
    const char* what;
    std::string archive;
    ErrorKind kind;
  };
  // Compressed input is Unsupported; every other case is InvalidArgument. The 100 x bytes break
  // the first header's checksum, 1124 bytes end inside the third block, and renamed entries point
  // outside the target.
  const Case cases[] = {
      {"gzip", std::string("\x1f\x8b\x08\0", 4) + std::string(600, '\0'), ErrorKind::Unsupported},
      {"xz",
       std::string("\xfd"
                   "7zXZ\0",
                   6) +
           std::string(600, '\0'),
       ErrorKind::Unsupported},
      {"damaged header", std::string(100, 'x') + archive->substr(100), ErrorKind::InvalidArgument},
      {"cut short", archive->substr(0, 1024 + 100), ErrorKind::InvalidArgument},
      {"parent folder", renamed("../escape/"), ErrorKind::InvalidArgument},
      {"absolute name", renamed("/etc/"), ErrorKind::InvalidArgument},
      {"drive", renamed("C:/Windows/"), ErrorKind::InvalidArgument},
  };
  // The target is reused across cases. After each refusal the check shows no escape folder
  // appeared beside it.
  for (const auto& c : cases) {
    fs::path target = dir / "target";
    fs::create_directories(target);
    Status st = wslsim::untar(c.archive, target);
    ASSERT_FALSE(st) << c.what;
    EXPECT_TRUE(st.error().is(c.kind)) << c.what << ": " << st.error().message();
    EXPECT_FALSE(fs::exists(dir / "escape")) << c.what;
  }
}

#ifndef _WIN32
TEST_F(SimTarTest, GnuTarAndOursReadEachOther) {
  fs::path tree = makeTree();
  auto ours = wslsim::tarOf(tree);
  ASSERT_TRUE(ours);
  write(dir / "ours.tar", *ours);
  fs::create_directories(dir / "by-gnu");
  // GNU tar extracts our archive. The single quotes keep the temporary paths whole for the shell.
  ASSERT_EQ(std::system(("tar -C '" + (dir / "by-gnu").string() + "' -xf '" +
                         (dir / "ours.tar").string() + "'")
                            .c_str()),
            0);
  expectSameTree(tree, dir / "by-gnu");

  // --format=ustar keeps GNU tar to the plain format. Archiving . makes every name relative,
  // starting with ./.
  ASSERT_EQ(std::system(("tar --format=ustar -C '" + tree.string() + "' -cf '" +
                         (dir / "gnu.tar").string() + "' .")
                            .c_str()),
            0);
  fs::create_directories(dir / "by-us");
  ASSERT_TRUE(wslsim::untar(read(dir / "gnu.tar"), dir / "by-us"));
  expectSameTree(tree, dir / "by-us");
}
#endif

}  // namespace
}  // namespace quill::test
