// Snapshots (fetching and applying, with the selection rules) and the
// resource labels and meters computed from them.
#include <gtest/gtest.h>

#include "app/core/app.h"
#include "app/core/snapshot.h"
#include "app_fakes.h"
#include "i18n/i18n.h"

namespace quill::app {
namespace {

using test::distro;

// A /proc/meminfo sample: the total of 16384000 kB is 15.6 GiB, and used is total minus available,
// 8192000 kB or 7.8 GiB, which gives the Proc case its memory label.
constexpr std::string_view MemInfo = "MemTotal:       16384000 kB\nMemAvailable:    8192000 kB";
// A df sample with its header row. The row's used and size columns give the disk label 12.0 GiB /
// 251 GiB, and its 5% use column gives the suffix.
constexpr std::string_view Df =
    "Filesystem      Size  Used Avail Use% Mounted on\n/dev/sdc        251G   12G  227G   5% /";
// A /proc/loadavg line: only the first three averages reach the label, joined with slashes, and
// the run-queue and last-process fields are dropped.
constexpr std::string_view LoadAvg = "0.52 0.58 0.59 1/234 5678";

// --- fetching ---

TEST(FetchSnapshot, ListFailureFailsTheWholeSnapshot) {
  // The list fails, so the error comes back, no distributions are kept and no resource sample is
  // asked for.
  test::FakeBackend b;
  b.list = fail("wsl.exe 未安装");
  auto [s, err] = FetchSnapshot(Context::background(), b);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().message(), "wsl.exe 未安装");
  EXPECT_TRUE(s.Distros.empty());
  EXPECT_EQ(b.count("Resources"), 0);
}

// Only the non-stopped distributions are sampled, in listing order. Arch has no scripted sample
// and Fedora's sample fails; each becomes "name: message", joined by "; " in the Note, while the
// snapshot itself still succeeds.
TEST(FetchSnapshot, WithoutTheBatchExtensionSamplesRunningOnesOneByOne) {
  test::FakeBackend b;
  b.list = std::vector{distro("Ubuntu"), distro("Debian", wsl::State::Stopped), distro("Arch"),
                       distro("Fedora")};
  b.resources["Ubuntu"] = wsl::Resources{"m", "d", "l"};
  b.resources["Fedora"] = fail("超时");
  auto [s, err] = FetchSnapshot(Context::background(), b);
  ASSERT_TRUE(err);
  EXPECT_EQ(s.Distros.size(), 4u);
  EXPECT_EQ(s.Resources.size(), 1u);
  EXPECT_EQ(s.Resources["Ubuntu"].Memory, "m");
  EXPECT_EQ(s.Note, "Arch: no sample; Fedora: 超时");
  EXPECT_EQ(b.calls(), (std::vector<std::string>{"List", "Resources Ubuntu", "Resources Arch",
                                                 "Resources Fedora"}));
}

TEST(FetchSnapshot, UsesTheBatchExtensionWhenOffered) {
  // The batch extension is offered, so one BatchResources call covers both distributions, and its
  // note passes through unchanged.
  test::BatchFakeBackend b;
  b.list = std::vector{distro("Ubuntu"), distro("Arch")};
  b.batch.ByName["Ubuntu"] = wsl::Resources{"m", "d", "l"};
  b.batch.Note = "Arch: boom";
  auto [s, err] = FetchSnapshot(Context::background(), b);
  ASSERT_TRUE(err);
  EXPECT_EQ(s.Note, "Arch: boom");
  EXPECT_EQ(b.calls(), (std::vector<std::string>{"List", "BatchResources 2"}));
}

TEST(FetchSnapshot, CancellationDuringTheResourcePhaseFailsIt) {
  test::FakeBackend b;
  b.list = std::vector{distro("Ubuntu"), distro("Arch")};
  // A cancellable context that the list callback cancels, so the phase after the list sees it and
  // returns a Canceled error.
  Context ctx = Context::background().withCancel();
  b.resources["Ubuntu"] = wsl::Resources{"m", "d", "l"};
  // Cancelled while the list comes back: nothing is sampled after that.
  b.onList = [ctx] { ctx.cancel(); };
  auto [s, err] = FetchSnapshot(ctx, b);
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().is(ErrorKind::Canceled));
  EXPECT_EQ(b.count("Resources"), 0);
}

