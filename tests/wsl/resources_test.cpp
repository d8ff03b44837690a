/*
 * Tests Client::Resources and Client::BatchResources against a FakeRunner that answers scripted
 * wsl.exe argument lists. A sample first asks the running query and only then runs ResourceCommand
 * through sh -c in the distribution. The output is split at the __DISK__ and __LOAD__ markers into
 * Memory, Disk and Load. The cases cover output shapes, the refusal to sample distributions that
 * are not running, the recheck before each later batch sample, per-call limits, cancellation, and
 * the batch Note that joins errors per name.
 */
#include "wsl/resources.h"

#include <gtest/gtest.h>

#include "fake_runner.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

using testing::failed;
using testing::FakeRunner;
using testing::Reply;
using testing::wide;
using Args = std::vector<std::string>;

const Args kRunning = {"--list", "--running", "--quiet"};

// These arguments must match the request exactly for the scripted sample reply to be used, so the
// tests follow any change to how the client invokes ResourceCommand.
Args sample(const std::string& name) {
  return {"-d", name, "--exec", "sh", "-c", std::string(ResourceCommand)};
}

// Memory keeps only the MemTotal and MemAvailable lines. The df table and the loadavg line sit
// after their markers, and each section loses its surrounding blank lines.
const char* kSampleOutput =
    "MemTotal:        8000000 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    6000000 kB\n"
    "Buffers:           10000 kB\n"
    "\n__DISK__\n"
    "Filesystem      Size  Used Avail Use% Mounted on\n"
    "/dev/sdc       1007G   12G  944G   2% /\n"
    "\n__LOAD__\n"
    "0.08 0.03 0.01 1/123 4567\n";

struct ResourcesFixture : ::testing::Test {
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  Client client{runner, nullptr};
  Context ctx = Context::background();

  // Every test begins with --help scripted to name --exec and --user.
  void SetUp() override { runner->on({"--help"}, wide("--exec --user\n")); }
};

TEST_F(ResourcesFixture, SplitsTheThreeSources) {
  runner->on(kRunning, wide("Ubuntu\n"));
  runner->on(sample("Ubuntu"), wide(kSampleOutput));
  auto r = client.Resources(ctx, {.Name = "Ubuntu"});
  ASSERT_TRUE(r) << r.error().message();
  // MemFree and Buffers are dropped, and the two kept lines are joined by a newline with none at
  // the end.
  EXPECT_EQ(r->Memory, "MemTotal:        8000000 kB\nMemAvailable:    6000000 kB");
  EXPECT_EQ(r->Disk,
            "Filesystem      Size  Used Avail Use% Mounted on\n"
            "/dev/sdc       1007G   12G  944G   2% /");
  EXPECT_EQ(r->Load, "0.08 0.03 0.01 1/123 4567");
}

// Missing memory lines still succeed with less or empty Memory. A repeated __DISK__, a missing
// __LOAD__ or empty output fails with the format error.
TEST_F(ResourcesFixture, OutputShapes) {
  runner->on(kRunning, wide("Ubuntu\n"));
  struct Case {
    const char* name;
    std::string out;
    std::string wantMemory, wantErr;
  } cases[] = {
      {"no MemAvailable", "MemTotal: 1 kB\n__DISK__\ndf\n__LOAD__\n1 2 3\n", "MemTotal: 1 kB", ""},
      {"no memory lines", "__DISK__\n__LOAD__\n", "", ""},
      {"disk marker twice", "MemTotal: 1 kB\n__DISK__\n__DISK__\n__LOAD__\n", "",
       "资源输出格式无效"},
      {"no load marker", "MemTotal: 1 kB\n__DISK__\ndf\n", "", "资源输出格式无效"},
      {"nothing", "", "", "资源输出格式无效"},
  };
  for (const auto& c : cases) {
    // Each case scripts the same sample arguments with its own output before calling Resources.
    runner->on(sample("Ubuntu"), wide(c.out));
    auto r = client.Resources(ctx, {.Name = "Ubuntu"});
    if (c.wantErr.empty()) {
      ASSERT_TRUE(r) << c.name;
      EXPECT_EQ(r->Memory, c.wantMemory) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message(), c.wantErr) << c.name;
    }
  }
}

