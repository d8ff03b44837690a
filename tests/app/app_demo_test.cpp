// The demo backend: three simulated distributions and every operation.
#include <gtest/gtest.h>

#include "app/core/demo.h"
#include "app_fakes.h"
#include "mirror/config.h"

namespace quill::app {
namespace {

using test::distro;

// Each test gets a fresh Demo, so changes made by one test never reach another; the helpers
// re-read List on every call and so always see the current state.
class DemoTest : public ::testing::Test {
 protected:
  Demo demo;
  Context ctx = Context::background();

  // value() assumes List succeeds; the demo list is never expected to fail here.
  std::vector<wsl::Distro> list() { return demo.List(ctx).value(); }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& d : list()) out.push_back(d.Name);
    return out;
  }
  // Returns the first entry with that name, so with duplicates the earlier one wins; a miss
  // records a non-fatal failure and returns an empty Distro, so the test goes on.
  wsl::Distro find(std::string_view name) {
    for (const auto& d : list()) {
      if (d.Name == name) return d;
    }
    ADD_FAILURE() << "no " << name;
    return {};
  }
};

// The starting order is archlinux, Ubuntu, Debian; only archlinux is the default, and only Debian
// is stopped.
TEST_F(DemoTest, StartsWithThreeDistributions) {
  auto ds = list();
  ASSERT_EQ(ds.size(), 3u);
  EXPECT_EQ(ds[0], (wsl::Distro{"archlinux", "demo-arch", R"(D:\linux\archlinux)",
                                wsl::State::Running, 2, true}));
  EXPECT_EQ(ds[1], (wsl::Distro{"Ubuntu", "demo-ubuntu", R"(D:\linux\ubuntu)", wsl::State::Running,
                                2, false}));
  EXPECT_EQ(ds[2], (wsl::Distro{"Debian", "demo-debian", R"(D:\linux\debian)", wsl::State::Stopped,
                                2, false}));
  auto online = demo.Online(ctx).value();
  EXPECT_EQ(online, (std::vector<wsl::Online>{{"Ubuntu-24.04", "Ubuntu 24.04 LTS"},
                                              {"Debian", "Debian GNU/Linux"}}));
}

TEST_F(DemoTest, StartingDebianMakesItRunningAndSampleable) {
  // A stopped distribution has no resource sample, so Resources fails until it is started.
  EXPECT_EQ(demo.Resources(ctx, find("Debian")).error().message(), "演示模式：未运行");
  // test::distro builds only a name and state, so the demo must match entries by name, not by ID
  // or path.
  ASSERT_TRUE(demo.Lifecycle(ctx, "start", distro("Debian")));
  wsl::Distro debian = find("Debian");
  EXPECT_EQ(debian.State, wsl::State::Running);
  // Every running distribution shares the DemoMemory and DemoDisk samples and the same fixed load
  // figures.
  auto r = demo.Resources(ctx, debian);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (wsl::Resources{std::string(DemoMemory), std::string(DemoDisk), "0.10 0.20 0.15"}));

  // Fastfetch of a started distribution other than archlinux: the Ubuntu sample.
  auto ff = demo.FetchFastfetch(ctx, debian);
  ASSERT_TRUE(ff);
  EXPECT_EQ(ff->Host, "Debian");
  EXPECT_EQ(ff->OS, "Ubuntu 24.04.1 LTS x86_64");
  EXPECT_EQ(ff->OSID, "ubuntu");
  EXPECT_EQ(ff->Packages, "842 (dpkg)");
  EXPECT_TRUE(ff->Live);
  // Only archlinux gets the Arch sample; every other running distribution gets the Ubuntu one.
  auto arch = demo.FetchFastfetch(ctx, find("archlinux"));
  EXPECT_EQ(arch->OS, "Arch Linux x86_64");
  EXPECT_EQ(arch->Packages, "614 (pacman)");
}