// --- applying ---

class ApplySnapshotTest : public ::testing::Test {
 protected:
  // An App over a fake backend with its other three arguments null; LoadDetails is replaced so the
  // tests can count detail reloads.
  std::unique_ptr<App> app = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  int loads = 0;
  void SetUp() override {
    app->pages.LoadDetails = [this](App&) { ++loads; };
  }
};

TEST_F(ApplySnapshotTest, IdenticalSnapshotsReportNoChange) {
  Snapshot s{{distro("Ubuntu")}, {{"Ubuntu", wsl::Resources{std::string(MemInfo), "", ""}}}, ""};
  app->Loading = true;
  // ApplySnapshot returns whether anything changed. The first apply ends loading, and the
  // identical second one reports nothing.
  EXPECT_TRUE(app->ApplySnapshot(s));
  EXPECT_FALSE(app->Loading);
  EXPECT_EQ(app->ResourceLabels.size(), 1u);
  EXPECT_FALSE(app->ApplySnapshot(s));

  // Only the note differs, which still counts as a change and replaces ResourceNote.
  s.Note = "Arch: x";
  EXPECT_TRUE(app->ApplySnapshot(s));
  EXPECT_EQ(app->ResourceNote, "Arch: x");
  app->ListErr = "earlier failure";
  EXPECT_TRUE(app->ApplySnapshot(s));  // same data, but the error goes away
  EXPECT_EQ(app->ListErr, "");
}

TEST_F(ApplySnapshotTest, TheFirstSnapshotOfAnEmptySystemEndsLoading) {
  app->Loading = true;
  // Even an empty snapshot is a change the first time, because it clears Loading; applying it
  // again changes nothing.
  EXPECT_TRUE(app->ApplySnapshot(Snapshot{}));
  EXPECT_FALSE(app->Loading);
  EXPECT_FALSE(app->ApplySnapshot(Snapshot{}));
}

TEST_F(ApplySnapshotTest, SelectionOfAVanishedNameIsDropped) {
  // Arch gets selected with its config loaded and its details open; once it vanishes from the
  // list, all three are reset.
  app->ApplySnapshot({{distro("Ubuntu"), distro("Arch")}, {}, ""});
  app->Selected = "Arch";
  app->ConfigPage.Loaded = true;
  app->DetailsPage.Open = true;
  app->ApplySnapshot({{distro("Ubuntu")}, {}, ""});
  EXPECT_EQ(app->Selected, "");
  EXPECT_FALSE(app->ConfigPage.Loaded);
  EXPECT_FALSE(app->DetailsPage.Open);
}

TEST_F(ApplySnapshotTest, ReimportedUnderTheSameName) {
  // Here distro takes a name, state, ID and path: the same name with a new ID and path stands for
  // another installation.
  wsl::Distro before = distro("Ubuntu", wsl::State::Running, "{old}", "C:\\a");
  wsl::Distro after = distro("Ubuntu", wsl::State::Running, "{new}", "C:\\b");
  app->ApplySnapshot({{before}, {}, ""});

  // Its configuration was never read: the selection stays, details reload
  // and the management form starts afresh for the new installation.
  app->Selected = "Ubuntu";
  app->DetailsPage.ManageOp = wsl::ManageOp::User;
  app->DetailsPage.ManageValue = "alice";
  app->ApplySnapshot({{after}, {}, ""});
  EXPECT_EQ(app->Selected, "Ubuntu");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(app->DetailsPage.ManageValue, "");
  // ManageOp goes back to Move and the typed value is cleared, so the form starts afresh.
  EXPECT_EQ(app->DetailsPage.ManageOp, wsl::ManageOp::Move);

  // Its configuration was read from the old installation: dropped.
  app->ConfigPage.Identity = identity(after);
  // The config now belongs to the new installation, so going back to the old one drops both the
  // selection and the config. No reload happens, because nothing stays selected.
  app->ConfigPage.Loaded = true;
  app->ApplySnapshot({{before}, {}, ""});
  EXPECT_EQ(app->Selected, "");
  EXPECT_FALSE(app->ConfigPage.Loaded);
  EXPECT_EQ(loads, 1);
}

