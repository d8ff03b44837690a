// The real client, over the real process runner, against the simulated
// wsl.exe: every listing, command and script really runs. Each test runs
// twice, once with the UTF-8 output our runner asks for and once with the
// tool's own UTF-16LE (forced through the simulator's encoding switch, since
// the runner always sets WSL_UTF8=1).
//
// On Windows the stand-in runs nothing inside a distribution: the tests
// script what the commands print there (`sim.answer`, which the Linux
// simulator ignores, running them for real).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/files.h"
#include "core/paths.h"
#include "core/strings.h"
#include "support/sim_client.h"
#include "support/temp_dir.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/details.h"
#include "wsl/manage.h"
#include "wsl/resources.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::RecordingRunner;

// Each test runs once per value: Utf8 leaves the simulator's output as the runner requests it, and
// Utf16 switches every parsed command to UTF-16LE in SetUp.
enum class Output { Utf8, Utf16 };

// The simulator `sim` comes from WslSimTest. Each test gets a fresh runner and client, so captured
// arguments, AfterRun hooks and Timeout changes never carry over between tests.
class SimClientTest : public quill::test::WslSimTest, public ::testing::WithParamInterface<Output> {
 protected:
  // The test keeps its own reference to the runner, so it can read the recorded arguments through
  // lastWith and install an AfterRun hook while the client uses the same runner.
  std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
  std::shared_ptr<Client> client = New(runner);
  Context ctx = Context::background();

  void SetUp() override {
    // This runs before any test body, so the first client call already sees UTF-16. clearFaults
    // also drops these encoding faults, which is why ListFailuresAreClassified calls
    // utf16Everywhere again after clearing.
    if (GetParam() == Output::Utf16) utf16Everywhere();
  }
  // Every command whose text the client parses prints UTF-16LE.
  void utf16Everywhere() const {
    // A fault with only an encoding does not make the command fail. It only changes how the
    // command prints.
    for (const char* command : {"--list", "--help", "--version", "--manage", "--set-version"}) {
      sim.fault({.command = command, .encoding = "utf16"});
    }
  }
  // The lookup goes through the client's own listing, so ID, Path and Version are the parsed
  // values rather than the simulator's records.
  Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }
};

// Names the instances Utf8 and Utf16 instead of numeric suffixes.
INSTANTIATE_TEST_SUITE_P(Encodings, SimClientTest, ::testing::Values(Output::Utf8, Output::Utf16),
                         [](const auto& p) { return p.param == Output::Utf8 ? "Utf8" : "Utf16"; });

// The five rows are the seeded distributions plus "My Distro". Each one's ID, Path, Version and
// Default must match what the simulator registered.
TEST_P(SimClientTest, ListsWithRegistryIdentities) {
  sim.seed();
  sim.add({.name = "My Distro", .version = 1, .state = "installing"});
  auto got = client->List(ctx);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 5u);
  for (const auto& d : *got) {
    auto s = sim.get(d.Name);
    EXPECT_EQ(d.ID, s.id) << d.Name;
    EXPECT_EQ(d.Path, s.basePath) << d.Name;
    EXPECT_EQ(d.Version, s.version) << d.Name;
    EXPECT_EQ(d.Default, s.isDefault) << d.Name;
    // Any simulator state other than running or stopped, such as "installing", is expected to be
    // listed as the transition state.
    std::string want = s.state == "running" || s.state == "stopped" ? s.state : "transition";
    EXPECT_EQ(stateName(d.State), want) << d.Name;
  }
  EXPECT_EQ((*got)[0].Name, "Ubuntu-24.04");
  EXPECT_TRUE((*got)[0].Default);

  // The Chinese listing must yield rows equal to the English ones, field by field.
  sim.chineseListing();
  auto zh = client->List(ctx);
  ASSERT_TRUE(zh);
  EXPECT_EQ(*zh, *got);
}