// The record says Running, but the running query lists only Other, so Resources refuses and the
// sample command is never run.
TEST_F(ResourcesFixture, NeverStartsAStoppedDistribution) {
  runner->on(kRunning, wide("Other\n"));
  auto r = client.Resources(ctx, {.Name = "Ubuntu", .State = State::Running});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "资源不可用：发行版未运行");
  EXPECT_EQ(runner->count(sample("Ubuntu")), 0);

  // A failing running query is returned as the error, with the exit code and then stderr after a
  // newline.
  runner->on(kRunning, failed(1, "x"));
  r = client.Resources(ctx, {.Name = "Ubuntu"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "命令失败 (exit=1): exit status 1\nx");
}

// A distribution is sampled only when its record says Running and the single running query lists
// it. The duplicate A runs once, Late and Gone are skipped without a note, and B's bad output
// becomes the only note.
TEST_F(ResourcesFixture, BatchSamplesRunningDistributionsOnceEach) {
  runner->on(kRunning, wide("A\nB\nC\nGone\n"));
  runner->on(sample("A"), wide(kSampleOutput));
  runner->on(sample("B"), wide("garbage"));
  runner->on(sample("C"), wide(kSampleOutput));
  std::vector<Distro> ds = {
      {.Name = "A", .State = State::Running},
      {.Name = "Stopped", .State = State::Stopped},
      {.Name = "A", .State = State::Running},  // duplicate name: sampled once
      {.Name = "B", .State = State::Running},
      {.Name = "Late", .State = State::Running},  // no longer in the running query
      {.Name = "C", .State = State::Running},
      {.Name = "Gone", .State = State::Stopped},  // the list says stopped
  };
  auto batch = client.BatchResources(ctx, ds);
  EXPECT_EQ(batch.ByName.size(), 2u);
  EXPECT_TRUE(batch.ByName.contains("A"));
  EXPECT_TRUE(batch.ByName.contains("C"));
  EXPECT_EQ(batch.Note, "B: 资源输出格式无效");
  EXPECT_EQ(runner->count(sample("A")), 1);
  EXPECT_EQ(runner->count(sample("Late")), 0);
  EXPECT_EQ(runner->count(sample("Gone")), 0);
}

// The user stops B while A is being sampled: B must not be sampled, since
// running a command in it would start it again.
TEST_F(ResourcesFixture, BatchRechecksTheRunningSetBeforeEachLaterSample) {
  // The handler for A re-scripts the running query, so the check before B sees the changed set.
  struct Case {
    const char* name;
    Reply runningAfterA;
    std::string wantNote;
  } cases[] = {
      {"B stopped", wide("A\nC\n"), ""},
      // Nothing is sampled without knowing; each skipped one says why.
      {"running query fails", failed(1, "x"),
       "B: 命令失败 (exit=1): exit status 1\nx; C: 命令失败 (exit=1): exit status 1\nx"},
  };
  for (const auto& c : cases) {
    // A fresh runner for each case keeps counts and scripts from carrying over, and SetUp is
    // called again to re-script --help on it.
    runner = std::make_shared<FakeRunner>();
    client.Runner = runner;
    SetUp();
    runner->on(kRunning, wide("A\nB\nC\n"));
    runner->on(sample("A"), [&](const Context&, const platform::Request&) {
      runner->on(kRunning, c.runningAfterA);
      return wide(kSampleOutput).toRun();
    });
    runner->on(sample("B"), wide(kSampleOutput));
    runner->on(sample("C"), wide(kSampleOutput));
    std::vector<Distro> ds = {{.Name = "A", .State = State::Running},
                              {.Name = "B", .State = State::Running},
                              {.Name = "C", .State = State::Running}};
    auto batch = client.BatchResources(ctx, ds);
    EXPECT_EQ(runner->count(sample("B")), 0) << c.name;
    EXPECT_TRUE(batch.ByName.contains("A")) << c.name;
    EXPECT_FALSE(batch.ByName.contains("B")) << c.name;
    EXPECT_EQ(batch.Note, c.wantNote) << c.name;
  }
}