TEST_F(DemoTest, LifecycleOperations) {
  // Setting a new default clears the flag on the old one, so at most one entry is the default.
  ASSERT_TRUE(demo.Lifecycle(ctx, "default", distro("Ubuntu")));
  EXPECT_FALSE(find("archlinux").Default);
  EXPECT_TRUE(find("Ubuntu").Default);

  ASSERT_TRUE(demo.Lifecycle(ctx, "stop", distro("Ubuntu")));
  EXPECT_EQ(find("Ubuntu").State, wsl::State::Stopped);
  // Restart works from the stopped state and leaves the distribution running.
  ASSERT_TRUE(demo.Lifecycle(ctx, "restart", distro("Ubuntu")));
  EXPECT_EQ(find("Ubuntu").State, wsl::State::Running);

  // Shutdown ignores its distribution argument and stops every entry.
  ASSERT_TRUE(demo.Lifecycle(ctx, "shutdown", wsl::Distro{}));
  for (const auto& d : list()) EXPECT_EQ(d.State, wsl::State::Stopped) << d.Name;

  // Unregister removes the entry and keeps the others in their order.
  ASSERT_TRUE(demo.Lifecycle(ctx, "unregister", distro("archlinux")));
  EXPECT_EQ(names(), (std::vector<std::string>{"Ubuntu", "Debian"}));

  // An unknown operation fails with a message that names it, and a known operation on a missing
  // distribution fails as well.
  EXPECT_EQ(demo.Lifecycle(ctx, "kill", distro("Ubuntu")).error().message(),
            "演示模式未实现: kill");
  EXPECT_EQ(demo.Lifecycle(ctx, "stop", distro("Fedora")).error().message(),
            "演示模式中不存在该发行版");
}

TEST_F(DemoTest, InstallImportAndCloneAppendStoppedEntries) {
  // Install appends a new entry even when one of that name already exists.
  ASSERT_TRUE(demo.Install(ctx, "Ubuntu"));  // no duplicate check
  ASSERT_TRUE(demo.Import(ctx, "Imported", "/x", "/a.tar"));
  ASSERT_TRUE(demo.Clone(ctx, find("Debian"), "Copy", "/y"));
  EXPECT_EQ(names(), (std::vector<std::string>{"archlinux", "Ubuntu", "Debian", "Ubuntu",
                                               "Imported", "Copy"}));
  // The installed copy is index 3: stopped, WSL 2, with no ID or path.
  wsl::Distro added = list()[3];
  EXPECT_EQ(added, (wsl::Distro{"Ubuntu", "", "", wsl::State::Stopped, 2, false}));
  // Look-ups by name find the first of two.
  ASSERT_TRUE(demo.Lifecycle(ctx, "stop", distro("Ubuntu")));
  EXPECT_EQ(list()[1].State, wsl::State::Stopped);
  EXPECT_EQ(list()[3].State, wsl::State::Stopped);

  // An empty name fails Import and Clone, and an empty path fails Export, before anything is
  // added.
  EXPECT_EQ(demo.Import(ctx, "", "/x", "/a").error().message(), "演示模式：名称不能为空");
  EXPECT_EQ(demo.Clone(ctx, find("Debian"), "", "/y").error().message(), "演示模式：名称不能为空");
  EXPECT_EQ(demo.Export(ctx, find("Debian"), "", wsl::ExistingFile::Keep).error().message(),
            "演示模式：路径不能为空");
  EXPECT_TRUE(demo.Export(ctx, find("Debian"), "/tmp/x.tar", wsl::ExistingFile::Keep));
}

