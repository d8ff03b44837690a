/*
 * Tests how Client::Probe reads the options that `wsl.exe --help` prints into a Capabilities
 * value, and how matchDistro and Resolve decide which installed distribution a request means. Each
 * test scripts FakeRunner with a reply for the `--help` arguments and then counts how many runs
 * reached it. A probe that parses is cached for the life of the client, and later Probe and
 * capabilities calls reuse it. A failed or unreadable probe is not cached, so the next call runs
 * the tool again. In every case shown, capabilities is true exactly when the parsed help names the
 * distribution-id option.
 */
#include "wsl/capabilities.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "fake_runner.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

using testing::failed;
using testing::FakeRunner;
using testing::Reply;
using testing::wide;
using Args = std::vector<std::string>;

const Args kHelp = {"--help"};
// Names every option the probe looks for, so parsing it sets all seven Capabilities flags; the
// CRLF line ends match what the tool prints.
const char* kFullHelp =
    "Usage: wsl.exe [Argument]\r\n"
    "    --exec, -e <CommandLine>\r\n"
    "    --distribution-id <DistroGuid>\r\n"
    "    --export <Distro> <FileName> [Options]\r\n"
    "        --format <Format>\r\n"
    "    --manage <Distro> <Options...>\r\n"
    "        --move <Location>\r\n"
    "        --set-default-user <Username>\r\n"
    "        --resize <MemoryString>\r\n"
    "        --set-sparse, -s <true|false>\r\n"
    "    --set-version <Distro> <Version>\r\n";

// The client gets no registry reader, so these probes never look up IDs or paths.
struct ProbeFixture : ::testing::Test {
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  Client client{runner, nullptr};
  Context ctx = Context::background();
};

// The help run reports exit -1, yet its text is parsed, because only the text decides. Later calls
// hit the cache, which is why the run count stays at 1.
TEST_F(ProbeFixture, ReadsOptionsFromHelpTextWhateverTheExitStatus) {
  runner->on(kHelp, failed(-1, testing::utf16le(kFullHelp)));
  auto caps = client.Probe(ctx);
  ASSERT_TRUE(caps) << caps.error().message();
  EXPECT_EQ(*caps, (Capabilities{true, true, true, true, true, true, true}));
  EXPECT_EQ(client.Probe(ctx).value(), *caps);
  EXPECT_EQ(runner->count(kHelp), 1);
  EXPECT_TRUE(client.capabilities(ctx));
  EXPECT_EQ(runner->count(kHelp), 1);
}

// Only stderr carries text here. Naming --exec and --set-version yields just Convert, so --exec on
// its own sets no flag.
TEST_F(ProbeFixture, PartialHelpSetsOnlyWhatItNames) {
  Reply r;
  r.Stderr = "--exec --set-version\n";  // stderr counts as well
  runner->on(kHelp, r);
  EXPECT_EQ(client.Probe(ctx).value(), (Capabilities{.Convert = true}));
  EXPECT_FALSE(client.capabilities(ctx));
}

// Run counts: the failed Probe runs once, and capabilities runs again because nothing was cached
// (2). The silent reply adds a third run and the readable help a fourth. After that the cache
// serves every call.
TEST_F(ProbeFixture, UnrecognisedHelpIsNotCached) {
  runner->on(kHelp, failed(1, "only --one option here"));
  auto r = client.Probe(ctx);
  ASSERT_FALSE(r);
  // The message is the prefix, then the exit code, then the run error or "exit status N", then a
  // space and the output.
  EXPECT_EQ(r.error().message(),
            "无法识别 WSL 帮助输出 (exit=1): exit status 1 only --one option here");
  EXPECT_FALSE(client.capabilities(ctx));
  EXPECT_EQ(runner->count(kHelp), 2);

  Reply silent;  // exit 0 and no text: "<nil>" stands for the absent run error
  runner->on(kHelp, silent);
  // With no output, the message ends in the space that would separate it.
  EXPECT_EQ(client.Probe(ctx).error().message(), "无法识别 WSL 帮助输出 (exit=0): <nil> ");

  runner->on(kHelp, wide(kFullHelp));
  EXPECT_TRUE(client.Probe(ctx));
  EXPECT_EQ(runner->count(kHelp), 4);
  runner->on(kHelp, failed(1, "broken now"));
  EXPECT_TRUE(client.Probe(ctx));  // cached for the client's life
  EXPECT_EQ(runner->count(kHelp), 4);
}