// wsl.exe in another display language: state words of several words, a
// name with spaces, and a catalogue header without NAME.
TEST_P(SimClientTest, ListsInOtherLanguages) {
  sim.seed();
  sim.add({.name = "Mein Linux", .state = "running"});
  sim.add({.name = "Dernier", .state = "stopped"});
  auto english = client->List(ctx);
  ASSERT_TRUE(english) << english.error().message();
  auto catalogue = client->Online(ctx);
  ASSERT_TRUE(catalogue) << catalogue.error().message();
  // More than five entries ensures the per-locale comparisons below check a real catalogue and not
  // two empty ones.
  ASSERT_GT(catalogue->size(), 5u);

  for (const char* locale : {"de", "fr"}) {
    sim.locale(locale);
    auto got = client->List(ctx);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, *english) << locale;
    auto online = client->Online(ctx);
    ASSERT_TRUE(online) << locale << ": " << online.error().message();
    EXPECT_EQ(*online, *catalogue) << locale;
  }

  // Words nobody taught the parser: the running query decides.
  sim.stateWord("running", "Läuft gerade");
  // The parser knows neither phrase, yet each row must still show the simulator's true state.
  // Running versus stopped therefore has to come from the separate running-only listing.
  sim.stateWord("stopped", "Ist aus");
  auto got = client->List(ctx);
  ASSERT_TRUE(got) << got.error().message();
  for (const auto& d : *got) {
    EXPECT_EQ(stateName(d.State), sim.get(d.Name).state) << d.Name;
  }
}

TEST_P(SimClientTest, ListFailuresAreClassified) {
  sim.seed();
  // Only the running-only query fails here. The listing as a whole still succeeds.
  sim.fault({.command = "--list --running", .exit = 1, .err = "Error code: Wsl/E_UNEXPECTED\n"});
  sim.fault({.command = "--list --verbose", .run = true});  // keep the verbose table intact
  auto degraded = client->List(ctx);
  ASSERT_TRUE(degraded) << degraded.error().message();
  // States come from the verbose table alone now.
  EXPECT_EQ((*degraded)[0].State, State::Running);

  sim.clearFaults();
  if (GetParam() == Output::Utf16) utf16Everywhere();
  // A failing quiet listing is fatal. The message is the classification label, the exit code, the
  // exit status and then stderr, with the simulator's "\n" arriving as "\r\n".
  sim.fault({.command = "--list --quiet",
             .exit = 1,
             .err = "Access is denied.\nError code: Wsl/Service/E_ACCESSDENIED\n"});
  auto denied = client->List(ctx);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().message(),
            "权限不足 (exit=1): exit status 1\n"
            "Access is denied.\r\nError code: Wsl/Service/E_ACCESSDENIED\r\n");

  sim.clearFaults("--list --quiet");
  // A 30000 ms delay against a 300 ms timeout. The client reports exit=-1 and marks the error
  // DeadlineExceeded.
  sim.fault({.command = "--list --quiet", .delayMs = 30000});
  client->Timeout = std::chrono::milliseconds(300);
  auto slow = client->List(ctx);
  ASSERT_FALSE(slow);
  EXPECT_TRUE(slow.error().message().starts_with("查询超时 (exit=-1): ")) << slow.error().message();
  EXPECT_TRUE(slow.error().is(ErrorKind::DeadlineExceeded));
}

// WSL without any distribution fails its listings with
// WSL_E_DEFAULT_DISTRO_NOT_FOUND: that is an empty machine, not an error.
TEST_P(SimClientTest, AMachineWithoutDistributionsListsNothing) {
  // Nothing is seeded, so the simulator has no distributions and its listings fail with the
  // not-found code. The client must turn that into an empty list.
  auto listed = client->List(ctx);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_TRUE(listed->empty());
  // An empty batch produces no note.
  EXPECT_TRUE(client->BatchResources(ctx, {}).Note.empty());
  test::TempDir dir;
  // With nothing registered, the name "Ubuntu" is free and a not-yet-existing folder under the
  // temp directory is accepted as an import target.
  EXPECT_TRUE(client->ValidateImportTarget(ctx, "Ubuntu", core::utf8FromPath(dir.path() / "new")));

  // Only that code: any other failure of the listing is still one.
  sim.fault({.command = "--list --quiet", .exit = 1, .err = "Error code: Wsl/E_UNEXPECTED\n"});
  EXPECT_FALSE(client->List(ctx));
}

