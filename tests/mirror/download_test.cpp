#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "core/strings.h"
#include "fixtures.h"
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

std::string digestOf(std::string_view data) { return platform::Sha256::HexOf(data).value(); }

// A probe result that ranks by `rate` (higher is better).
ProbeResult ranked(const std::string& name, const std::string& url, double rate) {
  ProbeResult r;
  r.Source = Source{name, name, url, true};
  r.BytesPerSecond = rate;
  r.Size = 1'000'000;
  return r;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = Downloader::New();
    d_.Now = [this] { return now_; };
    image_ = patternBody(400'000, 3);
    server_.Add("/good", Route{.Body = image_});
  }

  Result<fs::path> download(const std::vector<ProbeResult>& results, const std::string& expected,
                            const Context& ctx = Context::background()) {
    return d_.Download(ctx, results, expected, dir_.path(),
                       [this](const Progress& p) { reports_.push_back(p); });
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& p : reports_) out.push_back(p.Phase);
    return out;
  }
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) out.push_back(e.path().filename());
    return out;
  }
  // Downloads that reached the server (probes would carry a Range header).
  int downloadsOf(const std::string& path) const {
    int n = 0;
    for (const auto& r : server_.Requests()) n += r.Path == path;
    return n;
  }

  TestServer server_;
  test::TempDir dir_;
  Downloader d_;
  Downloader::Clock::time_point now_ = Downloader::Clock::time_point{} + 1h;
  std::string image_;
  std::vector<Progress> reports_;
};

TEST_F(DownloadTest, FallsBackFromAnHtmlPageToTheSecondSourceIntoFileTwo) {
  server_.Add("/html", Route{.Headers = {{"Content-Type", "text/html; charset=UTF-8"}},
                             .Body = "<html>maintenance</html>"});
  auto path = download(
      {ranked("Second", server_.Url("/good"), 10), ranked("First", server_.Url("/html"), 1000)},
      digestOf(image_));
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, dir_ / "rootfs-2.tar.gz");
  EXPECT_EQ(core::readFile(*path).value(), image_);
  EXPECT_EQ(files(), std::vector<fs::path>{"rootfs-2.tar.gz"});

  ASSERT_GE(reports_.size(), 3u);
  EXPECT_EQ(reports_[0], (Progress{"downloading", "First", "", 1, 0, 0}));
  EXPECT_EQ(reports_[1],
            (Progress{"fallback", "First", "First: HTML page returned instead of a rootfs image", 1,
                      0, 0}));
  EXPECT_EQ(reports_[2], (Progress{"downloading", "Second", "", 2, 0, 0}));
  EXPECT_EQ(reports_.back(), (Progress{"verified", "Second", "", 2, 400'000, 400'000}));
}