// The system summary comes from a running distribution only: the details
// load again when the selected one starts or stops, not on other changes,
// and the management form keeps what the user typed.
TEST_F(ApplySnapshotTest, DetailsReloadWhenTheSelectionStartsOrStops) {
  using wsl::State;
  // Each row is from, to and the expected reload count. A reload happens exactly when one side of
  // the change is Running, so Stopped to Transition and Running to Running give none.
  const std::tuple<State, State, int> cases[] = {
      {State::Running, State::Stopped, 1},    {State::Stopped, State::Running, 1},
      {State::Transition, State::Running, 1}, {State::Running, State::Transition, 1},
      {State::Stopped, State::Transition, 0}, {State::Running, State::Running, 0},
  };
  for (const auto& [from, to, want] : cases) {
    app->ApplySnapshot({{distro("Ubuntu", from, "{u}"), distro("Arch", to, "{a}")}, {}, ""});
    app->Selected = "Ubuntu";
    loads = 0;
    // The config page matches the current installation, so only the state change can trigger a
    // reload.
    app->ConfigPage.Identity = identity(app->Distros[0]);
    app->DetailsPage.ManageOp = wsl::ManageOp::Resize;
    app->DetailsPage.ManageValue = "256GB";
    // The other distribution changes too, so every case is a change.
    app->ApplySnapshot({{distro("Ubuntu", to, "{u}"), distro("Arch", from, "{a}")}, {}, "x"});
    EXPECT_EQ(app->Selected, "Ubuntu");
    EXPECT_EQ(loads, want) << wsl::stateName(from) << " -> " << wsl::stateName(to);
    EXPECT_EQ(app->DetailsPage.ManageValue, "256GB");
    EXPECT_EQ(app->DetailsPage.ManageOp, wsl::ManageOp::Resize);
  }
}

// --- labels and meters ---

struct LabelCase {
  std::string name;
  wsl::Resources sample;
  ResourceTexts labels;
  // PrintTo makes gtest show only the case name instead of dumping the whole struct.
  friend void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }
};

class LabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTest, FormatsEachSample) {
  auto a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  // English is set, so the fallback text matches the "Unavailable" strings in the table below.
  a->Lang = "en";
  a->Distros = {distro("U")};
  a->Resources["U"] = GetParam().sample;
  a->RebuildResourceLabels();
  EXPECT_EQ(a->ResourceLabels["U"], GetParam().labels);
}

// AvailableAboveTotal clamps used at zero. Unshaped texts are only trimmed. A meminfo without
// MemTotal and a df row too short both stay raw, as does a load with two fields, while three load
// fields are still joined. Parts that are only whitespace become Unavailable.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTest,
    ::testing::Values(
        LabelCase{"Proc",
                  {std::string(MemInfo), std::string(Df), std::string(LoadAvg)},
                  {"7.8 GiB / 15.6 GiB", "12.0 GiB / 251 GiB · 5%", "0.52 / 0.58 / 0.59"}},
        LabelCase{"AvailableAboveTotal",
                  {"MemTotal: 1048576 kB\nMemAvailable: 2000000 kB", "", ""},
                  {"0.0 GiB / 1.0 GiB", "Unavailable", "Unavailable"}},
        LabelCase{"Unshaped",
                  {"  演示内存 1.2 GB ", "演示磁盘 12 GB / 64 GB", "0.10 0.20"},
                  {"演示内存 1.2 GB", "演示磁盘 12 GB / 64 GB", "0.10 0.20"}},
        LabelCase{"NoMemTotal",
                  {"MemAvailable: 100 kB", "Filesystem Size\n/dev/x 1G", "0.1 0.2 0.3"},
                  {"MemAvailable: 100 kB", "Filesystem Size\n/dev/x 1G", "0.1 / 0.2 / 0.3"}},
        LabelCase{"Blank", {" \n", "", "\t"}, {"Unavailable", "Unavailable", "Unavailable"}}),
    [](const auto& tc) { return tc.param.name; });