// The stale record says Stopped, but the running query shows Ubuntu running, so the sample is
// bound by Timeout rather than BootTimeout. The hour-long BootTimeout would fail the time-left
// check.
TEST_F(ResourcesFixture, SamplingHasTheOrdinaryLimitWhateverTheRecordSays) {
  client.Timeout = std::chrono::minutes(1);
  client.BootTimeout = std::chrono::hours(1);
  runner->on(kRunning, wide("Ubuntu\n"));
  bool hadDeadline = false;
  runner->on(sample("Ubuntu"), [&](const Context& c, const platform::Request&) {
    hadDeadline =
        c.deadline().has_value() && *c.deadline() - Context::Clock::now() <= client.Timeout;
    return wide(kSampleOutput).toRun();
  });
  // A record from an older listing: the running query just said otherwise.
  ASSERT_TRUE(client.Resources(ctx, {.Name = "Ubuntu", .State = State::Stopped}));
  EXPECT_TRUE(hadDeadline);
}

// B blocks until its 50 ms limit ends. Its timeout error goes into the note, ending in a newline
// because stderr is empty, and A and C are still sampled.
TEST_F(ResourcesFixture, BatchWithOneDistributionTimingOut) {
  client.Timeout = std::chrono::milliseconds(50);
  runner->on(kRunning, wide("A\nB\nC\n"));
  runner->on(sample("A"), wide(kSampleOutput));
  runner->on(sample("B"), FakeRunner::Handler(testing::blockUntilDone));
  runner->on(sample("C"), wide(kSampleOutput));
  std::vector<Distro> ds = {{.Name = "A", .State = State::Running},
                            {.Name = "B", .State = State::Running},
                            {.Name = "C", .State = State::Running}};
  auto batch = client.BatchResources(ctx, ds);
  EXPECT_EQ(batch.ByName.size(), 2u);
  EXPECT_TRUE(batch.ByName.contains("A"));
  EXPECT_TRUE(batch.ByName.contains("C"));
  EXPECT_EQ(batch.Note, "B: 查询超时 (exit=-1): context deadline exceeded\n");
}

// B cancels the caller's context while its own run blocks. The batch then stops: A's result is
// kept, B adds no note and C is never run.
TEST_F(ResourcesFixture, BatchStopsQuietlyOnCancellation) {
  Context caller = ctx.withCancel();
  runner->on(kRunning, wide("A\nB\nC\n"));
  runner->on(sample("A"), wide(kSampleOutput));
  runner->on(sample("B"), [&](const Context& c, const platform::Request& req) {
    caller.cancel();
    return testing::blockUntilDone(c, req);
  });
  std::vector<Distro> ds = {{.Name = "A", .State = State::Running},
                            {.Name = "B", .State = State::Running},
                            {.Name = "C", .State = State::Running}};
  auto batch = client.BatchResources(caller, ds);
  EXPECT_EQ(batch.ByName.size(), 1u);
  EXPECT_TRUE(batch.ByName.contains("A"));
  EXPECT_EQ(batch.Note, "");
  EXPECT_EQ(runner->count(sample("C")), 0);
}

TEST_F(ResourcesFixture, BatchNotes) {
  // An empty running list skips A without a note.
  runner->on(kRunning, wide(""));
  auto none = client.BatchResources(ctx, {{.Name = "A", .State = State::Running}});
  EXPECT_TRUE(none.ByName.empty());
  EXPECT_EQ(none.Note, "");

  // A failing running query gives a note with the error alone and no name prefix.
  runner->on(kRunning, failed(1, "", "0x8007019e"));
  auto broken = client.BatchResources(ctx, {{.Name = "A", .State = State::Running}});
  EXPECT_TRUE(broken.ByName.empty());
  EXPECT_EQ(broken.Note, "WSL 功能未启用 (exit=1): exit status 1\n0x8007019e");
}

}  // namespace
}  // namespace quill::wsl
