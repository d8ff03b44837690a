// Checks over the catalogue's data: the key set, both texts of every entry,
// the texts that carry behaviour word for word, and how the groups merge.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"
#include "i18n/catalog.h"
#include "i18n/i18n.h"
#include "i18n/merge.h"
#include "i18n/mirror.h"
#include "i18n/visual.h"
#include "i18n/workbench.h"

namespace quill::i18n {
namespace {

// Reads the key list from the source tree, skipping empty lines and lines that start with '#', and
// keeps every other line as read, untrimmed. If the file cannot be opened, the first getline fails
// and the result is empty, which the next test reports as a missing file.
std::vector<std::string> listedKeys() {
  std::ifstream in(std::string(QUILL_SOURCE_DIR) + "/tests/data/i18n/keys.txt");
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') keys.push_back(line);
  }
  return keys;
}

// Compares the key list and the merged catalogue in both directions, so a key missing from either
// side fails.
TEST(Catalogue, HoldsExactlyTheListedKeys) {
  auto listed = listedKeys();
  ASSERT_FALSE(listed.empty()) << "tests/data/i18n/keys.txt not found";
  std::set<std::string> want(listed.begin(), listed.end());
  // A repeated line collapses in the set, so five lines with one repeat give a set of 4 against a
  // list of 5.
  ASSERT_EQ(want.size(), listed.size()) << "the key list repeats a key";
  std::set<std::string> have;
  // Keys are copied into std::string so the two sets compare by value.
  for (const Entry& e : Entries()) have.insert(std::string(e.Key));
  // Every listed key needs an entry.
  for (const auto& k : want) EXPECT_TRUE(have.contains(k)) << "missing entry " << k;
  // Every entry's key must appear in the list, so an entry cannot be added without also listing
  // its key.
  for (const auto& k : have) EXPECT_TRUE(want.contains(k)) << "entry not in the key list " << k;
}

// Checks each key's shape. For example, "confirm.restart.body" has the area "confirm", made only
// of lowercase ASCII letters. Each following dot-separated name, here "restart" and then "body",
// must start with a lowercase letter and contain only letters and digits.
TEST(Catalogue, KeysAreAreaDotCamelCase) {
  for (const Entry& e : Entries()) {
    std::string_view k = e.Key;
    size_t dot = k.find('.');
    // ASSERT ends the whole test at the first key with no dot, since the substrings below assume
    // one.
    ASSERT_NE(dot, std::string_view::npos) << k;
    for (char c : k.substr(0, dot)) EXPECT_TRUE(c >= 'a' && c <= 'z') << k;
    // Each pass takes the name up to the next dot. When no dot remains, part becomes empty and the
    // walk ends.
    for (std::string_view part = k.substr(dot + 1); !part.empty();) {
      size_t next = part.find('.');
      std::string_view name = part.substr(0, next);
      // Two dots in a row give an empty name, so "a..b" stops the test here.
      ASSERT_FALSE(name.empty()) << k;
      EXPECT_TRUE(name[0] >= 'a' && name[0] <= 'z') << k;
      // The cast to unsigned char keeps bytes above 127 from reaching isalnum as negative values,
      // which the C library does not allow.
      for (char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << k;
      part = next == std::string_view::npos ? std::string_view() : part.substr(next + 1);
    }
  }
}

// Placeholders a text takes, "%%" excluded.
int placeholders(std::string_view text) {
  int n = 0;
  // Each '%' consumes the character after it, so "%%" counts zero and "%d" counts one. For
  // example, "100%% of %s" counts 1 and "%d distributions · %d running" counts 2. A lone '%' as
  // the last character is not counted, because it has no following character.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] != '%') ++n;
    // Skipping the verb character keeps a "%%" pair from being read as the start of a second verb.
    // For example, "%%d" counts 0.
    ++i;
  }
  return n;
}

// For each entry, both texts must be present and valid UTF-8. They must hold no carriage return,
// newline or tab, and both languages must take the same number of arguments.
TEST(Catalogue, EveryEntryHasBothTextsTakingTheSameArguments) {
  for (const Entry& e : Entries()) {
    // Adds the key to every failure reported inside this loop body.
    SCOPED_TRACE(std::string(e.Key));
    EXPECT_FALSE(e.Zh.empty());
    EXPECT_FALSE(e.En.empty());
    EXPECT_TRUE(core::isValidUtf8(e.Zh));
    EXPECT_TRUE(core::isValidUtf8(e.En));
    EXPECT_EQ(e.Zh.find_first_of("\r\n\t"), std::string_view::npos);
    EXPECT_EQ(e.En.find_first_of("\r\n\t"), std::string_view::npos);
    // Only the counts are compared, not the verb letters. So "%q" in one language against "%s" in
    // the other still passes.
    EXPECT_EQ(placeholders(e.Zh), placeholders(e.En));
    // Where the entry has an EnOrder, it must hold one element per English placeholder.
    if (!e.EnOrder.empty()) {
      EXPECT_EQ(e.EnOrder.size, placeholders(e.En));
    }
  }
}

// One expected text: the key, an optional Chinese wording and the required English wording. zh is
// a plain pointer so that nullptr can mean "Chinese not checked", which a string_view field could
// not express.
struct ExactText {
  std::string_view key;
  const char* zh;  // nullptr where the Chinese wording is ours
  std::string_view en;
};

// Texts whose wording carries behaviour, word for word.
constexpr ExactText ExactTexts[] = {
    {"actions.add", nullptr, "Add action"},
    {"actions.command", nullptr, "Command (supports $DISTRO_NAME, $DISTRO_ID)"},
    {"actions.confirm", nullptr, "Confirm before run"},
    {"actions.confirmRun", "确认在 %s 上运行“%s”？", "Run %q on %s?"},
    {"actions.delete", nullptr, "Delete"},
    {"actions.deleteBody", "将从动作库移除“%s”，此操作无法撤销。",
     "This removes %q from the action library and cannot be undone."},
    {"actions.distros", nullptr, "Target distributions (comma separated)"},
    {"actions.edit", nullptr, "Edit"},
    {"actions.empty", nullptr, "No actions configured."},
    {"actions.export", nullptr, "Export JSON"},
    {"actions.id", nullptr, "Action ID"},
    {"actions.import", nullptr, "Import JSON"},
    {"actions.invalid", "动作配置无效：%s", "Invalid action: %s"},
    {"actions.library", nullptr, "Command library"},
    {"actions.libraryHint", nullptr,
     "Commands run only when invoked. Use a terminal for interactive sudo."},
    {"actions.name", nullptr, "Name"},
    {"actions.new", nullptr, "Create action"},
    {"actions.editTitle", "编辑动作", "Edit action"},
    {"actions.saved", "动作已保存", "Action saved"},
    {"actions.noTarget", nullptr, "Select a target on the Distributions page first."},
    {"actions.path", nullptr, "JSON file path"},
    {"actions.pathHint", nullptr,
     "For example D:\\Backups\\actions.json. Import replaces the current library."},
    {"actions.pattern", nullptr, "Pattern"},
    {"actions.requiresStopped", nullptr, "Requires stopped"},
    {"actions.requiresSudo", nullptr, "Requires sudo (terminal only)"},
    {"actions.run", nullptr, "Run"},
    {"actions.runInTerminal", nullptr, "Run in terminal"},
    {"actions.save", nullptr, "Save action"},
    {"actions.scope", nullptr, "Scope: all / specific / pattern"},
    {"actions.scopeHint", nullptr, "all / specific distribution names / pattern matching."},
    {"actions.terminalResult", nullptr,
     "Terminal launched; inspect the command result in the terminal."},
    {"actions.transfer", nullptr, "Import & export"},
    {"actions.transferHint", nullptr, "Save or move your command library with a JSON file."},
    {"backup.archive", nullptr, "tar archive path (absolute)"},
    {"backup.archiveHint", nullptr, "Enter a full Windows path, such as D:\\Backups\\ubuntu.tar."},
    {"backup.badPath", nullptr, "Use an absolute path"},
    {"backup.choose", nullptr, "Select a target on the Distributions page first."},
    {"backup.clone", nullptr, "Clone"},
    {"backup.cloneHint", nullptr,
     "Create a copy through a temporary archive, cleaned up after the task."},
    {"backup.cloneTab", nullptr, "Clone environment"},
    {"backup.cloneTitle", nullptr, "Clone an existing environment"},
    {"backup.dir", nullptr, "Install directory (absolute, must not exist)"},
    {"backup.dirHint", nullptr, "For example D:\\WSL\\Ubuntu-Work; the directory must not exist."},
    {"backup.export", nullptr, "Export tar"},
    {"backup.exportHint", nullptr,
     "Export the selected distribution to a new tar file without overwriting archives."},
    {"backup.exportTab", nullptr, "Export"},
    {"backup.exportTitle", nullptr, "Preserve an environment"},
    {"backup.import", nullptr, "Import tar"},
    {"backup.importHint", nullptr,
     "Create a new WSL 2 distribution alongside your existing environments."},
    {"backup.importTab", nullptr, "Import"},
    {"backup.importTitle", nullptr, "Import a tar archive"},
    {"backup.name", nullptr, "New distribution name"},
    {"backup.nameHint", nullptr, "Use an unregistered name, such as Ubuntu-Work."},
    {"backup.needClone", nullptr, "Select a distribution, a new name and a directory"},
    {"backup.needExport", nullptr, "Select a distribution and an absolute archive path"},
    {"backup.needImport", nullptr, "Fill in name, directory and archive"},
    {"backup.target", nullptr, "Target distribution"},
    {"common.cancel", nullptr, "Cancel"},
    {"conf.clearConfirm", "确认清空 wsl.conf？此操作会移除全部配置，保存前仍会备份。",
     "Clear all of wsl.conf? A backup will be made before saving."},
    {"conf.clearGlobal", "确认清空 .wslconfig？保存前会备份，且不会自动重启 WSL。",
     "Clear .wslconfig? A backup will be created; WSL will not restart automatically."},
    {"conf.networkHint", nullptr,
     "mirrored/bridged require matching Windows and Store WSL support; bridged is deprecated in "
     "newer WSL. Advanced text preserves unknown options. Restart WSL explicitly to apply."},
    {"conf.readFirst", nullptr, "Read configuration before editing or saving."},
    {"conf.structuredHint", nullptr,
     "Empty fields preserve existing settings. Use advanced text to delete keys."},
    {"conf.systemdHint", nullptr, "true / false; WSL 2 with systemd-capable Store WSL (0.67.6+)."},
    {"conf.userHint", nullptr,
     "User must already exist. Applies after restarting the distribution."},
    {"confirm.cancelTask", "取消只停止本应用等待，WSL 作业可能继续且不会回滚。取消“%s”？",
     "Canceling only stops this app's wait; the WSL job may continue and is not rolled back. "
     "Cancel %s?"},
    {"confirm.caution", nullptr, "Save your work before continuing."},
    {"confirm.nameMismatch", nullptr, "Name does not match; nothing was unregistered"},
    {"confirm.restart.body", "重启 %s 会终止其中所有进程。",
     "Restarting %s terminates all its processes."},
    {"confirm.shutdown.body",
     "将停止所有正在运行的发行版及其中的进程，未保存的工作会丢失。确认关闭 WSL？",
     "This stops every running distribution and its processes; unsaved work is lost. Shut down "
     "WSL?"},
    {"confirm.stop.body", "停止 %s 会终止其中所有进程，未保存的工作会丢失。",
     "Stopping %s terminates all its processes; unsaved work is lost."},
    {"confirm.unregister.body", "此操作会永久删除 %s 的文件系统，无法撤销。请输入发行版名称确认：",
     "This permanently deletes the filesystem of %s. Type the distribution name to confirm:"},
    {"desc.actions", nullptr, "Keep everyday commands one click away."},
    {"desc.backup", nullptr, "Move, preserve or clone an environment with tar archives."},
    {"desc.install", nullptr, "Choose your next environment from the WSL catalog."},
    {"detail.configHint", nullptr,
     "Read before editing. Saving creates a backup; a restart applies the changes."},
    {"detail.dangerHint", nullptr,
     "Unregistering permanently removes this distribution and its virtual disk. Export a backup "
     "first."},
    {"distro.running", nullptr, "Running"},
    {"distro.stopped", nullptr, "Stopped"},
    {"distro.transition", nullptr, "Transitioning"},
    {"distro.unknown", nullptr, "Unknown"},
    {"file.selectConfig", nullptr, "Choose configuration file…"},
    {"file.selectFile", nullptr, "Choose archive…"},
    {"file.selectOutput", nullptr, "Choose output…"},
    {"file.selectParent", nullptr, "Choose parent folder…"},
    {"install.catalog", nullptr, "WSL catalog"},
    {"install.catalogHint", nullptr,
     "Fetched with wsl --list --online. Installation does not launch the distribution."},
    {"install.fetchHint", nullptr,
     "Fetch the catalog, then choose a Linux distribution to install."},
    {"install.install", nullptr, "Install"},
    {"install.online", nullptr, "Fetch online list"},
    {"manage.confirm",
     "确认对 %s 执行 %s，目标值为 %s？操作可能耗时，失败时不会自动注销或回滚；请先备份。",
     "Run %s / %s with value %s? This may take time. Failures do not unregister or roll back. Back "
     "up first."},
    {"manage.description", nullptr,
     "Only supported operations appear. Stop the target before moving or converting; shut down all "
     "WSL before expanding. Back up first."},
    {"manage.unsupported", nullptr,
     "Management capabilities are unavailable. Refresh details or use Store WSL supporting these "
     "options."},
    {"manage.valueHint", nullptr,
     "Move: new absolute path; size: 256GB; version: 1 or 2; user: existing Linux user."},
    {"mirror.cancelHint", nullptr,
     "Cancel stops probing and downloading. During import it only stops the client from waiting; "
     "the archive may be kept so WSL can finish reading it."},
    {"mirror.configHint", nullptr,
     "Edit the image name, SHA-256, default installRoot and sources list. Change each URL or "
     "enabled flag; a different image requires its matching SHA-256. Saving backs up the previous "
     "configuration."},
    {"mirror.configure", nullptr, "Configure sources"},
    {"mirror.description", nullptr,
     "Probe sources, verify the image, then import a new WSL 2 environment."},
    {"mirror.directoryHint", nullptr,
     "Choose a directory that does not exist. Change the default root in source settings."},
    {"mirror.disabled", nullptr, "Disabled"},
    {"mirror.fallbackNotice", nullptr, "Download failed; tried the next source"},
    {"mirror.install", nullptr, "Find best source & install"},
    {"mirror.integrity", nullptr,
     "All sources must match the same SHA-256. Import runs once after verification; an import "
     "failure is not retried."},
    {"mirror.noEnabled", nullptr, "Enable at least one source first."},
    {"mirror.notTested", nullptr, "Not tested"},
    {"mirror.official", nullptr, "WSL catalog"},
    {"mirror.phase.canceled", nullptr, "Canceled"},
    {"mirror.phase.done", nullptr, "Mirror installation complete"},
    {"mirror.phase.downloading", nullptr, "Downloading image"},
    {"mirror.phase.failed", nullptr, "Operation failed"},
    {"mirror.phase.fallback", nullptr, "Download failed; switching source"},
    {"mirror.phase.importing", nullptr, "Importing into WSL 2"},
    {"mirror.phase.probed", nullptr, "Test complete; recommended source"},
    {"mirror.phase.probing", nullptr, "Testing sources"},
    {"mirror.phase.verified", nullptr, "SHA-256 verified"},
    {"mirror.probe", nullptr, "Test sources"},
    {"mirror.probeHint", nullptr,
     "Samples up to 256 KiB per source, four at a time. Ranks estimated transfer time using "
     "latency and sampled throughput; results reflect the current connection."},
    {"mirror.recommended", nullptr, "Best"},
    {"mirror.resetConfig", nullptr, "Use built-in sources"},
    {"mirror.resetNotice", nullptr, "Built-in sources filled in; save to apply."},
    {"mirror.results", nullptr, "Sources & probe results"},
    {"mirror.retry", nullptr, "Retry install"},
    {"mirror.rootRequired", nullptr, "Enter an absolute installation path."},
    {"mirror.saveConfig", nullptr, "Save sources"},
    {"mirror.tab", nullptr, "Install from mirrors"},
    {"mirror.unreachable", nullptr,
     "No reachable source. Inspect probe results or use the WSL catalog."},
    {"mirror.written", nullptr, "Written"},
    {"page.actions", nullptr, "Custom actions"},
    {"page.backup", nullptr, "Import & backup"},
    {"page.install", nullptr, "Discover & install"},
    {"quit.busy",
     "仍有任务进行中。退出只释放本应用的轮询与后台资源，不会停止正在执行的 WSL 作业。继续退出？",
     "Tasks are still running. Quitting releases this app's polling and background resources but "
     "does not stop WSL jobs. Quit anyway?"},
    {"resource.explanation", nullptr,
     "Memory is shared VM memory. df is not VHD size; load is not CPU percentage. Unavailable "
     "values show —."},
    {"resource.stopped", nullptr, "Available when running"},
    {"resource.unavailable", nullptr, "Unavailable"},
    {"settings.backupPath", "备份：%s", "Backup: %s"},
    {"settings.confirmStartRead", "读取已停止发行版的 wsl.conf 需要启动它。是否启动 %s？",
     "Reading wsl.conf of a stopped distribution starts it. Start %s?"},
    {"settings.confirmStartWrite", "写入 wsl.conf 需要启动已停止的 %s。是否继续？",
     "Writing wsl.conf starts the stopped distribution %s. Continue?"},
    {"settings.ideHint", nullptr, "Leave empty to use code."},
    {"settings.languageHint", nullptr, "Switch interface display language immediately."},
    {"settings.modeHint", nullptr, "Match your system appearance or choose light or dark."},
    {"settings.pollHint", nullptr, "2–120 seconds. Only running distributions are sampled."},
    {"settings.pollInvalid", nullptr, "Poll seconds must be an integer"},
    {"settings.restartHint", nullptr,
     "Saved. Configuration usually applies after wsl --shutdown and a restart; this app does not "
     "shut down WSL automatically."},
    {"settings.saved", nullptr, "Settings saved"},
    {"settings.savedStatus", nullptr, "All changes saved"},
    {"settings.terminalHint", nullptr, "Use auto, wt, cmd or a custom command."},
    {"settings.trayHint", nullptr, "Closing exits normally if the tray is unavailable."},
    {"settings.unsaved", nullptr, "Unsaved edits"},
    {"settings.versionTag", nullptr, "v0.2.0 · settings.json"},
    {"settings.wslHint", nullptr,
     "Global VM settings. Saving creates a backup and never shuts down WSL."},
    {"status.count", "%d 个发行版 · %d 个运行中", "%d distributions · %d running"},
    {"status.demo", nullptr, "Demo mode"},
    {"status.loading", nullptr, "Loading…"},
    {"status.ready", nullptr, "Workspace ready"},
    {"status.shortcuts", nullptr, "F5 Refresh · Ctrl+, Settings"},
    {"status.wslMissing", nullptr, "WSL is unavailable. Check installation and permissions."},
    {"task.cancel", nullptr, "Cancel task"},
    {"task.cancelHint", nullptr,
     "Cancel only stops the UI wait; it does not roll back or stop the WSL job."},
    {"task.canceled", nullptr, "Canceled (client wait)"},
    {"task.failed", nullptr, "Failed"},
    {"task.none", nullptr, "No tasks"},
    {"task.pending", nullptr, "Pending"},
    {"task.running", nullptr, "Task running"},
    {"task.succeeded", nullptr, "Completed"},
    {"theme.classicHint", nullptr, "Fixed appearance; does not follow the system."},
    {"tray.quit", nullptr, "Quit"},
    {"tray.refresh", nullptr, "Refresh"},
    {"tray.show", nullptr, "Show window"},
    {"tray.terminal", nullptr, "Open terminal"},
};

// For each listed text, the key must exist, and ASSERT stops the test at the first missing one.
// English is compared on every row, and Chinese only where the row gives it. T is called with no
// arguments, so placeholders such as "%q" are compared literally.
TEST(Catalogue, TextsThatCarryBehaviourAreWordForWord) {
  for (const auto& want : ExactTexts) {
    SCOPED_TRACE(std::string(want.key));
    ASSERT_TRUE(Has(want.key));
    // T returns a string_view into the catalogue, and EXPECT_EQ compares it with want.en by
    // content.
    EXPECT_EQ(T("en", want.key), want.en);
    if (want.zh != nullptr) {
      EXPECT_EQ(T("zh", want.key), want.zh);
    }
  }
}

// Keys built at the call site from a prefix and a value.
TEST(Catalogue, KeyFamiliesAreComplete) {
  // Each family lists the values that callers append to a prefix. For example, "mirror.phase."
  // plus "fallback" must exist as "mirror.phase.fallback". Values such as "activity", "system" and
  // "dark" are covered only here, not in ExactTexts.
  const std::pair<std::string_view, std::vector<std::string_view>> families[] = {
      {"page.", {"distros", "install", "backup", "actions", "activity", "settings"}},
      {"theme.", {"system", "light", "dark"}},
      {"mirror.phase.",
       {"probing", "probed", "downloading", "fallback", "verified", "importing", "done", "failed",
        "canceled"}},
  };
  // Both halves become std::string because string_view has no operator+.
  for (const auto& [prefix, values] : families) {
    // The prefix and value are streamed separately, so the message shows the full key that was
    // missing.
    for (auto v : values) EXPECT_TRUE(Has(std::string(prefix) + std::string(v))) << prefix << v;
  }
}

// Checks that no key repeats within any of the four groups. The merged size must equal the sum of
// the group sizes, which also rules out a key that appears in two groups, because the merge keeps
// one entry per key.
TEST(Catalogue, NoKeyIsDefinedTwice) {
  const std::pair<std::string_view, Group> groups[] = {
      {"catalog", CatalogGroup},
      {"mirror", MirrorGroup},
      {"visual", VisualGroup},
      {"workbench", WorkbenchGroup},
  };
  size_t total = 0;
  for (const auto& [name, group] : groups) {
    // repeatedKey yields an empty view when the group has no repeat. Otherwise it yields the
    // repeated key, which the message then names.
    EXPECT_EQ(repeatedKey(group), "") << "repeated in the " << name << " group";
    // Counts every row, repeats included, so a repeat also breaks the size check below.
    total += group.size();
  }
  // No group overrides another's key today, so the merge keeps every entry.
  EXPECT_EQ(Entries().size(), total);
}

// repeatedKey is evaluated at compile time here. It finds "a.x" even though its two rows, the
// first and the third, are not adjacent.
TEST(Merge, RepeatedKeyIsFound) {
  constexpr Entry group[] = {{"a.x", "甲", "A"}, {"a.y", "乙", "B"}, {"a.x", "丙", "C"}};
  static_assert(repeatedKey(group) == "a.x");
  constexpr Entry clean[] = {{"a.x", "甲", "A"}, {"a.y", "乙", "B"}};
  static_assert(repeatedKey(clean).empty());
}

// Groups are applied in the order given: a later group's row replaces an earlier one with the same
// key, and within one group the last row for a key wins.
TEST(Merge, LaterGroupsReplaceEarlierOnesAndTheLastRepeatWins) {
  constexpr Entry base[] = {
      {"k.one", "一", "one"}, {"k.two", "二", "two"}, {"k.three", "三", "three"}};
  constexpr Entry mirror[] = {{"k.two", "二-mirror", "two-mirror"}, {"k.four", "四", "four"}};
  constexpr Entry visual[] = {{"k.two", "二-visual", "two-visual"},
                              {"k.three", "三-v1", "three-v1"},
                              {"k.three", "三-v2", "three-v2"}};
  constexpr Entry workbench[] = {{"k.four", "四-wb", "four-wb"}};
  // distinctKeys counts the union of keys across the groups: base gives one, two and three, mirror
  // adds four, and visual and workbench add nothing. That makes 4, and it is a constant so it can
  // size the Catalogue template.
  constexpr size_t n = distinctKeys({base, mirror, visual, workbench});
  static_assert(n == 4);
  // The catalogue's capacity is the distinct count, not the 9 rows given.
  constexpr Catalogue<n> merged{base, mirror, visual, workbench};

  struct Case {
    std::string_view key, zh, en;
  };
  const Case cases[] = {
      {"k.one", "一", "one"},                // only in the base group
      {"k.two", "二-visual", "two-visual"},  // base < mirror < visual
      {"k.three", "三-v2", "three-v2"},      // repeated within one group: last pair
      {"k.four", "四-wb", "four-wb"},        // workbench applies last
  };
  for (const auto& c : cases) {
    // find returns a pointer to the winning entry, or nullptr when the key is absent.
    const Entry* e = merged.find(c.key);
    ASSERT_NE(e, nullptr) << c.key;
    EXPECT_EQ(e->Zh, c.zh) << c.key;
    EXPECT_EQ(e->En, c.en) << c.key;
  }
  // Both an unknown key and the empty key give nullptr.
  EXPECT_EQ(merged.find("k.five"), nullptr);
  EXPECT_EQ(merged.find(""), nullptr);

  // Order of application matters, not the order of the keys.
  constexpr Catalogue<n> reversed{workbench, visual, mirror, base};
  // The pointers are dereferenced directly because every key was shown above to exist in this same
  // key set.
  EXPECT_EQ(reversed.find("k.two")->En, "two");
  EXPECT_EQ(reversed.find("k.four")->En, "four");
}

// The merged entries must be in strictly ascending key order. Each must also be found through Has,
// which ties the sorted table to the lookup path.
TEST(Merge, EntriesAreSortedAndEachIsFoundByItsKey) {
  auto all = Entries();
  // A strict less-than on each adjacent pair proves both the ordering and the absence of equal
  // keys. For example, "actions.add" must come before "actions.command".
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].Key, all[i].Key);
  for (const Entry& e : all) EXPECT_TRUE(Has(e.Key)) << e.Key;
}

}  // namespace
}  // namespace quill::i18n
