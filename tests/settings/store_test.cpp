/*
 * Tests the settings Store against a temporary folder, plus the Settings validation and JSON
 * quoting it relies on. Load reads settings.json and either normalises a well-formed record or
 * falls back to Defaults() with an error. A corrupt file is renamed to a backup named from the
 * clock, and Save writes a fixed JSON layout. The fixture points the store at a file in a fresh
 * TempDir and pins its clock to kNow, so backup names are predictable. Each test writes raw bytes
 * with write(), calls Load or Save, then checks the record, the error text and which files remain.
 */
#include "settings/store.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json_quote.h"
#include "core/paths.h"
#include "support/symlink.h"
#include "support/temp_dir.h"
#include "theme/theme.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quill::settings {
namespace {

namespace fs = std::filesystem;
using core::quoteJSON;

// Unix time returned by the store's Now hook. Backups of corrupt files are named
// settings.json.corrupt-1700000000 from it, so tests can build the expected path themselves.
constexpr int64_t kNow = 1700000000;

#ifndef _WIN32
// Returns only the permission bits of p. st is zero-initialised, so if stat fails the result is 0
// rather than garbage.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Masking with 0777 drops the file-type and setuid/setgid/sticky bits, so a plain 0600 file
  // compares equal to 0600u.
  return st.st_mode & 0777;
}
#endif

// Lists every entry name in dir, sorted so the result does not depend on iteration order. Tests
// compare the whole folder against a fixed list, which catches stray temp or backup files.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(core::utf8FromPath(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class StoreTest : public ::testing::Test {
 protected:
  // Each test gets its own TempDir with settings.json inside it as the store path. Every timestamp
  // the store reads then equals kNow.
  void SetUp() override {
    store_.Path = dir_ / "settings.json";
    store_.Now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow)); };
  }

  // Binary mode keeps the bytes exactly as given, with no newline translation, because tests later
  // compare the file byte for byte. The temporary stream is flushed and closed at the end of the
  // statement, before Load runs.
  void write(const std::string& text) { std::ofstream(store_.Path, std::ios::binary) << text; }
  // value() throws if the read fails, so a file that should exist but is missing fails the test.
  std::string read(const fs::path& p) { return core::readFile(p).value(); }

  test::TempDir dir_;
  Store store_;
};

// Builds a Settings in field order: language, theme, closeToTray, terminal command, IDE path, poll
// seconds.
Settings record(std::string language, std::string theme, bool closeToTray, std::string terminal,
                std::string ide, int poll) {
  return Settings{std::move(language), std::move(theme), closeToTray,
                  std::move(terminal), std::move(ide),   poll};
}

// With no file, Load returns zh, dark, closeToTray true, terminal auto, no IDE and poll 5 with no
// error, and it does not create the file.
TEST_F(StoreTest, MissingFileGivesTheDefaultsSilently) {
  auto loaded = store_.Load();
  EXPECT_EQ(loaded.Record, record("zh", "dark", true, "auto", "", 5));
  EXPECT_FALSE(loaded.Err.has_value());
  EXPECT_FALSE(fs::exists(store_.Path));
}

struct LoadCase {
  const char* name;
  const char* text;
  Settings want;
  // Compared against the message of Load's error, or "" when Load reports none.
  const char* err;  // "" for none
};

// Absent or unknown fields are filled in field by field, while an out-of-range language or poll
// discards the whole record for Defaults() plus an error. Note that "{}" gives closeToTray false,
// unlike the missing-file case, because an absent bool stays false. Other examples: an unknown or
// wrongly cased theme becomes dark, and poll 0 becomes 5. 9000000000 does not fit an int, yet it
// is reported as a range error rather than as corruption.
TEST_F(StoreTest, WellFormedFilesAreNormalisedOrReplacedByDefaults) {
  const Settings defaults = Defaults();
  const LoadCase cases[] = {
      {"empty object", "{}", record("zh", "dark", false, "auto", "", 5), ""},
      {"unknown theme", R"({"theme":"solarized"})", record("zh", "dark", false, "auto", "", 5), ""},
      {"theme case matters", R"({"theme":"Nord","closeToTray":true})",
       record("zh", "dark", true, "auto", "", 5), ""},
      {"unsupported language", R"({"language":"fr","theme":"nord"})", defaults,
       "语言只能是 zh 或 en"},
      {"poll 0 means default", R"({"pollSeconds":0})", record("zh", "dark", false, "auto", "", 5),
       ""},
      {"poll 1", R"({"theme":"nord","pollSeconds":1})", defaults, "轮询间隔需在 2-120 秒"},
      {"poll 121", R"({"pollSeconds":121})", defaults, "轮询间隔需在 2-120 秒"},
      {"poll beyond int", R"({"pollSeconds":9000000000})", defaults, "轮询间隔需在 2-120 秒"},
      {"keys in any case, unknown keys ignored",
       R"({"LANGUAGE":"en","Theme":"one-dark-pro","closetotray":true,"TerminalCommand":"wt",)"
       R"("idepath":"C:\\code.exe","POLLSECONDS":10,"extra":[1,{"a":2}]})",
       record("en", "one-dark-pro", true, "wt", "C:\\code.exe", 10), ""},
      {"null counts as missing", R"({"language":null,"closeToTray":null,"pollSeconds":null})",
       record("zh", "dark", false, "auto", "", 5), ""},
      {"later duplicate wins", R"({"language":"zh","Language":"en"})",
       record("en", "dark", false, "auto", "", 5), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    auto loaded = store_.Load();
    EXPECT_EQ(loaded.Record, c.want);
    // Maps an absent error to "" so it can be compared with the table's empty strings.
    EXPECT_EQ(loaded.Err ? loaded.Err->message() : "", c.err);
    // Only a save may change the file.
    EXPECT_EQ(read(store_.Path), c.text);
    // No backup or temp file appears: range errors and normalisation leave the folder exactly as
    // it was.
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"settings.json"});
  }
}

