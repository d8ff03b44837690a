// The library service: load, save, export and import through whole-file
// replacement, and the list that changes only after the file did.
#include "actions/service.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <thread>

#include "actions/library_file.h"
#include "core/paths.h"
#include "support/temp_dir.h"
#include "support/text_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quill::actions {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::TempDir;
using test::writeText;

// Valid unless the test passes a blank command; the name is derived from the id, so two actions
// with the same id are equal.
Action action(std::string id, std::string command = "uname -a") {
  return Action{.ID = id, .Name = "Action " + id, .Command = std::move(command), .Scope = "all"};
}

// Collects files with the .tmp extension; the tests expect none to be left after a save or export
// finishes, whether it succeeded or failed.
std::vector<fs::path> leftovers(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".tmp") out.push_back(e.path());
  }
  return out;
}

#ifndef _WIN32
// Masks with 07777 so only permission bits are compared, not the file-type bits.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}
#endif

// The file sits under a "data" folder that does not exist yet, so the Save in SetUp must create
// it. Every test starts with both the file and the list holding `saved`.
class ServiceTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path file = dir / "data" / "actions.json";
  // Declared after `file` so that `file` is built first and can be passed to the constructor.
  Service service{file};
  const std::vector<Action> saved = {action("one"), action("two")};

  void SetUp() override { ASSERT_TRUE(service.Save(saved)); }
};

// A missing file is not an error and gives an empty library.
TEST(ServiceLoad, MissingFileGivesAnEmptyLibrary) {
  TempDir dir;
  Service service(dir / "actions.json");
  ASSERT_TRUE(service.Load());
  EXPECT_TRUE(service.List().empty());
}

TEST_F(ServiceTest, SaveWritesThePrivateFileAndSwapsTheList) {
  EXPECT_EQ(readText(file), encodeActions(saved));
#ifndef _WIN32
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_EQ(modeOf(file.parent_path()), 0700);
#endif
  EXPECT_TRUE(leftovers(file.parent_path()).empty());
  EXPECT_EQ(service.List(), saved);

  // A second Service reading the same file shows that what Save wrote decodes back to the same
  // list.
  Service reader(file);
  ASSERT_TRUE(reader.Load());
  EXPECT_EQ(reader.List(), saved);

  // Deleting the last action leaves an empty array, not a missing file.
  ASSERT_TRUE(service.Save({}));
  EXPECT_EQ(readText(file), "[]\n");
  EXPECT_TRUE(service.List().empty());
}

// List returns a value, so changing the copy leaves the service's list unchanged.
TEST_F(ServiceTest, ListIsACopy) {
  auto copy = service.List();
  copy[0].Name = "changed";
  copy.pop_back();
  EXPECT_EQ(service.List(), saved);
}

TEST_F(ServiceTest, FailedSaveChangesNeitherFileNorList) {
  const std::string before = readText(file);
  // Duplicate ids are refused before anything is written.
  auto st = service.Save({action("x"), action("x")});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "重复的动作 id: x");

  // A rename that fails: the target became a folder.
  Service blocked(dir / "blocked");
  // A non-empty folder at the target path keeps the rename from replacing it; the temporary file
  // must still be removed.
  fs::create_directories(dir / "blocked" / "inside");
  ASSERT_FALSE(blocked.Save({action("x")}));
  EXPECT_TRUE(blocked.List().empty());
  EXPECT_TRUE(leftovers(dir.path()).empty());

  EXPECT_EQ(readText(file), before);
  EXPECT_EQ(service.List(), saved);
}

TEST_F(ServiceTest, FailedLoadKeepsThePreviousLibrary) {
  struct Case {
    const char* label;
    std::string content;
    std::string want;
  };
  // `want` is a prefix, because decoder detail follows it. The cases run in turn against one
  // service, so each one also shows that the earlier failed loads did not clear the list.
  const Case cases[] = {
      {"empty file", "", "文件为空"},
      {"corrupt JSON", "[{", "动作配置损坏: "},
      {"not an array", "{}", "动作配置损坏: json: cannot unmarshal object into []Action"},
      {"duplicate ids", encodeActions({action("d"), action("d")}), "重复的动作 id: d"},
      {"invalid action", encodeActions({action("v", " ")}), "Action v: 命令不能为空"},
      {"too large", std::string(MaxFileBytes + 1, ' '), "文件超过 1 MiB"},
  };
  for (const auto& c : cases) {
    writeText(file, c.content);
    auto st = service.Load();
    ASSERT_FALSE(st) << c.label;
    EXPECT_TRUE(st.error().message().starts_with(c.want))
        << c.label << ": " << st.error().message();
    EXPECT_EQ(service.List(), saved) << c.label;
  }

  // A file holding null is an empty library.
  writeText(file, "null\n");
  // A file holding null loads as an empty library.
  ASSERT_TRUE(service.Load());
  EXPECT_TRUE(service.List().empty());
}

TEST_F(ServiceTest, SaveAfterAFailedLoadMovesTheRefusedFileAside) {
  auto asides = [&] {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
      const std::string name = core::utf8FromPath(e.path().filename());
      if (name.starts_with("actions.json.corrupt-")) out.push_back(e.path());
    }
    return out;
  };
  // Saving over a file that loaded leaves nothing beside it.
  ASSERT_TRUE(service.Load());
  ASSERT_TRUE(service.Save({action("kept")}));
  EXPECT_TRUE(asides().empty());

  // A hand-edited library the program refused is the user's only copy.
  const std::string refused = R"([{"id": "broken", "name": "x", "command": ""}])";
  writeText(file, refused);
  // After a refused load, the next Save keeps the old file beside the new one as
  // actions.json.corrupt-*, byte for byte.
  ASSERT_FALSE(service.Load());
  ASSERT_TRUE(service.Save({action("new")}));
  ASSERT_EQ(asides().size(), 1u);
  EXPECT_EQ(readText(asides()[0]), refused);
  EXPECT_EQ(readText(file), encodeActions({action("new")}));

  // Only that one save moves anything.
  ASSERT_TRUE(service.Save({action("newer")}));
  EXPECT_EQ(asides().size(), 1u);
}

