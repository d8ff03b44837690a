// How T picks, formats and falls back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "i18n/i18n.h"

namespace quill::i18n {
namespace {

// Only the exact string "en" selects English. Case, region, trailing space, empty and unknown
// languages all fall back to Chinese.
TEST(Lookup, OnlyExactlyEnSelectsEnglish) {
  const std::string_view english[] = {"en"};
  const std::string_view chinese[] = {"zh", "", "EN", "en-US", "en ", "fr"};
  for (auto lang : english) {
    EXPECT_EQ(T(lang, "status.ready"), "Workspace ready");
    // With the arguments 3 and 1, the first "%d" takes 3 and the second takes 1.
    EXPECT_EQ(T(lang, "status.count", 3, 1), "3 distributions · 1 running");
  }
  for (auto lang : chinese) {
    EXPECT_EQ(T(lang, "status.ready"), "工作区就绪") << "lang " << lang;
    EXPECT_EQ(T(lang, "status.count", 3, 1), "3 个发行版 · 1 个运行中") << "lang " << lang;
  }
}

// For a missing key, the result is the key followed by the fixed Chinese note. Language and
// arguments are ignored, and nothing is formatted.
TEST(Lookup, MissingKeyYieldsKeyAndNoteWhateverTheLanguageAndArguments) {
  const std::string want = "nav.nowhere (需要添加词条)";
  for (std::string_view lang : {"en", "zh", "", "EN"}) {
    EXPECT_EQ(T(lang, "nav.nowhere"), want);
    EXPECT_EQ(T(lang, "nav.nowhere", 3, "x"), want);
    EXPECT_EQ(TArgs(lang, "nav.nowhere", {}), want);
  }
  // An empty key leaves only the note, with its leading space.
  EXPECT_EQ(T("en", ""), " (需要添加词条)");
  // The same view is handed out again; it stays valid.
  std::string_view first = T("zh", "page.nowhere");
  // The note text for a key is held once and shared across languages, so both calls point at the
  // same bytes.
  EXPECT_EQ(T("en", "page.nowhere").data(), first.data());
  EXPECT_EQ(first, "page.nowhere (需要添加词条)");
}

// With no arguments, no formatting happens, so verbs such as "%d" and "%q" come back as stored,
// both through T and through an empty TArgs list.
TEST(Lookup, WithoutArgumentsTheStoredTextIsReturnedUnchanged) {
  EXPECT_EQ(T("en", "status.count"), "%d distributions · %d running");
  EXPECT_EQ(T("zh", "actions.deleteBody"), "将从动作库移除“%s”，此操作无法撤销。");
  EXPECT_EQ(TArgs("en", "actions.confirmRun", {}), "Run %q on %s?");
  EXPECT_EQ(T("en", "confirm.shutdown.body"),
            "This stops every running distribution and its processes; unsaved work is lost. Shut "
            "down WSL?");
  // The view points at the catalogue's own text, not a copy.
  EXPECT_EQ(T("en", "status.ready").data(), T("en", "status.ready").data());
}

// Each case formats at construction and keeps the result as a std::string. The arguments may be
// integers, C strings, std::string or string_view.
TEST(Lookup, FormatsArgumentsInEachLanguagesWordOrder) {
  struct Case {
    std::string got;
    std::string want;
  };
  // "%q" wraps its argument in double quotes and backslash-escapes inner quotes, which the Chinese
  // text avoids by using "%s" inside its own quote marks. In "actions.confirmRun", English places
  // the second argument first, and Chinese keeps the caller's order.
  const Case cases[] = {
      {T("en", "status.count", 3, 1), "3 distributions · 1 running"},
      {T("zh", "status.count", 3, 1), "3 个发行版 · 1 个运行中"},
      {T("en", "actions.deleteBody", "Build \"x\""),
       "This removes \"Build \\\"x\\\"\" from the action library and cannot be undone."},
      {T("zh", "actions.deleteBody", "Build \"x\""),
       "将从动作库移除“Build \"x\"”，此操作无法撤销。"},
      // The caller passes the distribution, then the action.
      {T("en", "actions.confirmRun", "Ubuntu", "build"), "Run \"build\" on Ubuntu?"},
      {T("zh", "actions.confirmRun", "Ubuntu", "build"), "确认在 Ubuntu 上运行“build”？"},
      {T("en", "manage.confirm", "Ubuntu", "resize", "256GB"),
       "Run Ubuntu / resize with value 256GB? This may take time. Failures do not unregister or "
       "roll back. Back up first."},
      {T("zh", "settings.backupPath", std::string("C:\\b\\wsl.conf.bak")),
       "备份：C:\\b\\wsl.conf.bak"},
      {T("en", "confirm.unregister.body", std::string_view("Debian")),
       "This permanently deletes the filesystem of Debian. Type the distribution name to confirm:"},
      // A '%' inside an argument is text, not a verb.
      {T("en", "actions.invalid", "100% wrong"), "Invalid action: 100% wrong"},
  };
  // The texts were formatted when the array was built, so this loop only compares them.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Lookup, ReorderedTextWithTooFewArgumentsStillFormats) {
  // Nothing to reorder; the formatter marks the gap instead of reading past the list.
  EXPECT_EQ(T("en", "actions.confirmRun", "Ubuntu"), "Run \"Ubuntu\" on %!s(MISSING)?");
  // A surplus argument is appended after the text in an EXTRA marker, once the reorder has placed
  // the two it uses.
  EXPECT_EQ(T("en", "actions.confirmRun", "Ubuntu", "build", "extra"),
            "Run \"build\" on Ubuntu?%!(EXTRA extra)");
}

// 8 threads each run 200 rounds of stored, missing-key and formatted lookups. Each thread writes
// only its own slot in failures, so no result is shared while the threads run.
TEST(Lookup, ConcurrentLookupsFromManyThreads) {
  constexpr int Threads = 8;
  constexpr int Rounds = 200;
  std::vector<std::string> failures(Threads);
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < Threads; ++t) {
      workers.emplace_back([t, &failures] {
        for (int i = 0; i < Rounds; ++i) {
          // i % 17 cycles through 17 missing keys, so every thread asks for the same missing keys
          // over and over.
          std::string missing = "missing.key" + std::to_string(i % 17);
          if (T("en", "status.ready") != "Workspace ready" ||
              T("zh", missing) != missing + " (需要添加词条)" ||
              T("en", "status.count", t, i) !=
                  std::to_string(t) + " distributions · " + std::to_string(i) + " running") {
            // Stops the thread at its first wrong text, keeping one message per thread.
            failures[t] = "wrong text in round " + std::to_string(i);
            return;
          }
        }
      });
    }
  }
  // The jthreads join as the block above closes, so every slot is final when it is read here.
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace quill::i18n