struct CorruptCase {
  const char* name;
  const char* text;
  const char* cause;  // the parse error after the backup path; nullptr: any text
};

// Parse failures, a non-object top level and wrong field types all count as corruption. The file
// is renamed to the backup, defaults are returned, and the message is the backup prefix followed
// by the parse cause.
TEST_F(StoreTest, CorruptFilesAreMovedAsideAndDefaultsUsed) {
  const CorruptCase cases[] = {
      {"empty file", "", "unexpected end of JSON input"},
      {"blank file", " \n", "unexpected end of JSON input"},
      {"not JSON", "language = zh", nullptr},
      {"cut short", R"({"language":"zh")", nullptr},
      {"trailing text", R"({"language":"zh"} x)", nullptr},
      {"top-level array", "[]", "json: cannot unmarshal array into Settings"},
      {"string for int", R"({"pollSeconds":"5"})",
       "json: cannot unmarshal string into Settings.pollSeconds of type int"},
      {"fraction for int", R"({"pollSeconds":5.5})",
       "json: cannot unmarshal number 5.5 into Settings.pollSeconds of type int"},
      {"number for bool", R"({"closeToTray":1})",
       "json: cannot unmarshal number 1 into Settings.closeToTray of type bool"},
  };
  // With Now pinned, every case backs up to this one path. It is removed at the end of each
  // iteration so the next case does not get the -2 name.
  const fs::path backup = dir_ / ("settings.json.corrupt-" + std::to_string(kNow));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    auto loaded = store_.Load();
    EXPECT_EQ(loaded.Record, Defaults());
    ASSERT_TRUE(loaded.Err.has_value());
    std::string prefix = "设置文件损坏，已备份到 " + core::utf8FromPath(backup) + ": ";
    EXPECT_EQ(loaded.Err->message().substr(0, prefix.size()), prefix);
    if (c.cause != nullptr) {
      EXPECT_EQ(loaded.Err->message(), prefix + c.cause);
    }
    // Even where the cause is not pinned, some text must follow the prefix.
    EXPECT_GT(loaded.Err->message().size(), prefix.size());
    EXPECT_FALSE(fs::exists(store_.Path));
    EXPECT_EQ(read(backup), c.text);
    fs::remove(backup);
  }
}

// Two corrupt files within one second: the second backup takes the next
// free name and the first survives.
TEST_F(StoreTest, CorruptFilesOfTheSameSecondKeepSeparateBackups) {
  const fs::path backup = dir_ / ("settings.json.corrupt-" + std::to_string(kNow));
  write("first");
  ASSERT_TRUE(store_.Load().Err.has_value());
  write("second");
  auto loaded = store_.Load();
  ASSERT_TRUE(loaded.Err.has_value());
  // The second backup appends -2 to the first path, e.g. settings.json.corrupt-1700000000-2.
  fs::path second = backup;
  second += "-2";
  EXPECT_TRUE(loaded.Err->message().starts_with("设置文件损坏，已备份到 " +
                                                core::utf8FromPath(second) + ": "))
      << loaded.Err->message();
  EXPECT_EQ(read(backup), "first");
  EXPECT_EQ(read(second), "second");
}

