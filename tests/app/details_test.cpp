// Loading details, running management operations and what the
// system-information card is built from, over fake backends without a
// window.
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "app/pages/details/system_info.h"
#include "details_fakes.h"
#include "theme/theme.h"
#include "theme/tokens.h"

namespace quill::app {
namespace {

using test::AdvancedFakeBackend;
using test::distro;

// Arch is running and Debian is stopped, each with its own GUID and folder, so identity checks can
// vary any one of them.
std::vector<wsl::Distro> twoDistros() {
  return {distro("Arch", wsl::State::Running, "{arch-guid}", "C:\\WSL\\Arch"),
          distro("Debian", wsl::State::Stopped, "{debian-guid}", "C:\\WSL\\Debian")};
}

class DetailsTest : public ::testing::Test {
 protected:
  DetailsTest() {
    // Both the backend and the app know both distributions up front, so no refresh is needed.
    backend->list = twoDistros();
    app->Distros = twoDistros();
  }
  ~DetailsTest() override {
    app.reset();  // its workers finish before the dispatcher goes
  }
  std::shared_ptr<AdvancedFakeBackend> backend = std::make_shared<AdvancedFakeBackend>();
  std::shared_ptr<tasks::Manager> tasks = std::make_shared<tasks::Manager>();
  // Holds queued callbacks until runAll, for tests that route results through app->Dispatch.
  test::ManualDispatcher dispatch;
  std::unique_ptr<App> app = New(backend, nullptr, nullptr, tasks);
};

TEST_F(DetailsTest, SelectingARunningDistroLoadsEverything) {
  app->Select("Arch");  // no Dispatch: the load runs inline
  // Busy is already back to false when Select returns.
  EXPECT_FALSE(app->DetailsPage.Busy);
  EXPECT_EQ(app->DetailsPage.Err, "");
  EXPECT_TRUE(app->DetailsPage.Caps.Move);
  EXPECT_EQ(app->DetailsPage.Info.ID, "{arch-guid}");
  EXPECT_EQ(app->DetailsPage.Info.VHDPath, "C:\\WSL\\Arch\\ext4.vhdx");
  EXPECT_EQ(app->DetailsPage.Info.Fetch.User, "dev");
  // LinuxOS is filled from the live summary's OS.
  EXPECT_EQ(app->DetailsPage.Info.LinuxOS, "Arch Linux x86_64");
  EXPECT_EQ(backend->count("FetchFastfetch"), 1);
  // Parsed from the WSLVersion text of Details and stored on App::System, not on the page.
  EXPECT_EQ(app->System.Versions, (WSLVersions{"2.3.26.0", "5.15.167.4-1", "10.0.22631.4602"}));
}

TEST_F(DetailsTest, StoppedDistroIsNotAskedForASummary) {
  app->Select("Debian");
  EXPECT_TRUE(app->DetailsPage.Info.VHDKnown);
  // A stopped distribution still gets Details but no fastfetch call, so Fetch.Live stays false.
  EXPECT_EQ(backend->count("FetchFastfetch"), 0);
  EXPECT_FALSE(app->DetailsPage.Info.Fetch.Live);
}

TEST_F(DetailsTest, FailuresOfEachStep) {
  // A failing summary is silent: the showcase falls back to other sources.
  backend->fetch = fail("未运行");
  app->Select("Arch");
  EXPECT_EQ(app->DetailsPage.Err, "");
  EXPECT_TRUE(app->DetailsPage.Info.VHDKnown);
  // The failed summary leaves LinuxOS empty, while Err stays clear.
  EXPECT_EQ(app->DetailsPage.Info.LinuxOS, "");

  // Details failing: its text shows, what was gathered stays, no summary.
  backend->detailsErr = fail("读取安装目录: 权限不足");
  // Reloads the currently selected Arch.
  app->LoadDetails();
  EXPECT_EQ(app->DetailsPage.Err, "读取安装目录: 权限不足");
  EXPECT_EQ(app->DetailsPage.Info.ID, "{arch-guid}");
  // The count stays at one from the earlier Select: a Details failure ends the chain before the
  // summary.
  EXPECT_EQ(backend->count("FetchFastfetch"), 1) << "not asked again after the details failed";

  // Capabilities failing: the whole record is empty, management unknown;
  // the system's versions stay as the last load brought them.
  backend->caps = fail("查询超时");
  app->LoadDetails();
  EXPECT_EQ(app->DetailsPage.Err, "查询超时");
  // The capability step fails first, so neither the record nor the capabilities keep the earlier
  // values.
  EXPECT_EQ(app->DetailsPage.Info.ID, "");
  EXPECT_EQ(app->DetailsPage.Caps, wsl::Capabilities{});
  EXPECT_FALSE(app->DetailsPage.Busy);
  // Versions from the earlier successful load survive, since a failed load never reaches the
  // versions.
  EXPECT_EQ(app->System.Versions.WSL, "2.3.26.0");
}

TEST(DetailsPlainBackend, OnlyTheRecordsOwnFactsWithoutTheExtension) {
  auto plain = std::make_shared<test::FakeBackend>();
  // A plain FakeBackend lacks the AdvancedBackend extension, so the app shows only the record's
  // own fields.
  auto a = New(plain, nullptr, nullptr, nullptr);
  a->Distros = twoDistros();
  // Select clears a stale error.
  a->DetailsPage.Err = "old";
  a->Select("Arch");
  EXPECT_EQ(a->DetailsPage.Info.ID, "{arch-guid}");
  EXPECT_EQ(a->DetailsPage.Info.Path, "C:\\WSL\\Arch");
  EXPECT_FALSE(a->DetailsPage.Busy);
  EXPECT_EQ(a->DetailsPage.Err, "");
  // Not even Capabilities is asked.
  EXPECT_TRUE(plain->calls().empty());

  a->runManagement(wsl::ManageOp::User, "alice", a->Distros[0]);
  // Without the extension, management answers with the translated unsupported text rather than a
  // task.
  EXPECT_EQ(a->DetailsPage.Err, a->t("manage.unsupported"));
}

// A result must only land on the installation it was loaded for.
TEST_F(DetailsTest, ResultForAnotherIdentityIsDropped) {
  struct Case {
    const char* name;
    std::function<void(App&)> change;
  };
  // Each case changes the app after the load is queued and before its result is delivered.
  const Case cases[] = {
      {"another distribution selected without a reload", [](App& a) { a.Selected = "Debian"; }},
      {"same name re-registered with a new GUID", [](App& a) { a.Distros[0].ID = "{new-guid}"; }},
      {"same name moved to another folder", [](App& a) { a.Distros[0].Path = "D:\\Moved\\Arch"; }},
      {"selection dropped", [](App& a) { a.clearSelection(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->Distros = twoDistros();
    app->Selected.clear();
    // Routes results through the manual dispatcher so they wait in the queue.
    app->Dispatch = dispatch.hook();
    app->Select("Arch");
    EXPECT_TRUE(app->DetailsPage.Busy);
    ASSERT_TRUE(dispatch.waitQueued());
    c.change(*app);
    // Snapshot taken after the change, so the check shows that the stale result wrote nothing.
    const wsl::DetailInfo before = app->DetailsPage.Info;
    // Cleared so the test can see whether versions arrive from a result that is otherwise dropped.
    app->System = {};
    dispatch.runAll();
    EXPECT_EQ(app->DetailsPage.Info.VHDPath, before.VHDPath);
    EXPECT_FALSE(app->DetailsPage.Caps.Move) << "capabilities of the old load kept out";
    EXPECT_EQ(app->System.Versions.WSL, "2.3.26.0")
        << "the system's versions hold for any selection";
    // Back to inline delivery before the next case.
    app->Dispatch = nullptr;
  }

  // The same installation still selected: the result applies.
  app->Distros = twoDistros();
  app->Selected.clear();
  app->Dispatch = dispatch.hook();
  app->Select("Arch");
  ASSERT_TRUE(dispatch.waitQueued());
  dispatch.runAll();
  EXPECT_FALSE(app->DetailsPage.Busy);
  EXPECT_TRUE(app->DetailsPage.Caps.Move);
  EXPECT_EQ(app->DetailsPage.Info.VHDPath, "C:\\WSL\\Arch\\ext4.vhdx");
}

TEST_F(DetailsTest, ManagementRunsAsATaskPerDistributionName) {
  // Holds the first manage call open, so the test can try a second call while it runs.
  test::Gate release;
  test::Counter started;
  backend->manage = [&](const Context&, const wsl::Distro&, wsl::ManageOp,
                        std::string_view) -> Status {
    started.add();
    release.wait();
    return ok();
  };
  test::Counter finished;
  // Cleared at the end so the lambda never runs after finished goes out of scope.
  tasks->SetOnComplete([&](const tasks::Task&) { finished.add(); });

  app->runManagement(wsl::ManageOp::Resize, "256GB", app->Distros[0]);
  ASSERT_TRUE(started.waitFor(1));
  auto list = tasks->Snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Key, "manage:Arch");
  // Each task gets key "manage:" plus the name, kind "manage", and a stage from the lowercase name
  // of the operation.
  EXPECT_EQ(list[0].Kind, "manage");
  EXPECT_EQ(list[0].Title, app->t("detail.management") + " Arch");
  EXPECT_EQ(list[0].Stage, "resize");
  EXPECT_EQ(app->DetailsPage.Err, "");

  // The same name is refused while the first runs, whatever the operation
  // or the installation record.
  wsl::Distro replaced = app->Distros[0];
  replaced.ID = "{other}";
  // Same name but a different ID is still refused, because the key uses only the name.
  app->runManagement(wsl::ManageOp::User, "alice", replaced);
  EXPECT_EQ(app->DetailsPage.Err, "该操作正在进行中（" + app->t("detail.management") + " Arch）");
  // The refused call creates no task.
  EXPECT_EQ(tasks->Snapshot().size(), 1u);

  // Another distribution is independent.
  app->DetailsPage.Err.clear();
  // Debian's key "manage:Debian" differs, so it runs alongside Arch.
  app->runManagement(wsl::ManageOp::Version, "1", app->Distros[1]);
  ASSERT_TRUE(started.waitFor(2));
  EXPECT_EQ(app->DetailsPage.Err, "");
  EXPECT_EQ(tasks->Snapshot().size(), 2u);

  release.open();
  ASSERT_TRUE(finished.waitFor(2));
  EXPECT_EQ(backend->count("Manage Arch resize 256GB"), 1);
  EXPECT_EQ(backend->count("Manage Debian version 1"), 1);
  // The refused call never reached the backend.
  EXPECT_EQ(backend->count("Manage Arch user"), 0);

  // Once finished, the key is free again.
  app->runManagement(wsl::ManageOp::User, "alice", app->Distros[0]);
  EXPECT_EQ(app->DetailsPage.Err, "");
  // The third completion is the re-run user change.
  ASSERT_TRUE(finished.waitFor(3));
  tasks->SetOnComplete({});
}

TEST_F(DetailsTest, ConfirmedManageCarriesTheRaisedValuesAndFailsTheTask) {
  backend->manage = [](const Context&, const wsl::Distro&, wsl::ManageOp,
                       std::string_view) -> Status { return fail("Linux 用户名无效"); };
  test::Counter finished;
  std::string err;
  tasks->SetOnComplete([&](const tasks::Task& t) {
    err = t.Err;
    finished.add();
  });
  app->Confirm = Confirm{
      .Kind = ConfirmKind::Manage, .Distro = app->Distros[1], .Input = "user", .Text = " Alice"};
  app->ConfirmRun();
  // ConfirmRun closes the dialog before the task finishes.
  EXPECT_FALSE(app->Confirm);
  ASSERT_TRUE(finished.waitFor(1));
  EXPECT_EQ(err, "Linux 用户名无效");
  EXPECT_EQ(backend->count("Manage Debian user  Alice"), 1) << "the value goes on as typed";
  // A backend failure marks the task Failed and puts its text in Err.
  EXPECT_EQ(tasks->Snapshot()[0].State, tasks::State::Failed);
  tasks->SetOnComplete({});
}

TEST(WSLVersionSummary, EnglishAndChineseOutput) {
  // CRLF endings are accepted, and WSLg, MSRDC and Direct3D lines are ignored.
  const WSLVersions english = parseWSLVersions(
      "WSL version: 2.3.26.0\r\nKernel version: 5.15.167.4-1\nWSLg version: 1.0.65\n"
      "MSRDC version: 1.2.5620\nDirect3D version: 1.611.1-81528511\nWindows version: "
      "10.0.22631.4602\n");
  EXPECT_EQ(english, (WSLVersions{"2.3.26.0", "5.15.167.4-1", "10.0.22631.4602"}));
  // Fullwidth colons separate label and value here.
  const WSLVersions chinese = parseWSLVersions(
      "WSL 版本： 2.3.26.0\n内核版本： 5.15.167.4-1\nWSLg 版本： 1.0.65\nWindows 版本： "
      "10.0.26100.1\n");
  EXPECT_EQ(chinese, (WSLVersions{"2.3.26.0", "5.15.167.4-1", "10.0.26100.1"}));
  // Only the first of each; empty values and lines without a colon skipped;
  // the earlier of the two colons splits.
  const WSLVersions odd = parseWSLVersions(
      "WSL version:\nno colon here\nWSL version: 1.0\nWSL version: 9.9\nKernel：a:b\n");
  EXPECT_EQ(odd, (WSLVersions{"1.0", "a:b", ""}));
  EXPECT_EQ(parseWSLVersions(""), WSLVersions{});
}

TEST(DistroArt, FragmentsInTableOrderOnOsIdAndName) {
  const theme::designTokens p = theme::tokensFor(true, theme::Dark);
  const theme::Color arch = *theme::parseColor("#36C1DD");
  const theme::Color ubuntu = *theme::parseColor("#E97343");
  struct Case {
    const char* name;
    const char* osID;
    theme::Color color;
    size_t lines;
  };
  // osID is checked before name, and matching ignores case ("UBUNTU"). The large art has 19 lines,
  // the others 7, and an unknown name falls back to the theme's Accent colour.
  const Case cases[] = {
      {"Ubuntu-24.04", "arch", arch, 19},  // "arch" is tested first
      {"Ubuntu-24.04", "", ubuntu, 7},
      {"my-box", "UBUNTU", ubuntu, 7},
      {"openSUSE-Tumbleweed", "", *theme::parseColor("#5CCB89"), 7},
      {"NixOS", "", *theme::parseColor("#B58EED"), 7},
      {"kali-linux", "", arch, 7},
      {"work", "", p.Accent, 7},
  };
  for (const Case& c : cases) {
    const distroArt art = distroASCII(c.name, c.osID, p);
    EXPECT_EQ(art.color, c.color) << c.name << " " << c.osID;
    EXPECT_EQ(art.lines.size(), c.lines) << c.name;
    for (std::string_view line : art.lines) {
      // Width limit in bytes: 38 for the large art, 18 for the small art.
      EXPECT_LE(line.size(), c.lines == 19 ? 38u : 18u) << c.name << ": " << line;
    }
  }
  EXPECT_EQ(distroASCII("kali-linux", "", p).lines.back(), "");
}

TEST(DistroArt, EmblemLetter) {
  const theme::designTokens p = theme::tokensFor(true, theme::Dark);
  // Empty and all-space names fall back to "L".
  EXPECT_EQ(distroEmblem("", p).letter, "L");
  EXPECT_EQ(distroEmblem("   ", p).letter, "L");
  // Leading spaces are skipped and the letter is uppercased.
  EXPECT_EQ(distroEmblem("  ubuntu", p).letter, "U");
  // A multibyte UTF-8 character is taken whole.
  EXPECT_EQ(distroEmblem("中文发行版", p).letter, "中");
  // A cut-short sequence is one byte on its own; the letter after it stays out.
  EXPECT_EQ(distroEmblem("\xE4\xB8x", p).letter, "\xE4");
  // The emblem also carries the name's art colour.
  EXPECT_EQ(distroEmblem("debian", p).art.color, *theme::parseColor("#E05A6D"));
}

class ShowcaseRows : public ::testing::Test {
 protected:
  std::map<std::string, std::string> rows(const wsl::Distro& d) {
    std::map<std::string, std::string> out;
    // A map loses row order, so order is checked separately from the list.
    for (const ffRow& r : fastfetchRows(*app, d)) out[r.key] = r.val;
    return out;
  }
  std::unique_ptr<App> app = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
};

TEST_F(ShowcaseRows, RunningWithSummaryAndSamples) {
  app->Settings.Language = "en";
  // English labels make keys such as "Disk (/)" predictable.
  app->applySettingsFields();
  // The padded path checks that the Path row is trimmed.
  wsl::Distro d = distro("Arch", wsl::State::Running, "{g}", "  C:\\WSL\\Arch  ");
  app->Resources["Arch"] =
      wsl::Resources{.Memory = "MemTotal:       8000000 kB\nMemAvailable:   6000000 kB",
                     .Disk =
                         "Filesystem Size Used Avail Use% Mounted on\n"
                         "/dev/sdc 251G 12G 227G 5% /",
                     .Load = "0.10 0.20 0.15 1/200 300"};
  app->Distros = {d};  // labels are built for listed distributions
  // Memory, Disk and Load labels come from these raw samples.
  app->RebuildResourceLabels();
  app->DetailsPage.Info.Fetch = wsl::FastfetchInfo{.OS = "Arch Linux",
                                                   .Kernel = "6.6",
                                                   .Uptime = "5 mins",
                                                   .Shell = "zsh",
                                                   .LocalIP = "10.0.0.2",
                                                   .Live = true};
  app->System.Versions = {.WSL = "2.3.26.0", .Kernel = "5.15", .Windows = "10.0.1"};
  app->DetailsPage.Info.VHDKnown = true;
  app->DetailsPage.Info.VHDBytes = 5LL << 30;
  app->DetailsPage.Info.VHDCapacityKnown = true;
  // 5 × 2^30 bytes over 2^40 gives "5.0 GiB / 1.0 TiB".
  app->DetailsPage.Info.VHDCapacity = 1LL << 40;

  const std::vector<ffRow> ordered = fastfetchRows(*app, d);
  std::vector<std::string> keys;
  for (const ffRow& r : ordered) keys.push_back(r.key);
  // Packages is not set in Fetch, so it has no row.
  EXPECT_EQ(keys, (std::vector<std::string>{"OS", "Host", "Kernel", "Uptime", "Shell", "Memory",
                                            "Disk (/)", "Load", "VHD", "Local IP", "Path"}));
  auto r = rows(d);
  EXPECT_EQ(r["OS"], "Arch Linux");
  // Host joins "WSL 2", the WSL version and "Win " plus the Windows version.
  EXPECT_EQ(r["Host"], "WSL 2 · 2.3.26.0 · Win 10.0.1");
  EXPECT_EQ(r["Kernel"], "6.6");
  EXPECT_EQ(r["VHD"], "5.0 GiB / 1.0 TiB");
  EXPECT_EQ(r["Path"], "C:\\WSL\\Arch");
  EXPECT_NE(r["Memory"].find(" ("), std::string::npos) << r["Memory"];
  // The Load row reuses the resource-metric label.
  EXPECT_EQ(r["Load"], app->resourceMetrics(d).Load.Value);
}

TEST_F(ShowcaseRows, StoppedWithoutSummaryFallsBack) {
  app->Settings.Language = "en";
  app->applySettingsFields();
  wsl::Distro d = distro("Debian", wsl::State::Stopped);
  app->Resources["Debian"] = wsl::Resources{.Load = "0.10 0.20 0.15 1/200 300"};
  app->System.Versions = {.Kernel = "5.15.167.4-1"};
  // A multi-line LinuxOS is rejected, so OS falls back to name plus " (WSL 2)".
  app->DetailsPage.Info.LinuxOS = "Debian GNU/Linux 12\nextra line";
  app->DetailsPage.Info.VHDKnown = true;
  app->DetailsPage.Info.VHDBytes = 5LL << 30;

  auto r = rows(d);
  EXPECT_EQ(r["OS"], "Debian (WSL 2)") << "a multi-line LinuxOS is not used";
  EXPECT_EQ(r["Host"], "WSL 2");
  // With no summary, Kernel comes from the system versions.
  EXPECT_EQ(r["Kernel"], "5.15.167.4-1");
  EXPECT_EQ(r["Uptime"], app->t("distro.stopped"));
  // Without a known capacity, only the used size shows.
  EXPECT_EQ(r["VHD"], "5.0 GiB");
  // A stopped distribution shows no sample rows, even though Resources still holds a Load string.
  for (const char* absent : {"Memory", "Disk (/)", "Load", "Packages", "Local IP", "Path"}) {
    EXPECT_FALSE(r.contains(absent)) << absent;
  }

  // A single-line LinuxOS is used as it is.
  app->DetailsPage.Info.LinuxOS = "Debian GNU/Linux 12";
  EXPECT_EQ(rows(d)["OS"], "Debian GNU/Linux 12");
}

}  // namespace
}  // namespace quill::app