TEST_F(DemoTest, ManageMovesAndConverts) {
  ASSERT_TRUE(demo.Manage(ctx, distro("Debian"), wsl::ManageOp::Move, R"(E:\wsl\debian)"));
  EXPECT_EQ(find("Debian").Path, R"(E:\wsl\debian)");
  ASSERT_TRUE(demo.Manage(ctx, distro("Debian"), wsl::ManageOp::Version, "1"));
  EXPECT_EQ(find("Debian").Version, 1);
  // Each value is applied after a reset to 1, so every check proves a change; any value other than
  // "1", including "3" and empty, gives version 2.
  for (std::string_view value : {"2", "3", ""}) {
    ASSERT_TRUE(demo.Manage(ctx, distro("Debian"), wsl::ManageOp::Version, "1"));
    ASSERT_TRUE(demo.Manage(ctx, distro("Debian"), wsl::ManageOp::Version, value));
    EXPECT_EQ(find("Debian").Version, 2) << value;
  }
  auto before = list();
  // Resize reports success but leaves the list unchanged.
  ASSERT_TRUE(demo.Manage(ctx, distro("Debian"), wsl::ManageOp::Resize, "256GB"));
  EXPECT_EQ(list(), before);
  EXPECT_EQ(demo.Manage(ctx, distro("Nope"), wsl::ManageOp::Move, "x").error().message(),
            "演示目标不存在");
}

TEST_F(DemoTest, ReadOnlyAndNoOpOperations) {
  // The config text is fixed and does not depend on the distribution.
  EXPECT_EQ(demo.ReadDistroConfig(ctx, find("Debian")).value(), "[boot]\nsystemd = true\n");
  // Write reports a fixed message instead of a written file.
  EXPECT_EQ(demo.WriteDistroConfig(ctx, find("Debian"), "[x]").value(),
            "/etc/wsl.conf.bak-demo（演示，未写入）");
  actions::Action a{.ID = "a", .Name = "n", .Command = "uname -a", .Scope = "all"};
  // The action is not run; the reply only echoes its command.
  EXPECT_EQ(demo.RunAction(ctx, a, find("Ubuntu")).value(), "演示模式：未执行 uname -a");
  EXPECT_TRUE(demo.Launch(ctx, "terminal", find("Ubuntu"), ""));

  // Seven flags, and only the sixth is false.
  EXPECT_EQ(demo.Capabilities(ctx).value(),
            (wsl::Capabilities{true, true, true, true, true, false, true}));
  // Details returns the info and a status together; the status is true on success.
  auto [info, err] = demo.Details(ctx, find("Ubuntu"));
  ASSERT_TRUE(err);
  EXPECT_EQ(info.ID, "demo-ubuntu");
  EXPECT_EQ(info.Path, R"(D:\linux\ubuntu)");
  EXPECT_EQ(info.WSLVersion,
            "WSL 版本: 3.0.5.0\n内核版本: 6.18.58.1-1\nWindows 版本: 10.0.22621.5335");
  // 16106127360 is 15 × 1073741824 (15 GiB) and 1099511627776 is 1 TiB; both sizes are marked
  // known, while the VHD path stays empty.
  EXPECT_EQ(info.VHDBytes, 16106127360);
  EXPECT_TRUE(info.VHDKnown);
  EXPECT_EQ(info.VHDCapacity, 1099511627776);
  EXPECT_TRUE(info.VHDCapacityKnown);
  EXPECT_EQ(info.VHDPath, "");

  // The fixture is fresh, so Debian is stopped again and fastfetch fails as Resources did.
  EXPECT_EQ(demo.FetchFastfetch(ctx, find("Debian")).error().message(), "演示模式：未运行");
}

// The simulated mirror service: what the real downloader would report, in
// its order, with nothing fetched; the pace is taken out.
class DemoMirrorTest : public DemoTest {
 protected:
  // Replaces the demo's pacing delay so the test never sleeps; it counts the calls and fails on a
  // cancelled context, which is how a cancelled install stops.
  void SetUp() override {
    demo.Pause = [this](const Context& c, std::chrono::milliseconds) -> Status {
      ++pauses;
      if (auto err = c.err()) return fail(*err);
      return ok();
    };
  }
  int pauses = 0;
};