TEST_P(SimClientTest, ExecAsRootAndAsTheDefaultUserWithInput) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.seed();
  // With echoInput, the scripted answer repeats stdin after "quill\n", which produces the expected
  // "quill\nhello\n".
  sim.answer(
      {.command = "sh -c id -un; cat", .user = "quill", .out = "quill\n", .echoInput = true});
  sim.answer({.command = "id -u", .user = "root", .out = "0\n"});
  sim.answer({.command = "sh -c echo out; echo err >&2; exit 3",
              .out = "out\n",
              .err = "err\n",
              .exit = 3});
  Distro debian = listed("Debian");
  auto asUser =
      client->Exec(ctx, debian, ExecUser::Default, "hello\n", {"sh", "-c", "id -un; cat"});
  ASSERT_TRUE(asUser) << asUser.error().message();
  EXPECT_EQ(*asUser, "quill\nhello\n");
  // With the ID capability, the client selects the distribution by ID. The command follows --exec
  // as separate arguments, and the default user adds no user argument.
  EXPECT_EQ(runner->lastWith("--exec"),
            (Args{"--distribution-id", debian.ID, "--exec", "sh", "-c", "id -un; cat"}));

  auto asRoot = client->Exec(ctx, debian, ExecUser::Root, "", {"id", "-u"});
  ASSERT_TRUE(asRoot) << asRoot.error().message();
  EXPECT_EQ(*asRoot, "0\n");

  auto failing = client->Exec(ctx, debian, ExecUser::Default, "",
                              {"sh", "-c", "echo out; echo err >&2; exit 3"});
  ASSERT_FALSE(failing);
  // A nonzero exit fails the call. The message carries stdout and then stderr under the status
  // line, here "out\nerr\n".
  EXPECT_EQ(failing.error().message(), "命令失败 (exit=3): exit status 3\nout\nerr\n");
}

TEST_P(SimClientTest, CapabilitiesFollowTheHelpText) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.seed();
  // The full help text lists every option the probe looks for, so all seven capability flags are
  // true.
  auto caps = client->Probe(ctx);
  ASSERT_TRUE(caps) << caps.error().message();
  EXPECT_EQ(*caps, (Capabilities{true, true, true, true, true, true, true}));

  // An older tool without --distribution-id: commands select by name.
  sim.helpOptions({"--distribution-id"});
  auto older = New(runner);
  auto oldCaps = older->Probe(ctx);
  ASSERT_TRUE(oldCaps) << oldCaps.error().message();
  EXPECT_FALSE(oldCaps->DistributionID);
  EXPECT_TRUE(oldCaps->Move);
  Distro debian = listed("Debian");
  sim.answer({.command = "true"});
  ASSERT_TRUE(older->Exec(ctx, debian, ExecUser::Default, "", {"true"}));
  // Without the ID capability, the client falls back to selecting by name with -d.
  EXPECT_EQ(runner->lastWith("--exec"), (Args{"-d", "Debian", "--exec", "true"}));

  // A short help text with no recognised options makes Probe fail, and the error carries the label
  // for help output it cannot recognise.
  sim.helpOptions({}, /*shortText=*/true);
  auto unknown = New(runner)->Probe(ctx);
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().message().starts_with("无法识别 WSL 帮助输出 (exit="))
      << unknown.error().message();
}

TEST_P(SimClientTest, MoveIsVerified) {
  sim.seed();
  auto parent = core::makeTempDir("quill-move-").value();
  fs::path target = parent / "Debian";
  auto before = sim.get("Debian");
  // The target ends with a separator, but the recorded base path must equal the target without it.
  // The move keeps the registry ID and carries ext4.vhdx along.
  ASSERT_TRUE(client->Manage(ctx, listed("Debian"), ManageOp::Move, target.string() + "/"));
  auto after = sim.get("Debian");
  EXPECT_EQ(after.basePath, target.string());
  EXPECT_TRUE(fs::exists(target / "ext4.vhdx"));
  EXPECT_EQ(after.id, before.id);

  // A running distribution is refused before anything runs.
  auto refused =
      client->Manage(ctx, listed("FedoraLinux-42"), ManageOp::Move, (parent / "f").string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "请先明确停止目标发行版，再执行移动");
  EXPECT_EQ(sim.get("FedoraLinux-42").state, "running");
  fs::remove_all(parent);
}

TEST_P(SimClientTest, ResizeNeedsEveryDistributionStopped) {
  sim.seed();
  // Debian itself is stopped, but Ubuntu and Fedora are running, so the resize is refused. Nothing
  // is shut down to make it possible.
  auto refused = client->Manage(ctx, listed("Debian"), ManageOp::Resize, "512gb");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "扩容前必须由用户明确关闭所有 WSL 发行版；本操作不会自动 shutdown");
  EXPECT_EQ(sim.get("Ubuntu-24.04").state, "running");  // nothing was shut down

  sim.setState("Ubuntu-24.04", "stopped");
  sim.setState("FedoraLinux-42", "stopped");
  ASSERT_TRUE(client->Manage(ctx, listed("Debian"), ManageOp::Resize, "512gb"));
  // "512gb" becomes 512 << 30 = 549755813888 bytes on the simulated disk.
  EXPECT_EQ(sim.get("Debian").diskBytes, 512ull << 30);
}