// 1 MiB + 1 = 1048577 bytes of spaces is refused before any parsing. Unlike corrupt JSON, the file
// is not moved and its size is unchanged.
TEST_F(StoreTest, AFileAboveOneMebibyteIsRefusedAndKept) {
  write(std::string((1 << 20) + 1, ' '));
  auto loaded = store_.Load();
  EXPECT_EQ(loaded.Record, Defaults());
  ASSERT_TRUE(loaded.Err.has_value());
  EXPECT_EQ(loaded.Err->message(), "读取设置失败: 文件超过 1 MiB");
  EXPECT_EQ(fs::file_size(store_.Path), (1u << 20) + 1);
}

TEST_F(StoreTest, CorruptFileThatCannotBeMovedStaysAndSaysSo) {
  // Every name a backup could take is occupied.
  const fs::path backup = dir_ / ("settings.json.corrupt-" + std::to_string(kNow));
  // Occupies the base name and -2 through -21 with folders, 21 names in all. Renaming onto a
  // folder fails, so the store reports the rename error and the parse cause joined by "; ".
  for (int n = 1; n <= 21; ++n) {
    fs::path taken = backup;
    if (n > 1) taken += quill::format("-%d", n);
    fs::create_directory(taken);
  }
  // An empty file gives a known cause, "unexpected end of JSON input", for the message suffix.
  write("");
  auto loaded = store_.Load();
  EXPECT_EQ(loaded.Record, Defaults());
  ASSERT_TRUE(loaded.Err.has_value());
  const std::string& msg = loaded.Err->message();
  EXPECT_EQ(msg.rfind("设置文件损坏且备份失败: rename ", 0), 0u) << msg;
  EXPECT_TRUE(msg.ends_with("; unexpected end of JSON input")) << msg;
  EXPECT_TRUE(fs::exists(store_.Path));
}

TEST_F(StoreTest, UnreadableFileGivesDefaultsAndStays) {
  // A directory at the settings path cannot be read as a file. Load fails at reading, never gets
  // to parsing, and does not move the directory aside.
  fs::create_directory(store_.Path);
  auto loaded = store_.Load();
  EXPECT_EQ(loaded.Record, Defaults());
  ASSERT_TRUE(loaded.Err.has_value());
  EXPECT_EQ(loaded.Err->message().rfind("读取设置失败: ", 0), 0u) << loaded.Err->message();
  EXPECT_TRUE(fs::is_directory(store_.Path));
}

TEST_F(StoreTest, SavedFileHasTheExactFormat) {
  // A profile folder named outside ASCII, as on a Chinese Windows.
  store_.Path = dir_ / "用户" / "Quill WSL" / "settings.json";
  // Holds quotes, &&, <>, a backslash, a tab and Chinese text, so every escaping rule of the
  // writer is exercised.
  Settings s = record("en", "tokyo-night", false, "wt -p \"Dev\" && echo <ok> \\ done",
                      "C:\\Tools\\code\t中文", 30);
  // The two parent folders do not exist yet, so Save has to create them.
  ASSERT_TRUE(store_.Save(s).has_value());

  const std::string want =
      "{\n"
      "  \"language\": \"en\",\n"
      "  \"theme\": \"tokyo-night\",\n"
      "  \"closeToTray\": false,\n"
      "  \"terminalCommand\": \"wt -p \\\"Dev\\\" \\u0026\\u0026 echo \\u003cok\\u003e \\\\ "
      "done\",\n"
      "  \"idePath\": \"C:\\\\Tools\\\\code\\t中文\",\n"
      "  \"pollSeconds\": 30\n"
      "}\n";
  EXPECT_EQ(read(store_.Path), want);
#ifndef _WIN32
  // On POSIX the file is readable and writable only by its owner, and each folder Save created is
  // owner-only.
  EXPECT_EQ(modeOf(store_.Path), 0600u);
  EXPECT_EQ(modeOf(dir_ / "用户"), 0700u);
  EXPECT_EQ(modeOf(dir_ / "用户" / "Quill WSL"), 0700u);
#endif
  // Only the result remains, with no temporary file beside it.
  EXPECT_EQ(namesIn(dir_ / "用户" / "Quill WSL"), std::vector<std::string>{"settings.json"});

  // Reading the file back gives the same record, so escaping round-trips.
  auto loaded = store_.Load();
  EXPECT_FALSE(loaded.Err.has_value());
  EXPECT_EQ(loaded.Record, s);
}

// A first valid save provides a file to protect. The second save, with poll 300, fails validation
// and must leave that file byte for byte, with no temp file.
TEST_F(StoreTest, InvalidRecordIsNotSaved) {
  ASSERT_TRUE(store_.Save(Defaults()).has_value());
  const std::string before = read(store_.Path);
  Settings s = Defaults();
  s.PollSeconds = 300;
  auto saved = store_.Save(s);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().message(), "轮询间隔需在 2-120 秒");
  EXPECT_EQ(read(store_.Path), before);
  EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"settings.json"});
}