// A NotFound run error keeps its kind under its own prefix. A blocking run is cut off by
// client.Timeout and becomes DeadlineExceeded. A caller canceled before the call yields the bare
// "context canceled" with no prefix, even under an hour-long timeout.
TEST_F(ProbeFixture, FailuresOfTheRun) {
  Reply missing;
  missing.ExitCode = -1;
  missing.RunError = Error("wsl.exe: not found", ErrorKind::NotFound);
  runner->on(kHelp, missing);
  auto r = client.Probe(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "未安装 WSL: wsl.exe: not found");
  EXPECT_TRUE(r.error().is(ErrorKind::NotFound));

  client.Timeout = std::chrono::milliseconds(10);
  runner->on(kHelp, FakeRunner::Handler(testing::blockUntilDone));
  r = client.Probe(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "查询超时: context deadline exceeded");
  EXPECT_TRUE(r.error().is(ErrorKind::DeadlineExceeded));

  client.Timeout = std::chrono::hours(1);
  Context canceled = ctx.withCancel();
  canceled.cancel();
  r = client.Probe(canceled);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "context canceled");
  EXPECT_TRUE(r.error().is(ErrorKind::Canceled));
}

TEST_F(ProbeFixture, ConcurrentProbesRunTheToolOnce) {
  constexpr int kThreads = 8;
  // The tool answers only once every caller is on its way into Probe, so
  // callers that were not serialised would all reach the runner.
  std::latch arrived(kThreads);
  runner->on(kHelp, [&](const Context&, const platform::Request&) {
    arrived.wait();
    return wide(kFullHelp).toRun();
  });
  // Each result starts as a failure, so a thread that never stores its result fails the assertion
  // below.
  std::vector<Result<Capabilities>> results(kThreads, fail("not run"));
  // Uses char rather than bool, because std::vector<bool> packs its elements into shared bits, so
  // writes from different threads to different elements would race.
  std::vector<char> ids(kThreads, 0);
  {
    // The jthreads join when this block ends, so all results are written before the checks.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        arrived.count_down();
        results[i] = client.Probe(ctx);
        ids[i] = client.capabilities(ctx);
      });
    }
  }
  EXPECT_EQ(runner->count(kHelp), 1);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(results[i]);
    EXPECT_TRUE(results[i]->DistributionID);
    EXPECT_TRUE(ids[i]);
  }
}

// GUIDs match regardless of case and take precedence over names. A name alone picks the first
// entry with that name ({AAAA}, not {DDDD}). A listed entry without a GUID matches by name and
// returns its empty ID. A known name with an unknown GUID gives the identity-changed error. Names
// are case-sensitive, so "ubuntu" matches nothing.
TEST(MatchDistro, Rules) {
  std::vector<Distro> ds = {
      {.Name = "Ubuntu", .ID = "{AAAA}"},
      {.Name = "Debian", .ID = ""},
      {.Name = "Renamed", .ID = "{CCCC}"},
      {.Name = "Ubuntu", .ID = "{DDDD}"},
  };
  struct Case {
    const char* name;
    Distro d;
    std::string wantID;  // of the match; empty with wantErr
    std::string wantErr;
  } cases[] = {
      {"guid in other case", {.Name = "x", .ID = "{cccc}"}, "{CCCC}", ""},
      {"guid wins over name", {.Name = "Ubuntu", .ID = "{dddd}"}, "{DDDD}", ""},
      {"name only", {.Name = "Ubuntu"}, "{AAAA}", ""},
      {"listed entry has no guid", {.Name = "Debian", .ID = "{EEEE}"}, "", ""},
      {"same name new guid",
       {.Name = "Ubuntu", .ID = "{FFFF}"},
       "",
       "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表"},
      {"gone", {.Name = "Arch", .ID = "{9999}"}, "", "发行版已不存在"},
      {"name is case-sensitive", {.Name = "ubuntu"}, "", "发行版已不存在"},
  };
  for (const auto& c : cases) {
    auto r = matchDistro(ds, c.d);
    if (c.wantErr.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      EXPECT_EQ(r->ID, c.wantID) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.wantErr) << c.name;
    }
  }
}

// The registry now reports a new GUID for Ubuntu. A request carrying the old GUID is refused. A
// request by name alone resolves to the registry's current path, not a stale one.
TEST_F(ProbeFixture, ResolveRefusesAReplacedDistribution) {
  runner->on({"--list", "--quiet"}, wide("Ubuntu\n"));
  runner->on({"--list", "--verbose"}, wide("* Ubuntu Stopped 2\n"));
  runner->on({"--list", "--running", "--quiet"}, wide(""));
  client.Registry = [] {
    return Result<std::vector<platform::Registration>>(
        std::vector<platform::Registration>{{"Ubuntu", "{NEW}", "C:\\new"}});
  };
  auto r = client.Resolve(ctx, {.Name = "Ubuntu", .ID = "{OLD}", .Path = "C:\\old"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表");
  auto same = client.Resolve(ctx, {.Name = "Ubuntu"});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->Path, "C:\\new");
}

}  // namespace
}  // namespace quill::wsl