TEST_P(SimClientTest, DefaultUserAndVersion) {
  sim.seed();
  ASSERT_TRUE(client->Manage(ctx, listed("Debian"), ManageOp::User, "root"));
  EXPECT_EQ(sim.get("Debian").user, "root");
  // A user that does not exist in the distribution is rejected by the tool, and its exit-1 failure
  // is passed through.
  auto missing = client->Manage(ctx, listed("Debian"), ManageOp::User, "nobody_here");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("命令失败 (exit=1): exit status 1\n"))
      << missing.error().message();

  ASSERT_TRUE(client->Manage(ctx, listed("Alpine"), ManageOp::Version, "2"));
  EXPECT_EQ(sim.get("Alpine").version, 2);
  // A fresh listing also reports version 2, not just the simulator.
  EXPECT_EQ(listed("Alpine").Version, 2);
  // The same version again is not refused here; the tool's answer is reported.
  auto again = client->Manage(ctx, listed("Alpine"), ManageOp::Version, "2");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().message().starts_with("命令失败 (exit=1)")) << again.error().message();

  // Ubuntu is running, so the version conversion is refused before the tool is run.
  auto running = client->Manage(ctx, listed("Ubuntu-24.04"), ManageOp::Version, "1");
  ASSERT_FALSE(running);
  EXPECT_EQ(running.error().message(), "请先明确停止目标发行版，再执行 WSL 版本转换");
}

TEST_P(SimClientTest, BatchResourcesOfRunningDistributions) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.seed();
  // The scripted output has three sections split by the __DISK__ and __LOAD__ markers. The client
  // cuts it into Memory, Disk and Load.
  sim.answer({.command = "sh -c " + std::string(ResourceCommand),
              .out = "MemTotal:        8039384 kB\nMemFree:         6112904 kB\n"
                     "MemAvailable:    7012344 kB\n\n__DISK__\n"
                     "Filesystem      Size  Used Avail Use% Mounted on\n"
                     "/dev/sdc       1007G  2.1G  954G   1% /\n\n__LOAD__\n"
                     "0.08 0.03 0.01 1/123 456\n"});
  auto all = client->List(ctx);
  ASSERT_TRUE(all);
  auto batch = client->BatchResources(ctx, *all);
  EXPECT_EQ(batch.Note, "");
  // Only the two running distributions are sampled. Debian stays stopped and gets no entry.
  ASSERT_EQ(batch.ByName.size(), 2u);
  for (const char* name : {"Ubuntu-24.04", "FedoraLinux-42"}) {
    ASSERT_TRUE(batch.ByName.contains(name)) << name;
    const auto& r = batch.ByName.at(name);
    EXPECT_TRUE(r.Memory.starts_with("MemTotal:")) << r.Memory;
    EXPECT_NE(r.Memory.find("\nMemAvailable:"), std::string::npos) << r.Memory;
    EXPECT_TRUE(r.Disk.starts_with("Filesystem")) << r.Disk;
    // The first and last newline being the same one means Disk holds exactly two lines, so the
    // trailing blank line was trimmed.
    EXPECT_EQ(r.Disk.find("\n"), r.Disk.rfind("\n")) << r.Disk;  // header and one data line
    // The load line keeps all five fields, from the three load averages through the last PID.
    EXPECT_EQ(core::fields(r.Load).size(), 5u) << r.Load;
  }
  EXPECT_EQ(sim.get("Debian").state, "stopped");

  auto stopped = client->Resources(ctx, listed("Debian"));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "资源不可用：发行版未运行");
  EXPECT_EQ(sim.get("Debian").state, "stopped");

  // Only Fedora's exec fails. Ubuntu's sample survives, and the Note names the failed distribution
  // before the usual failure message.
  sim.fault({.command = "--exec", .distro = "FedoraLinux-42", .exit = 1, .err = "boom\n"});
  batch = client->BatchResources(ctx, *all);
  EXPECT_EQ(batch.ByName.size(), 1u);
  EXPECT_TRUE(batch.Note.starts_with("FedoraLinux-42: 命令失败 (exit=1): exit status 1\n"))
      << batch.Note;
}

