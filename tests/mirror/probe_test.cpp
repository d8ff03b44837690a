/*
 * Drives Downloader::probe on single sources and Downloader::Probe over a list, all against the
 * loopback TestServer. frozenDownloader pins the clock so every rate is bytes divided by 0.001 s,
 * which makes throughput checks exact. The single-source table covers how the 256 KiB sample
 * request is answered: honoured and ignored ranges, malformed Content-Range, error statuses, HTML,
 * and tiny and empty bodies. The Probe tests check that disabled sources are skipped, that results
 * arrive in completion order through a callback that never overlaps itself, and that cancellation
 * leaves unstarted sources without a result.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/format.h"
#include "mirror/downloader.h"
#include "test_server.h"

namespace quill::mirror {
namespace {

using testing::patternBody;
using testing::Route;
using testing::TestServer;
using namespace std::chrono_literals;

// A clock that never moves: latency is 0 and throughput is bytes / 0.001 s.
Downloader frozenDownloader() {
  Downloader d = Downloader::New();
  auto t0 = Downloader::Clock::time_point{} + 1h;
  d.Now = [t0] { return t0; };
  return d;
}

// The last field, true, enables the source; the ProbeAll test builds one with false and expects it
// skipped.
Source sourceFor(const std::string& url, std::string name = "S") {
  return Source{name, name, url, true};
}

TEST(Probe, OneSourceEdgeCases) {
  TestServer server;
  const std::string mib = patternBody(1'000'000);
  // Each partial answer is a 206 with the given Content-Range and a 262,144-byte body, so its
  // Content-Length is 262,144.
  auto partial = [&](std::string range) {
    return Route{
        .Status = 206, .Headers = {{"Content-Range", range}}, .Body = mib.substr(0, 262'144)};
  };
  struct Case {
    std::string name;
    Route route;
    std::string wantError;
    int64_t wantSize;
    double wantRate;  // bytes / 0.001 s under the frozen clock; 0 on failure
  };
  // Expected sizes follow the Content-Range total when it is valid, otherwise Content-Length, or
  // -1 when absent or on an error status. A good 256 KiB sample gives 262,144 / 0.001 =
  // 262,144,000 bytes per second, and 100 bytes give 100,000. The HTML case matches Content-Type
  // regardless of case and parameters.
  const std::vector<Case> cases = {
      {"range honoured", Route{.Body = mib, .HonourRange = true}, "", 1'000'000, 262'144'000},
      // Stalls after 270,000 bytes: only a probe that stops at 256 KiB gets through.
      {"range ignored", Route{.Body = patternBody(300'000), .StallAfter = 270'000}, "", 300'000,
       262'144'000},
      {"content range total", partial("bytes 0-262143/1000000"), "", 1'000'000, 262'144'000},
      {"range not from zero", partial("bytes 1-262143/1000000"), "invalid Content-Range", 262'144,
       0},
      {"last byte not below total", partial("bytes 0-262143/262143"), "invalid Content-Range",
       262'144, 0},
      {"negative last byte", partial("bytes 0--1/1000000"), "invalid Content-Range", 262'144, 0},
      {"unknown total", partial("bytes 0-262143/*"), "invalid Content-Range", 262'144, 0},
      {"no unit", partial("0-262143/1000000"), "invalid Content-Range", 262'144, 0},
      {"missing header", Route{.Status = 206, .Body = "abc"}, "invalid Content-Range", 3, 0},
      {"not found", Route{.Status = 404, .Body = "nope"}, "HTTP 404", -1, 0},
      {"redirect status", Route{.Status = 301, .Body = "moved"}, "HTTP 301", -1, 0},
      {"html with charset",
       Route{.Headers = {{"Content-Type", "Text/HTML; charset=utf-8"}}, .Body = "<html>"},
       "HTML page returned instead of a rootfs image", -1, 0},
      {"hundred bytes", Route{.Body = patternBody(100)}, "", 100, 100'000},
      {"hundred bytes, no length", Route{.Body = patternBody(100), .OmitLength = true}, "", -1,
       100'000},
      {"empty", Route{.Body = ""}, "empty response", 0, 0},
  };
  Downloader d = frozenDownloader();
  for (const auto& c : cases) {
    // Each case gets its own path from its index in the table, such as "/0" for the first.
    std::string path = quill::format("/%d", &c - cases.data());
    server.Add(path, c.route);
    ProbeResult r = d.probe(Context::background(), sourceFor(server.Url(path), c.name));
    EXPECT_EQ(r.Error, c.wantError) << c.name;
    EXPECT_EQ(r.Size, c.wantSize) << c.name;
    EXPECT_DOUBLE_EQ(r.BytesPerSecond, c.wantRate) << c.name;
    // The name passed in must come back unchanged in the result's Source.
    EXPECT_EQ(r.Source.Name, c.name);
  }
}

// The sample request asks for the first 262,144 bytes, with identity encoding and this User-Agent.
TEST(Probe, AsksForTheSampleWithOurHeaders) {
  TestServer server;
  server.Add("/img", Route{.Body = patternBody(1000), .HonourRange = true});
  ProbeResult r = frozenDownloader().probe(Context::background(), sourceFor(server.Url("/img")));
  EXPECT_EQ(r.Error, "");
  auto seen = server.Requests().at(0);
  EXPECT_EQ(seen.header("Range").value_or(""), "bytes=0-262143");
  EXPECT_EQ(seen.header("User-Agent").value_or(""), "QuillWSL/0.2.0");
  EXPECT_EQ(seen.header("Accept-Encoding").value_or(""), "identity");
}

TEST(Probe, FailuresBeyondTheServersAnswer) {
  TestServer server;
  server.Add("/stall", Route{.Body = patternBody(300'000), .StallAfter = 1000});
  server.Add("/cut", Route{.Body = patternBody(1000), .DeclaredLength = 50'000});
  Downloader d = frozenDownloader();
  // 200 ms ends the stalled sample with the context's deadline text, and the short body fails with
  // some error. Both report a rate of 0.
  d.ProbeTimeout = 200ms;
  ProbeResult stalled = d.probe(Context::background(), sourceFor(server.Url("/stall")));
  EXPECT_EQ(stalled.Error, "context deadline exceeded");
  EXPECT_EQ(stalled.BytesPerSecond, 0);
  ProbeResult cut = d.probe(Context::background(), sourceFor(server.Url("/cut")));
  EXPECT_FALSE(cut.Error.empty());
  EXPECT_EQ(cut.BytesPerSecond, 0);
}

// /slow stalls before its head until released, and the callback releases it only after reporting
// "fast", which forces the order. The atomic flag catches two callbacks running at once. A single
// request to /fast shows that the disabled "off" source, which shares the URL, was never probed.
TEST(ProbeAll, SkipsDisabledReportsEachResultOnceInCompletionOrder) {
  TestServer server;
  server.Add("/slow", Route{.Body = patternBody(1000), .StallBeforeHead = true});
  server.Add("/fast", Route{.Body = patternBody(1000)});
  std::vector<Source> sources = {sourceFor(server.Url("/slow"), "slow"),
                                 {"off", "off", server.Url("/fast"), false},
                                 sourceFor(server.Url("/fast"), "fast")};
  std::vector<std::string> reported;
  std::atomic<bool> inReport{false};
  bool overlapped = false;
  auto results =
      frozenDownloader().Probe(Context::background(), sources, [&](const ProbeResult& r) {
        if (inReport.exchange(true)) overlapped = true;
        reported.push_back(r.Source.Name);
        // The slow source may answer only once the fast one has been reported.
        if (r.Source.Name == "fast") server.Release();
        inReport = false;
      });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Source.Name, "fast");
  EXPECT_EQ(results[1].Source.Name, "slow");
  EXPECT_EQ(reported, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_FALSE(overlapped);
  EXPECT_EQ(server.RequestsFor("/fast"), 1);
}

TEST(ProbeAll, CancelLeavesWaitingSourcesWithoutResultAndRunningOnesWithTheError) {
  TestServer server;
  server.Add("/hang", Route{.Body = "x", .StallBeforeHead = true});
  std::vector<Source> sources;
  for (int i = 0; i < 6; ++i) sources.push_back(sourceFor(server.Url("/hang"), std::to_string(i)));

  Context ctx = Context::background().withCancel();
  std::vector<ProbeResult> results;
  // Six sources all hang before the head, and waiting for four stalls means every probe that can
  // run at once has started.
  std::jthread prober([&] { results = frozenDownloader().Probe(ctx, sources, nullptr); });
  ASSERT_TRUE(server.WaitStalled(4));
  ctx.cancel();
  prober.join();

  // Four slots: only four probes ever started.
  ASSERT_EQ(results.size(), 4u);
  // Each started probe ends with the cancellation text, and no request is sent for the two waiting
  // sources.
  for (const auto& r : results) EXPECT_EQ(r.Error, "context canceled");
  EXPECT_EQ(server.RequestsFor("/hang"), 4);
}

}  // namespace
}  // namespace quill::mirror