// No language is set, so the labels come from the zh table. A stopped distribution shows the
// stopped text in all three labels even though a sample exists, and one with no sample shows
// unavailable; no other keys appear.
TEST(ResourceLabels, StoppedAndUnsampledDistributions) {
  auto a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  a->Distros = {distro("Stopped", wsl::State::Stopped), distro("Missing")};
  a->Resources["Stopped"] = wsl::Resources{std::string(MemInfo), "", ""};
  a->RebuildResourceLabels();
  std::string stopped(i18n::T("zh", "resource.stopped"));
  std::string unavailable(i18n::T("zh", "resource.unavailable"));
  EXPECT_EQ(a->ResourceLabels["Stopped"], (ResourceTexts{stopped, stopped, stopped}));
  EXPECT_EQ(a->ResourceLabels["Missing"], (ResourceTexts{unavailable, unavailable, unavailable}));
  EXPECT_EQ(a->ResourceLabels.size(), 2u);
}

TEST(ResourceMetrics, BarsFromMeminfoAndDf) {
  auto a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  wsl::Distro u = distro("U");
  a->Distros = {u};
  // The memory ratio is used over total, (1000 − 250) / 1000 = 0.75, and the disk ratio is 87G
  // used of 100G = 0.87. The load never gets a bar.
  a->Resources["U"] = wsl::Resources{
      "MemTotal: 1000 kB\nMemAvailable: 250 kB",
      "Filesystem Size Used Avail Use% Mounted\n/dev/x 100G 87G 13G 87% /", "0.1 0.2 0.3"};
  a->RebuildResourceLabels();
  ResourceMetrics m = a->resourceMetrics(u);
  EXPECT_TRUE(m.Memory.HasBar);
  EXPECT_FLOAT_EQ(m.Memory.Ratio, 0.75f);
  EXPECT_EQ(m.Memory.Percent, "75%");
  EXPECT_EQ(m.Memory.Value, a->ResourceLabels["U"].Memory);
  EXPECT_TRUE(m.Disk.HasBar);
  EXPECT_FLOAT_EQ(m.Disk.Ratio, 0.87f);
  EXPECT_EQ(m.Disk.Percent, "87%");
  EXPECT_EQ(m.Disk.Value, "87.0 GiB / 100 GiB");  // without the percentage
  EXPECT_FALSE(m.Load.HasBar);
  EXPECT_EQ(m.Load.Value, "0.1 / 0.2 / 0.3");
}