// Stopping a distribution while the batch samples another must stick: the
// batch used to sample it anyway, and running the sampling command started
// it again.
TEST_P(SimClientTest, ABatchLeavesADistributionStoppedMeanwhileStopped) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.seed();  // Ubuntu-24.04, then FedoraLinux-42, both running
  sim.answer({.command = "sh -c " + std::string(ResourceCommand),
              .out = "MemTotal: 1 kB\n__DISK__\ndf\n__LOAD__\n0 0 0 1/1 1\n"});
  auto all = client->List(ctx);
  ASSERT_TRUE(all);
  bool stopped = false;
  // The hook runs after each request. At the first sampling run it terminates Fedora directly
  // through the simulator, bypassing the client, and the flag keeps that to a single termination.
  runner->AfterRun = [&](const platform::Request& req) {
    const bool sample =
        std::find(req.Args.begin(), req.Args.end(), ResourceCommand) != req.Args.end();
    if (sample && !stopped) {
      stopped = true;
      EXPECT_EQ(sim.wsl({"--terminate", "FedoraLinux-42"}).exitCode, 0);
    }
  };
  auto batch = client->BatchResources(ctx, *all);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(batch.ByName.contains("Ubuntu-24.04"));
  // Fedora was stopped before its turn came. The batch must skip it without sampling and without a
  // note, so its state stays stopped.
  EXPECT_FALSE(batch.ByName.contains("FedoraLinux-42"));
  EXPECT_EQ(batch.Note, "");
  EXPECT_EQ(sim.get("FedoraLinux-42").state, "stopped");
}

TEST_P(SimClientTest, DetailsReadTheSimulatorsVhdx) {
  sim.seed();
  // Only a name is given, so the client has to resolve the ID and base path itself before reading
  // the disk.
  auto [info, st] = client->Details(ctx, {.Name = "Debian"});  // no path: resolved
  ASSERT_TRUE(st) << st.error().message();
  auto debian = sim.get("Debian");
  EXPECT_EQ(info.ID, debian.id);
  EXPECT_EQ(info.Path, debian.basePath);
  EXPECT_EQ(info.VHDPath, (fs::path(debian.basePath) / "ext4.vhdx").string());
  EXPECT_TRUE(info.VHDKnown);
  // VHDBytes is the file's size on disk, while VHDCapacity is the virtual size read from the VHDX
  // header.
  EXPECT_EQ(info.VHDBytes, static_cast<int64_t>(fs::file_size(info.VHDPath)));
  ASSERT_TRUE(info.VHDCapacityKnown);
  EXPECT_EQ(info.VHDCapacity, static_cast<int64_t>(debian.diskBytes));
  EXPECT_TRUE(info.WSLVersion.starts_with("WSL version: ")) << info.WSLVersion;

  // A WSL 1 distribution has no ext4.vhdx, so neither disk value is known, yet the call still
  // succeeds.
  auto [alpine, st2] = client->Details(ctx, listed("Alpine"));  // WSL 1: no disk
  ASSERT_TRUE(st2);
  EXPECT_FALSE(alpine.VHDKnown);
  EXPECT_FALSE(alpine.VHDCapacityKnown);
}

TEST_P(SimClientTest, FastfetchOnARunningDistribution) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  sim.seed();
  // '*' in the script matches itself: its own text is the pattern.
  sim.answer({.command = "sh -c " + std::string(FastfetchScript),
              .distro = "Ubuntu-24.04",
              .out = "USER=quill\nHOST=quill-pc\nKERNEL=5.15.167.4-microsoft-standard-WSL2\n"
                     "UPTIME=1h 5m\nSHELL=bash\nCPU=Simulated CPU\nIP=172.20.1.2\n"
                     "PACKAGES=598 (dpkg)\nPRETTY_NAME=\"Ubuntu 24.04 LTS\"\nID=ubuntu\n"});
  // The client parses the KEY=VALUE lines. OS comes from PRETTY_NAME without its leading quote,
  // OSID from ID, and Packages keeps its " (dpkg)" suffix.
  auto info = client->FetchFastfetch(ctx, {.Name = "Ubuntu-24.04"});
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_TRUE(info->Live);
  EXPECT_EQ(info->User, "quill");
  EXPECT_EQ(info->OSID, "ubuntu");
  EXPECT_TRUE(info->OS.starts_with("Ubuntu")) << info->OS;
  EXPECT_FALSE(info->Kernel.empty());
  EXPECT_FALSE(info->Host.empty());
  EXPECT_FALSE(info->Uptime.empty());
  EXPECT_FALSE(info->Shell.empty());
  EXPECT_TRUE(info->Packages.ends_with(" (dpkg)")) << info->Packages;

  // Debian is stopped, so the fetch is refused and does not start it.
  auto stopped = client->FetchFastfetch(ctx, {.Name = "Debian"});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "发行版未运行；Fastfetch 采集不会自动启动它");
  EXPECT_EQ(sim.get("Debian").state, "stopped");
}

}  // namespace
}  // namespace quill::wsl
