// Sources that misbehave on purpose, against the downloader with small
// client time-outs: each attempt ends with a message naming the source and
// the cause, leaves no partial file, and the next source is tried when there
// is one.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/strings.h"
#include "mirror/downloader.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"
#include "test_server.h"

namespace quill::mirror {
namespace {

namespace fs = std::filesystem;
using testing::patternBody;
using testing::Route;
using testing::TestServer;
using namespace std::chrono_literals;

// Builds a ProbeResult without probing; the rate sets the ranking between sources, and the fixed
// size of 1'000'000 does not have to match the served body.
ProbeResult ranked(const std::string& name, const std::string& url, double rate) {
  ProbeResult r;
  r.Source = Source{name, name, url, true};
  r.BytesPerSecond = rate;
  r.Size = 1'000'000;
  return r;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

struct Hostile {
  std::string name;
  // Routes the case serves: the hostile one is "/bad", helpers beside it.
  std::vector<std::pair<std::string, Route>> routes;
  // The test checks only this prefix, because some messages go on with details the case does not
  // fix.
  std::string message;  // the failure text after "<source>: " starts with this
};

TEST(HostileMirror, EachEndsClearlyWithoutAPartialFileAndFallsBack) {
  // Every case shares this 200'000-byte body and its digest, so the fallback source always serves
  // an image that verifies.
  const std::string image = patternBody(200'000, 5);
  const std::string expected = platform::Sha256::HexOf(image).value();
  const std::vector<Hostile> cases = {
      {"stall after headers",
       {{"/bad", Route{.Body = image, .StallAfter = 0}}},
       "transfer stalled: nothing received for 1 s"},
      {"stall before headers",
       {{"/bad", Route{.Body = image, .StallBeforeHead = true}}},
       "timeout awaiting response headers"},
      {"trickle, then stall",
       {{"/bad", Route{.Body = image, .StallAfter = 300, .Trickle = 7}}},
       "transfer stalled: nothing received for 1 s"},
      {"truncated body",
       {{"/bad", Route{.Body = image.substr(0, 50'000), .DeclaredLength = 200'000}}},
       "transfer closed with 150000 bytes remaining to read"},
      {"over-long body",
       {{"/bad", Route{.Body = image + "tail", .DeclaredLength = 150'000}}},
       "SHA-256 mismatch: expected " + expected},
      {"wrong type",
       {{"/bad", Route{.Headers = {{"Content-Type", "text/html"}}, .Body = "<html></html>"}}},
       "HTML page returned instead of a rootfs image"},
      {"redirect loop",
       {{"/bad", Route{.Status = 302, .Headers = {{"Location", "/bad"}}}}},
       "Maximum (3) redirects followed"},
      {"scheme change",
       {{"/bad", Route{.Status = 302, .Headers = {{"Location", "file:///etc/passwd"}}}}},
       "Protocol \"file\" not supported"},
      {"huge declared length",
       {{"/bad", Route{.Body = image, .DeclaredLength = int64_t{1} << 50}}},
       "image exceeds maximum download size"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs twice: alone, where the whole download must fail, and with a good second
    // source that has to take over.
    for (bool withFallback : {false, true}) {
      TestServer server;
      for (const auto& [path, route] : c.routes) server.Add(path, route);
      server.Add("/good", Route{.Body = image});
      // The 300 ms header timeout drives the stall-before-headers case, the 1 s stall timeout
      // drives both stall cases, and MaxRedirects = 3 gives the "Maximum (3) redirects" text.
      Downloader d =
          Downloader::New(std::make_shared<platform::HttpClient>(platform::HttpClientOptions{
              .ResponseHeaderTimeout = 300ms, .StallTimeout = 1s, .MaxRedirects = 3}));
      test::TempDir dir;
      // Bad's rate of 2 ranks it above Good's rate of 1.
      std::vector<ProbeResult> sources = {ranked("Bad", server.Url("/bad"), 2)};
      if (withFallback) sources.push_back(ranked("Good", server.Url("/good"), 1));
      std::vector<Progress> reports;
      auto got = d.Download(Context::background(), sources, expected, dir.path(),
                            [&](const Progress& p) { reports.push_back(p); });
      std::string failure;
      // Keeps the message of the last Fallback report, which names the failed source and its
      // cause.
      for (const Progress& p : reports) {
        if (p.Phase == phase::Fallback) failure = p.Message;
      }
      // For the truncated case the number works out as 200'000 declared minus 50'000 sent, which
      // leaves 150000 bytes remaining.
      EXPECT_TRUE(failure.starts_with("Bad: " + c.message)) << failure;
      // With the fallback, the only file left must be the good source's archive, named
      // rootfs-2.tar.gz, so the bad attempt left nothing behind.
      if (withFallback) {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, dir / "rootfs-2.tar.gz");
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"rootfs-2.tar.gz"});
      } else {
        // Without the fallback, the overall error must repeat the single fallback message, and the
        // folder must be empty.
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), "all mirror downloads failed: " + failure);
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{});
      }
      server.Release();
    }
  }
}

TEST(HostileMirror, ATrickleToTheEndArrivesWhole) {
  const std::string image = patternBody(5000, 6);
  TestServer server;
  server.Add("/slow", Route{.Body = image, .Trickle = 50});
  // Only a stall timeout is set, so a body that keeps trickling in must finish within it and not
  // be cut short.
  Downloader d = Downloader::New(
      std::make_shared<platform::HttpClient>(platform::HttpClientOptions{.StallTimeout = 1s}));
  test::TempDir dir;
  auto got = d.Download(Context::background(), {ranked("Slow", server.Url("/slow"), 1)},
                        platform::Sha256::HexOf(image).value(), dir.path(), {});
  ASSERT_TRUE(got) << got.error().message();
  // A single source that succeeds leaves rootfs-1.tar.gz as the only file.
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"rootfs-1.tar.gz"});
}

}  // namespace
}  // namespace quill::mirror