// The disk bar is used over size; df's use column (which leaves out the
// blocks reserved for root) only stands in when the sizes are unreadable.
TEST(ResourceMetrics, DiskBarIsUsedOverSize) {
  struct Case {
    const char* line;
    const char* value;
    bool bar;
    float ratio;
    const char* percent;
    const char* label;
  };
  // Used over size wins over df's column: 50G of 100G is 50% though df says 56%, 32.7 of 1007 is
  // 0.0325 shown as 3%, and 512 MiB of 2.0 TiB is 0.000244 shown as 0%. Sizes of 100 or more print
  // without a decimal. A zero size gives no ratio. Unreadable sizes fall back to the use column,
  // and with "-" there too there is no bar.
  const Case cases[] = {
      {"/dev/sdc 100G 50G 40G 56% /", "50.0 GiB / 100 GiB", true, 0.5f, "50%",
       "50.0 GiB / 100 GiB · 50%"},
      {"/dev/sdc 1007G 32.7G 924G 4% /", "32.7 GiB / 1007 GiB", true, 0.0325f, "3%",
       "32.7 GiB / 1007 GiB · 3%"},
      {"/dev/sdc 2.0T 512M 1.9T 1% /", "512 MiB / 2.0 TiB", true, 0.000244f, "0%",
       "512 MiB / 2.0 TiB · 0%"},
      {"/dev/sdc 0 0 0 - /", "0 / 0", false, 0, "", "0 / 0 · -"},  // empty size: no ratio
      {"/dev/x ? ? 0 87% /", "? / ?", true, 0.87f, "87%", "? / ? · 87%"},
      {"/dev/x ? ? 0 - /", "? / ?", false, 0, "", "? / ? · -"},
  };
  for (const Case& c : cases) {
    auto a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
    wsl::Distro u = distro("U");
    a->Distros = {u};
    a->Resources["U"] = wsl::Resources{"", std::string("Filesystem Size\n") + c.line, ""};
    a->RebuildResourceLabels();
    ResourceMetrics m = a->resourceMetrics(u);
    EXPECT_EQ(m.Disk.Value, c.value) << c.line;
    EXPECT_EQ(m.Disk.HasBar, c.bar) << c.line;
    EXPECT_NEAR(m.Disk.Ratio, c.ratio, 0.0005f) << c.line;
    EXPECT_EQ(m.Disk.Percent, c.percent) << c.line;
    EXPECT_EQ(a->ResourceLabels["U"].Disk, c.label) << c.line;
  }
}

TEST(ResourceMetrics, NoBarWithoutNumbers) {
  auto a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  wsl::Distro u = distro("U");
  a->Distros = {u, distro("S", wsl::State::Stopped)};
  // MemFree alone gives no MemTotal, and "1G?" sizes with a "-" use column give no number, so
  // neither bar appears; the disk value is still split into used / size.
  a->Resources["U"] = wsl::Resources{"MemFree: 1 kB", "Filesystem\n/dev/x 1G? 1G? 0 - /", ""};
  a->RebuildResourceLabels();
  ResourceMetrics m = a->resourceMetrics(u);
  EXPECT_FALSE(m.Memory.HasBar);
  EXPECT_EQ(m.Memory.Value, "MemFree: 1 kB");
  EXPECT_FALSE(m.Disk.HasBar);
  EXPECT_EQ(m.Disk.Value, "1G? / 1G?");

  // A stopped distribution shows a dash in each value and no bars.
  ResourceMetrics stopped = a->resourceMetrics(a->Distros[1]);
  EXPECT_EQ(stopped.Memory.Value, "—");
  EXPECT_EQ(stopped.Disk.Value, "—");
  EXPECT_EQ(stopped.Load.Value, "—");
  EXPECT_FALSE(stopped.Memory.HasBar);
}

TEST(ResourceMetrics, DiskUseRatio) {
  // diskUseRatio reads a percentage: values above 100 clamp to 1.0 and a bare number without the
  // sign is accepted, while a dash, a doubled sign or nan are rejected.
  EXPECT_FLOAT_EQ(diskUseRatio("87%").value(), 0.87f);
  EXPECT_FLOAT_EQ(diskUseRatio("250%").value(), 1.0f);
  EXPECT_FLOAT_EQ(diskUseRatio("0").value(), 0.0f);
  EXPECT_FALSE(diskUseRatio("-"));
  EXPECT_FALSE(diskUseRatio("87%%"));
  EXPECT_FALSE(diskUseRatio("nan%"));
}

}  // namespace
}  // namespace quill::app