TEST_F(ServiceTest, ExportWritesTheLibraryToAnAbsolutePath) {
  // Neither "exports" nor "deep" exists yet; export creates them, and the parent gets mode 0700.
  fs::path target = dir / "exports" / "deep" / "mine.json";
  ASSERT_TRUE(service.ExportTo(target));
  EXPECT_EQ(readText(target), readText(file));
#ifndef _WIN32
  EXPECT_EQ(modeOf(target.parent_path()), 0700);
#endif

  // An existing file is replaced; no temporary file stays behind.
  writeText(target, "old");
  ASSERT_TRUE(service.ExportTo(target));
  EXPECT_EQ(readText(target), readText(file));
  EXPECT_TRUE(leftovers(target.parent_path()).empty());

  // Relative and empty paths are refused.
  EXPECT_EQ(service.ExportTo("exports/mine.json").error().message(), "导出路径必须是绝对路径");
  EXPECT_EQ(service.ExportTo("").error().message(), "导出路径必须是绝对路径");
}

TEST_F(ServiceTest, ImportReplacesTheWholeLibrary) {
  // Import replaces the list rather than merging: "two" disappears, and "one" comes back with the
  // new command.
  const std::vector<Action> incoming = {action("three"), action("one", "id")};
  fs::path source = dir / "incoming.json";
  writeText(source, encodeActions(incoming));

  ASSERT_TRUE(service.Import(source));
  EXPECT_EQ(service.List(), incoming);
  EXPECT_EQ(readText(file), encodeActions(incoming));
}

TEST_F(ServiceTest, ImportRefusesARelativePathBeforeReading) {
  // The relative path leads to a valid library, so only the refusal to read
  // it can explain the failure.
  // From inside its folder, since the temporary folder may be on another
  // drive than the current one (Windows), where no relative path leads.
  fs::path source = dir / "incoming.json";
  writeText(source, encodeActions({action("three")}));
  // The old working directory is restored before any ASSERT, so a failed assertion cannot leave
  // the process inside the folder that TempDir removes.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  const fs::path relative = "incoming.json";
  // Shows that the relative path does lead to the file, so only the absolute-path rule can explain
  // the refusal.
  const bool found = fs::exists(relative);
  auto st = service.Import(relative);
  fs::current_path(previous);

  ASSERT_TRUE(found);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "导入路径必须是绝对路径");
  EXPECT_EQ(service.List(), saved);
}

TEST_F(ServiceTest, FailedImportKeepsTheLibrary) {
  struct Case {
    const char* label;
    std::string content;
    std::string want;
  };
  // Import's parse errors use a different prefix from Load's; after each failure both the list and
  // the file stay as saved.
  const Case cases[] = {
      {"empty", "", "文件为空"},
      {"corrupt", "[", "动作文件解析失败: "},
      {"wrong type", "[{\"requiresSudo\": 1}]",
       "动作文件解析失败: json: cannot unmarshal number into Action.requiresSudo of type bool"},
      {"duplicates",
       "[{\"id\":\"a\",\"name\":\"A\",\"command\":\"ls\",\"scope\":\"all\"},"
       "{\"id\":\"a\",\"name\":\"B\",\"command\":\"ls\",\"scope\":\"all\"}]",
       "重复的动作 id: a"},
  };
  fs::path source = dir / "incoming.json";
  for (const auto& c : cases) {
    writeText(source, c.content);
    auto st = service.Import(source);
    ASSERT_FALSE(st) << c.label;
    EXPECT_TRUE(st.error().message().starts_with(c.want))
        << c.label << ": " << st.error().message();
    EXPECT_EQ(service.List(), saved) << c.label;
    EXPECT_EQ(readText(file), encodeActions(saved)) << c.label;
  }
  // A missing source keeps the NotFound kind.
  EXPECT_TRUE(service.Import(dir / "missing.json").error().is(ErrorKind::NotFound));
}

// Writers on several threads, readers alongside: afterwards the file and the
// list hold the same writer's library.
TEST_F(ServiceTest, ConcurrentSavesEndWithFileAndListInAgreement) {
  // Four writers each save 20 one-action lists while a reader thread exports; the reader sees
  // either `saved` (two actions) or one writer's list, hence the limit of 2.
  constexpr int kWriters = 4;
  constexpr int kRounds = 20;
  std::vector<std::jthread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([this, w] {
      for (int r = 0; r < kRounds; ++r) {
        std::vector<Action> mine = {action(quill::format("w%d-%d", w, r))};
        EXPECT_TRUE(service.Save(mine));
      }
    });
  }
  threads.emplace_back([this] {
    for (int r = 0; r < kRounds; ++r) {
      auto list = service.List();
      EXPECT_LE(list.size(), 2u);
      EXPECT_TRUE(service.ExportTo(dir / "export.json"));
    }
  });
  // Clearing the vector destroys the jthreads, and each one joins, so every save has finished
  // before the checks.
  threads.clear();

  // A fresh load of the file must equal the service's list, so the file write and the list update
  // belong to the same save.
  Service reader(file);
  ASSERT_TRUE(reader.Load());
  EXPECT_EQ(reader.List(), service.List());
  EXPECT_TRUE(leftovers(file.parent_path()).empty());
}

}  // namespace
}  // namespace quill::actions
