// The actions.json format and the guarded file read.
#include "actions/library_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_dir.h"
#include "support/text_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quill::actions {
namespace {

using test::readText;
using test::TempDir;
using test::writeText;

const std::filesystem::path kGolden =
    std::filesystem::path(QUILL_SOURCE_DIR) / "tests/data/actions/library.json";

TEST(LibraryFile, GoldenFileDecodesAndEncodesToTheSameBytes) {
  const std::string golden = readText(kGolden);
  ASSERT_FALSE(golden.empty());
  auto list = decodeActions(golden);
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 3u);

  const Action& disk = (*list)[0];
  EXPECT_EQ(disk.Name, "磁盘 <用量>");
  EXPECT_EQ(disk.Command, "df -h / && echo \"$DISTRO_NAME\"\tdone");
  EXPECT_EQ(disk.Distros, (std::vector<std::string>{"Ubuntu-24.04", "Debian"}));
  EXPECT_TRUE(disk.Confirm);
  EXPECT_EQ((*list)[1].Pattern, "^(Ubuntu|Debian)");
  EXPECT_TRUE((*list)[1].RequiresSudo);
  EXPECT_EQ((*list)[2].Distros, std::vector<std::string>{"Alpine"});

  EXPECT_EQ(encodeActions(*list), golden);
}

TEST(LibraryFile, EmptyLibraryIsAnEmptyArray) {
  EXPECT_EQ(encodeActions({}), "[]\n");
  auto list = decodeActions("[]\n");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

TEST(LibraryFile, ReadsLeniently) {
  // Keys in any ASCII case, unknown keys, nulls, missing booleans, and a null
  // element, which reads as an empty action (that validation refuses later).
  auto list = decodeActions(R"([
    {"ID": "a", "NAME": "A", "Command": "ls", "sCoPe": "specific", "Distros": ["x", null],
     "runinterminal": true, "extra": {"nested": [1, 2]}, "pattern": null, "confirm": null},
    {"id": "b", "id": "c", "name": "first", "Name": "second", "distros": null},
    null
  ])");
  ASSERT_TRUE(list) << list.error().message();
  ASSERT_EQ(list->size(), 3u);
  const Action& a = (*list)[0];
  EXPECT_EQ(a.ID, "a");
  EXPECT_EQ(a.Name, "A");
  EXPECT_EQ(a.Scope, "specific");
  EXPECT_EQ(a.Distros, (std::vector<std::string>{"x", ""}));
  EXPECT_TRUE(a.RunInTerminal);
  EXPECT_FALSE(a.Confirm);
  EXPECT_FALSE(a.RequiresSudo);
  EXPECT_EQ(a.Pattern, "");
  // Of two spellings of one key, the later wins.
  EXPECT_EQ((*list)[1].ID, "c");
  EXPECT_EQ((*list)[1].Name, "second");
  EXPECT_EQ((*list)[2], Action{});

  auto null = decodeActions("null");
  ASSERT_TRUE(null) << null.error().message();
  EXPECT_TRUE(null->empty());
}

TEST(LibraryFile, RefusesWhatIsNotAListOfActions) {
  const char* bad[] = {
      "{\"id\": \"a\"}",           // an object, not an array
      "[\"ls\"]",                  // an element that is not an object
      "[{\"id\": 5}]",             // a number for a text
      "[{\"confirm\": \"yes\"}]",  // a text for a boolean
      "[{\"distros\": \"Ubuntu\"}]",
      "[{\"distros\": [1]}]",
      "[{\"id\": \"a\"}",  // cut short
      "[] []",             // trailing content
      "  \n",
  };
  for (const char* text : bad) {
    auto list = decodeActions(text);
    ASSERT_FALSE(list) << text;
    EXPECT_FALSE(list.error().message().empty()) << text;
  }
  EXPECT_EQ(decodeActions("[{\"id\": 5}]").error().message(),
            "json: cannot unmarshal number into Action.id of type string");
}

TEST(LibraryFile, DeepNestingIsAnErrorNotACrash) {
  const std::string deep(MaxFileBytes, '[');
  EXPECT_FALSE(decodeActions(deep));
  EXPECT_FALSE(decodeActions(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(ReadLimited, AcceptsOnlyRegularFilesUpToOneMebibyte) {
  TempDir dir;
  writeText(dir / "exact", std::string(MaxFileBytes, 'x'));
  writeText(dir / "over", std::string(MaxFileBytes + 1, 'x'));
  writeText(dir / "empty", "");

  auto exact = readLimited(dir / "exact");
  ASSERT_TRUE(exact) << exact.error().message();
  EXPECT_EQ(exact->size(), MaxFileBytes);

  EXPECT_EQ(readLimited(dir / "over").error().message(), "文件超过 1 MiB");
  EXPECT_EQ(readLimited(dir / "empty").error().message(), "文件为空");
  EXPECT_EQ(readLimited(dir.path()).error().message(), "必须是普通文件");
#ifndef _WIN32
  // Refused from its status; opening a FIFO without a writer would block.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(readLimited(dir / "fifo").error().message(), "必须是普通文件");
#endif

  auto missing = readLimited(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().sysErrno(), ENOENT);
  EXPECT_TRUE(missing.error().is(ErrorKind::NotFound));
}

}  // namespace
}  // namespace quill::actions