TEST_F(DemoMirrorTest, ProbesTheEnabledSourcesWithStableFigures) {
  mirror::Config c = mirror::BuiltinConfig();
  ASSERT_GE(c.Sources.size(), 2u);
  // Disabling one source shows that only enabled sources are probed.
  c.Sources[1].Enabled = false;
  std::vector<std::string> reported;
  auto first = demo.ProbeMirrors(
      ctx, c.Sources, [&](const mirror::ProbeResult& r) { reported.push_back(r.Source.ID); });
  // One result per enabled source, and the callback fires once for each result.
  ASSERT_EQ(first.size(), c.Sources.size() - 1);
  ASSERT_EQ(reported.size(), first.size());
  for (const mirror::ProbeResult& r : first) {
    EXPECT_NE(r.Source.ID, c.Sources[1].ID) << "a disabled source is not probed";
    EXPECT_TRUE(r.Error.empty()) << r.Source.ID;
    // Latency stays between 20 and 400 ms, and throughput is above 1048576 bytes per second (1
    // MiB/s).
    EXPECT_GE(r.Latency, std::chrono::milliseconds(20)) << r.Source.ID;
    EXPECT_LE(r.Latency, std::chrono::milliseconds(400)) << r.Source.ID;
    EXPECT_GT(r.BytesPerSecond, 1048576.0) << r.Source.ID;
  }
  EXPECT_FALSE(mirror::Rank(first).empty());
  // An empty callback is accepted, and each source gets the same figures on the second run.
  auto again = demo.ProbeMirrors(ctx, c.Sources, {});
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(again[i].Latency, first[i].Latency) << "a source keeps its figures";
    EXPECT_EQ(again[i].BytesPerSecond, first[i].BytesPerSecond);
  }
}

TEST_F(DemoMirrorTest, InstallDownloadsWithProgressVerifiesAndImportsOnce) {
  mirror::Config c = mirror::BuiltinConfig();
  // 64 hex characters, the length of a SHA-256 digest; the Verified report echoes it back.
  c.SHA256 = std::string(64, 'a');
  std::vector<mirror::Progress> reports;
  int results = 0;
  ASSERT_TRUE(demo.InstallFromMirrors(
      ctx, c, "Ubuntu-24.04", "/srv/wsl/Ubuntu-24.04",
      [&](const mirror::ProbeResult&) { ++results; },
      [&](const mirror::Progress& p) { reports.push_back(p); }));
  EXPECT_GT(results, 0);
  // At least five reports: Probing, two or more Downloading, then Verified, Importing and Done.
  ASSERT_GE(reports.size(), 5u);
  EXPECT_EQ(reports.front().Phase, mirror::phase::Probing);
  // Downloading reports count up to the total, then verified, importing, done.
  int64_t last = 0;
  size_t i = 1;
  // The loop stops at the first report that is not Downloading, leaving i on it. With three
  // Downloading reports, i is 4 and the total is 7.
  for (; i < reports.size() && reports[i].Phase == mirror::phase::Downloading; ++i) {
    EXPECT_GT(reports[i].Done, last);
    EXPECT_GT(reports[i].Total, 0);
    last = reports[i].Done;
  }
  EXPECT_GT(i, 2u) << "several progress steps";
  // Exactly three reports follow the downloads.
  ASSERT_EQ(reports.size(), i + 3);
  // The last Downloading report reaches the total, and Done repeats that count.
  EXPECT_EQ(last, reports[i - 1].Total);
  EXPECT_EQ(reports[i].Phase, mirror::phase::Verified);
  EXPECT_EQ(reports[i].Message, c.SHA256) << "the digest it verified";
  EXPECT_EQ(reports[i + 1].Phase, mirror::phase::Importing);
  EXPECT_EQ(reports[i + 2].Phase, mirror::phase::Done);
  EXPECT_EQ(reports[i + 2].Total, last);
  EXPECT_EQ(names().back(), "Ubuntu-24.04");
  EXPECT_GT(pauses, 0) << "the run is paced for a person to watch";

  // A cancelled run stops at its next step and imports nothing.
  Context cancelled = Context::background().withCancel();
  cancelled.cancel();
  Status stopped = demo.InstallFromMirrors(cancelled, c, "Other", "/srv/wsl/Other", {}, {});
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().is(ErrorKind::Canceled));
  EXPECT_EQ(names().back(), "Ubuntu-24.04");
}

}  // namespace
}  // namespace quill::app