TEST_F(DownloadTest, ProgressIsThrottledWithAFinalUnthrottledReport) {
  // The clock never moves: the first write reports, then only the final one.
  auto path = download({ranked("Only", server_.Url("/good"), 1)}, digestOf(image_));
  ASSERT_TRUE(path) << path.error().message();
  ASSERT_EQ(phases(),
            (std::vector<std::string>{"downloading", "downloading", "downloading", "verified"}));
  EXPECT_GT(reports_[1].Done, 0);
  EXPECT_LT(reports_[1].Done, 400'000);
  EXPECT_EQ(reports_[1].Total, 400'000);
  EXPECT_EQ(reports_[2], (Progress{"downloading", "Only", "", 1, 400'000, 400'000}));
}

TEST_F(DownloadTest, ProgressReportsEveryWriteOnceTheClockHasMoved) {
  d_.Now = [this] { return now_ += 100ms; };
  ASSERT_TRUE(download({ranked("Only", server_.Url("/good"), 1)}, digestOf(image_)));
  std::vector<int64_t> done;
  for (const auto& p : reports_) {
    if (p.Phase == "downloading") done.push_back(p.Done);
  }
  ASSERT_GE(done.size(), 4u);  // the start, each write, the final report
  for (size_t i = 2; i + 1 < done.size(); ++i) EXPECT_GT(done[i], done[i - 1]);
  EXPECT_EQ(done.back(), 400'000);
}

TEST_F(DownloadTest, UpperCaseDigestAndUndeclaredLength) {
  server_.Add("/nolen", Route{.Body = image_, .OmitLength = true});
  auto path =
      download({ranked("Only", server_.Url("/nolen"), 1)}, core::toUpperAscii(digestOf(image_)));
  ASSERT_TRUE(path) << path.error().message();
  for (const auto& p : reports_) {
    if (p.Phase == "downloading") {
      EXPECT_EQ(p.Total, p.Done == 0 ? 0 : -1);
    }
  }
  EXPECT_EQ(reports_.back(), (Progress{"verified", "Only", "", 1, 400'000, 400'000}));
}

TEST_F(DownloadTest, EveryRemoteFailureFallsBackAndIsListedInAttemptOrder) {
  std::string other = patternBody(1000, 9);
  server_.Add("/wrong", Route{.Body = other});
  server_.Add("/empty", Route{.Body = ""});
  server_.Add("/cut", Route{.Body = patternBody(100), .DeclaredLength = 1000});
  server_.Add("/partial", Route{.Status = 206, .Body = image_});
  std::string expected = digestOf(image_);
  auto path = download(
      {ranked("Wrong", server_.Url("/wrong"), 50), ranked("Empty", server_.Url("/empty"), 40),
       ranked("Missing", server_.Url("/missing"), 30),
       ranked("Partial", server_.Url("/partial"), 20), ranked("Cut", server_.Url("/cut"), 10)},
      expected);
  ASSERT_FALSE(path);
  auto lines = core::split(path.error().message(), "\n");
  ASSERT_EQ(lines.size(), 5u) << path.error().message();
  EXPECT_EQ(lines[0], "all mirror downloads failed: Wrong: SHA-256 mismatch: expected " + expected +
                          ", got " + digestOf(other));
  EXPECT_EQ(lines[1], "Empty: empty image");
  EXPECT_EQ(lines[2], "Missing: HTTP 404");
  EXPECT_EQ(lines[3], "Partial: HTTP 206");
  EXPECT_TRUE(lines[4].starts_with("Cut: ")) << lines[4];
  EXPECT_GT(lines[4].size(), 5u);
  EXPECT_TRUE(files().empty());  // every partial file was deleted
  int fallbacks = 0;
  for (const auto& p : reports_) fallbacks += p.Phase == "fallback";
  EXPECT_EQ(fallbacks, 5);
  EXPECT_EQ(reports_.back().Phase, "fallback");
  EXPECT_EQ(reports_.back().Attempt, 5);
}

TEST_F(DownloadTest, SizeLimitDeclaredOrReceived) {
  d_.MaxBytes = 1000;
  server_.Add("/declared", Route{.Body = patternBody(2000)});
  server_.Add("/undeclared", Route{.Body = patternBody(2000), .OmitLength = true});
  server_.Add("/fits", Route{.Body = patternBody(1000)});
  auto path = download({ranked("Declared", server_.Url("/declared"), 3),
                        ranked("Undeclared", server_.Url("/undeclared"), 2),
                        ranked("Fits", server_.Url("/fits"), 1)},
                       digestOf(patternBody(1000)));
  ASSERT_TRUE(path) << path.error().message();
  EXPECT_EQ(*path, dir_ / "rootfs-3.tar.gz");
  EXPECT_EQ(reports_[1].Message, "Declared: image exceeds maximum download size");
  EXPECT_EQ(files(), std::vector<fs::path>{"rootfs-3.tar.gz"});
  bool undeclaredFailed = false;
  for (const auto& p : reports_) {
    undeclaredFailed |= p.Message == "Undeclared: image exceeds maximum download size";
  }
  EXPECT_TRUE(undeclaredFailed);
}

TEST_F(DownloadTest, RefusesBadDigestOrNoUsableResult) {
  auto shortDigest = download({ranked("A", server_.Url("/good"), 1)}, std::string(63, 'a'));
  EXPECT_EQ(shortDigest.error().message(), "a valid SHA-256 digest is required");
  auto notHex = download({ranked("A", server_.Url("/good"), 1)}, std::string(63, 'a') + "x");
  EXPECT_EQ(notHex.error().message(), "a valid SHA-256 digest is required");

  ProbeResult failed = ranked("A", server_.Url("/good"), 1000);
  failed.Error = "HTTP 500";
  auto none = download({failed, ranked("B", server_.Url("/good"), 0)}, digestOf(image_));
  EXPECT_EQ(none.error().message(), "no reachable mirror; check probe results");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(DownloadTest, ExistingArchiveIsALocalErrorAndIsLeftAlone) {
  ASSERT_TRUE(core::writeFileAtomic(dir_ / "rootfs-1.tar.gz", "someone else's"));
  auto path = download({ranked("A", server_.Url("/good"), 2), ranked("B", server_.Url("/good"), 1)},
                       digestOf(image_));
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().is(ErrorKind::AlreadyExists)) << path.error().message();
  EXPECT_EQ(core::readFile(dir_ / "rootfs-1.tar.gz").value(), "someone else's");
  EXPECT_EQ(downloadsOf("/good"), 1);  // no fallback
}

TEST_F(DownloadTest, CancelDuringTheBodyStopsWithoutFallbackAndDeletesThePart) {
  server_.Add("/stall", Route{.Body = image_, .StallAfter = 100'000});
  Context ctx = Context::background().withCancel();
  auto path = d_.Download(
      ctx, {ranked("A", server_.Url("/stall"), 2), ranked("B", server_.Url("/good"), 1)},
      digestOf(image_), dir_.path(), [&](const Progress& p) {
        if (p.Done > 0) ctx.cancel();
      });
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().is(ErrorKind::Canceled)) << path.error().message();
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(downloadsOf("/good"), 0);
}

TEST_F(DownloadTest, DiskFullIsALocalErrorWithoutFallback) {
  std::string error;
  fs::create_directory(dir_ / "small");
  auto tmpfs = testing::SmallTmpfs::mount(dir_ / "small", 64 * 1024, error);
  if (!tmpfs) GTEST_SKIP() << error << "; the disk-full case needs root and mount rights";
  auto path =
      d_.Download(Context::background(),
                  {ranked("A", server_.Url("/good"), 2), ranked("B", server_.Url("/good"), 1)},
                  digestOf(image_), dir_ / "small", nullptr);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().message(),
            "write " + (dir_ / "small" / "rootfs-1.tar.gz").string() + ": No space left on device");
  EXPECT_EQ(downloadsOf("/good"), 1);
  EXPECT_FALSE(fs::exists(dir_ / "small" / "rootfs-1.tar.gz"));
}

// Sources that misbehave on purpose, with small client time-outs: each
// attempt ends with a message naming the source and the cause, leaves no
// partial file, and the next source is tried when there is one.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

struct Hostile {
  std::string name;
  // Routes the case serves: the hostile one is "/bad", helpers beside it.
  std::vector<std::pair<std::string, Route>> routes;
  std::string message;  // the failure text after "<source>: " starts with this
};

TEST(HostileMirror, EachEndsClearlyWithoutAPartialFileAndFallsBack) {
  const std::string image = patternBody(200'000, 5);
  const std::string expected = digestOf(image);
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
    for (bool withFallback : {false, true}) {
      TestServer server;
      for (const auto& [path, route] : c.routes) server.Add(path, route);
      server.Add("/good", Route{.Body = image});
      Downloader d =
          Downloader::New(std::make_shared<platform::HttpClient>(platform::HttpClientOptions{
              .ResponseHeaderTimeout = 300ms, .StallTimeout = 1s, .MaxRedirects = 3}));
      test::TempDir dir;
      std::vector<ProbeResult> sources = {ranked("Bad", server.Url("/bad"), 2)};
      if (withFallback) sources.push_back(ranked("Good", server.Url("/good"), 1));
      std::vector<Progress> reports;
      auto got = d.Download(Context::background(), sources, expected, dir.path(),
                            [&](const Progress& p) { reports.push_back(p); });
      std::string failure;
      for (const Progress& p : reports) {
        if (p.Phase == phase::Fallback) failure = p.Message;
      }
      EXPECT_TRUE(failure.starts_with("Bad: " + c.message)) << failure;
      if (withFallback) {
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(*got, dir / "rootfs-2.tar.gz");
        EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"rootfs-2.tar.gz"});
      } else {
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
  Downloader d = Downloader::New(
      std::make_shared<platform::HttpClient>(platform::HttpClientOptions{.StallTimeout = 1s}));
  test::TempDir dir;
  auto got = d.Download(Context::background(), {ranked("Slow", server.Url("/slow"), 1)},
                        digestOf(image), dir.path(), {});
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"rootfs-1.tar.gz"});
}

}  // namespace
}  // namespace quill::mirror