// A settings.json kept elsewhere (a dotfiles folder) through a symbolic
// link: saving writes the file the link leads to, and the link stays.
TEST_F(StoreTest, SavingThroughASymbolicLinkKeepsTheLink) {
  const fs::path dotfiles = dir_ / "dotfiles";
  fs::create_directories(dotfiles);
  std::ofstream(dotfiles / "settings.json", std::ios::binary) << "{}\n";
  // makeSymlink returns a non-empty reason when links cannot be made here, and the test is skipped
  // then.
  if (std::string why = test::makeSymlink(dotfiles / "settings.json", store_.Path); !why.empty()) {
    GTEST_SKIP() << why;
  }
  Settings s = Defaults();
  s.PollSeconds = 7;
  ASSERT_TRUE(store_.Save(s).has_value());
  EXPECT_TRUE(test::isSymlink(store_.Path));
  EXPECT_EQ(store_.Load().Record, s);
  EXPECT_EQ(namesIn(dotfiles), std::vector<std::string>{"settings.json"});
  EXPECT_NE(read(dotfiles / "settings.json").find("\"pollSeconds\": 7"), std::string::npos);
}

// A temporary file a crashed save left beside settings.json goes with the
// next save; files that only look alike stay.
TEST_F(StoreTest, SaveRemovesWhatACrashedSaveLeftBehind) {
  // Four candidates, each with a truncated JSON body and a modification time ten minutes old.
  const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  const std::vector<std::string> names = {".settings-k3Jd9a.tmp", ".settings-k3Jd9a.tmp~",
                                          "settings-k3Jd9a.tmp", ".settings-backup.json"};
  for (const std::string& name : names) {
    std::ofstream(dir_ / name, std::ios::binary) << "{\"lang";
    fs::last_write_time(dir_ / name, longAgo);
  }
  ASSERT_TRUE(store_.Save(Defaults()).has_value());
  // Only .settings-k3Jd9a.tmp is removed. The names with a trailing ~, with no leading dot, or
  // with another suffix all stay.
  EXPECT_EQ(namesIn(dir_.path()),
            (std::vector<std::string>{".settings-backup.json", ".settings-k3Jd9a.tmp~",
                                      "settings-k3Jd9a.tmp", "settings.json"}));
}

// Validate checks language, then theme, then poll range, and returns the first failure. For
// example, fr/bogus/0 reports only the language, and zh/bogus/0 reports the theme, not poll 0. The
// bounds 2 and 120 are inclusive, and an empty terminal is accepted.
TEST(SettingsValidate, ReportsTheFirstBrokenRule) {
  struct Case {
    Settings s;
    const char* err;
  };
  const Case cases[] = {
      {record("fr", "bogus", true, "auto", "", 0), "语言只能是 zh 或 en"},
      {record("", "dark", true, "auto", "", 5), "语言只能是 zh 或 en"},
      {record("zh", "bogus", true, "auto", "", 0),
       "主题必须是 system、light、dark 或 6 套经典主题之一"},
      {record("zh", "", true, "auto", "", 5), "主题必须是 system、light、dark 或 6 套经典主题之一"},
      {record("zh", "dark", true, "auto", "", 1), "轮询间隔需在 2-120 秒"},
      {record("zh", "dark", true, "auto", "", 121), "轮询间隔需在 2-120 秒"},
      {record("zh", "system", false, "", "", 2), ""},
      {record("en", "dracula", true, "my-term {dir}", "idea", 120), ""},
  };
  for (const auto& c : cases) {
    auto st = c.s.Validate();
    // A successful Validate maps to "" so it can be compared with the table.
    EXPECT_EQ(st ? "" : st.error().message(), c.err) << c.s.Language << "/" << c.s.Theme;
  }
  // Every value in theme::themeValues must pass, which keeps the theme list and validation in
  // step.
  for (std::string_view value : theme::themeValues) {
    Settings s = Defaults();
    s.Theme = value;
    EXPECT_TRUE(s.Validate().has_value()) << value;
  }
}

TEST(QuoteJSON, EscapesLikeTheFileFormatRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain 中文 ✓ 😀", "\"plain 中文 ✓ 😀\""},
      {"<a href=\"x\">&</a>", R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
      {"\b\f\n\r\t\\", R"("\b\f\n\r\t\\")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"line\u2028para\u2029", R"("line\u2028para\u2029")"},
      {"\xff", R"("\ufffd")"},
      {"\xe4\xb8", R"("\ufffd\ufffd")"},                      // cut-off sequence
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                      // overlong form
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},            // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(quoteJSON(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quill::settings
