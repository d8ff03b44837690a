// The publisher's digest list: finding the image's line, and an installation
// of a configuration without a digest of its own, which reads the list over
// verified HTTPS before any request for the image.
#include "mirror/digest_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <random>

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
using namespace std::chrono_literals;
using testing::patternBody;
using testing::Route;
using testing::TestServer;

std::string digestOf(std::string_view data) { return platform::Sha256::HexOf(data).value(); }

std::string outcome(const Result<std::string>& r) {
  return r ? *r : "error: " + r.error().message();
}

TEST(FindDigest, PicksTheFilesLineAndRefusesWhatIsNotOne) {
  const std::string a(64, 'a');
  const std::string upper = std::string(32, 'B') + std::string(32, '7');
  const std::string lower = core::toLowerAscii(upper);
  const std::string file = "img.tar.gz";
  const std::string noLine = "error: 没有 img.tar.gz 的校验行";
  const std::string badHex = "error: img.tar.gz 的校验值不是 64 位十六进制数";
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"text mode", a + "  img.tar.gz\n", a},
      {"binary mode, no final newline", a + " *img.tar.gz", a},
      {"CR LF, comments, blank lines and other files",
       "# published 2024\r\n\r\n" + std::string(64, 'c') + " *other.tar.gz\r\n" + upper +
           " *img.tar.gz\r\n" + std::string(64, 'd') + "  img.tar.gz.sig\r\n",
       lower},
      {"blanks around and a tab between", " \t" + a + "\t img.tar.gz \t\r\n", a},
      {"byte order mark", "\xEF\xBB\xBF" + a + "  img.tar.gz\n", a},
      {"the same line twice", a + "  img.tar.gz\n" + a + " *img.tar.gz\n", a},
      {"one line in either case twice", upper + "  img.tar.gz\n" + lower + "  img.tar.gz\n", lower},
      {"names are matched whole",
       a + "  img.tar.gz.sig\n" + a + "  old-img.tar.gz\n" + a + "  ./img.tar.gz\n", noLine},
      {"name letter case matters", a + "  IMG.tar.gz\n", noLine},
      {"a commented-out line", "#" + a + "  img.tar.gz\n", noLine},
      {"empty text", "", noLine},
      {"digest alone, name alone, star alone", a + "\nimg.tar.gz\n" + a + " *\n *img.tar.gz\n",
       noLine},
      {"NUL and invalid UTF-8",
       std::string("\0\xff\xfe\n", 4) + a + std::string("  img.tar.gz\0", 13), noLine},
      {"63 hex digits", a.substr(1) + "  img.tar.gz\n", badHex},
      {"65 hex digits", a + "a  img.tar.gz\n", badHex},
      {"a letter past f", "g" + a.substr(1) + "  img.tar.gz\n", badHex},
      {"two digests disagree", a + "  img.tar.gz\n" + lower + "  img.tar.gz\n",
       "error: img.tar.gz 有多个不同的校验值"},
      {"at the size limit", a + "  img.tar.gz\n#" + std::string(MaxDigestListBytes - 78, 'x'), a},
      {"past the size limit", a + "  img.tar.gz\n#" + std::string(MaxDigestListBytes - 77, 'x'),
       "error: 校验文件超过 1 MiB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(FindDigest(c.text, file)), c.want) << c.name;
  }
}

TEST(FindDigest, AnyTextGivesADigestOrAnError) {
  // Lines stitched from the pieces a list is made of, in any order.
  const std::vector<std::string> pieces = {std::string(64, 'e'),
                                           std::string(63, 'f'),
                                           "  ",
                                           " *",
                                           "\t",
                                           "*",
                                           "img.tar.gz",
                                           "#",
                                           "\r",
                                           "\n",
                                           "\r\n",
                                           std::string(1, '\0'),
                                           "\xEF\xBB\xBF",
                                           "\xff",
                                           "g"};
  std::mt19937 rng(20240425);
  std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), length(0, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    auto found = FindDigest(text, "img.tar.gz");
    if (found) {
      EXPECT_EQ(*found, std::string(64, 'e')) << text;
    } else {
      EXPECT_FALSE(found.error().message().empty());
    }
  }
}

TEST(PublishedDigestList, SitsBesideTheBuiltInOfficialImage) {
  DigestList list = PublishedDigestList();
  const std::string official = BuiltinConfig().Sources.at(0).URL;
  EXPECT_TRUE(list.Url.starts_with("https://")) << list.Url;
  EXPECT_EQ(list.FileName, "ubuntu-noble-wsl-amd64-wsl.rootfs.tar.gz");
  EXPECT_EQ(list.Url, official.substr(0, official.size() - list.FileName.size()) + "SHA256SUMS");
  EXPECT_EQ(Downloader::New().Published, list);
  EXPECT_EQ(BuiltinConfig().SHA256, "");
  EXPECT_TRUE(BuiltinConfig().Validate());
}

// An installation whose image comes from our test server, so the test sees
// every request for it; the list is served by nginx over HTTPS where nginx
// exists (not on Windows).
class PublishedDigestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tempParent_ = dir_ / "tmp";
    fs::create_directory(tempParent_);
    image_ = patternBody(300'000, 9);
    server_.Add("/image", Route{.Body = image_, .HonourRange = true});
    server_.Add("/SHA256SUMS", Route{.Body = listFor(image_)});
    // The built-in configuration with a local source in place of the four.
    config_ = BuiltinConfig();
    config_.Sources = {source("Local", "/image")};
  }

  static std::string listFor(std::string_view image) {
    return "# published\r\n" + std::string(64, '0') + " *other.tar.gz\r\n" + digestOf(image) +
           " *rootfs.tar.gz\r\n";
  }
  Source source(const std::string& name, const std::string& path) {
    return Source{name, name, server_.Url(path), true};
  }

  // nginx serving www/ over HTTPS, with /redirect/SHA256SUMS sent on to our
  // plain server; skips the test where nginx or openssl is missing.
  void startNginx() {
    fs::create_directories(dir_ / "www");
    std::string error;
    cert_ = testing::makeCertificate(dir_.path(), error);
    if (cert_.CertFile.empty()) GTEST_SKIP() << error;
    nginx_ = testing::Nginx::start(
        dir_ / "www", cert_, dir_.path(), error,
        "location = /redirect/SHA256SUMS { return 302 " + server_.Url("/SHA256SUMS") + "; }");
    if (!nginx_) GTEST_SKIP() << error;
    d_ = Downloader::New(std::make_shared<const platform::HttpClient>(
        platform::HttpClientOptions{.CaFile = cert_.CertFile.string()}));
  }
  void publish(const std::string& folder, std::string_view list) {
    fs::create_directories(dir_ / "www" / folder);
    ASSERT_TRUE(core::writeFileAtomic(dir_ / "www" / folder / "SHA256SUMS", list));
  }
  std::string listUrl(const std::string& folder) {
    return nginx_->httpsUrl("/" + folder + "/SHA256SUMS");
  }

  Status install(const Context& ctx = Context::background()) {
    imported_.clear();
    reports_.clear();
    return d_.Install(
        ctx, config_, tempParent_,
        [this](const Context&, const fs::path& archive) {
          imported_ = core::readFile(archive).value();
          return ok();
        },
        [this](const ProbeResult&) {
          std::lock_guard lock(mu_);
          ++probes_;
        },
        [this](const Progress& p) { reports_.push_back(p); });
  }
  // Nothing of the image was asked for, nothing was reported or left behind.
  void expectNothingDownloaded(const std::string& what) {
    EXPECT_EQ(server_.RequestsFor("/image"), 0) << what;
    EXPECT_TRUE(reports_.empty()) << what;
    EXPECT_EQ(probes_, 0) << what;
    EXPECT_TRUE(fs::is_empty(tempParent_)) << what;
  }

  test::TempDir dir_;  // removed after nginx_ stopped
  TestServer server_;
  testing::TestCertificate cert_;
  std::unique_ptr<testing::Nginx> nginx_;
  Downloader d_ = Downloader::New();
  fs::path tempParent_;
  std::string image_;
  Config config_;
  std::mutex mu_;
  int probes_ = 0;
  std::string imported_;
  std::vector<Progress> reports_;
};

TEST_F(PublishedDigestTest, ADigestOfTheConfigurationWinsAndTheListIsNotRead) {
  // The list names another digest and is on plain HTTP: reading it could
  // only fail the installation.
  server_.Add("/SHA256SUMS", Route{.Body = listFor("something else")});
  d_.Published = {server_.Url("/SHA256SUMS"), "rootfs.tar.gz"};
  config_.SHA256 = core::toUpperAscii(digestOf(image_));
  auto st = install();
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(imported_ == image_);
  EXPECT_EQ(server_.RequestsFor("/SHA256SUMS"), 0);
}

TEST_F(PublishedDigestTest, AListOutOfReachStopsBeforeAnyImageRequest) {
  // Plain HTTP is refused before asking; our server speaks no TLS.
  const std::string plain = server_.Url("/SHA256SUMS");
  const std::string noTls = "https://127.0.0.1:" + std::to_string(server_.Port()) + "/SHA256SUMS";
  d_ = Downloader::New(std::make_shared<const platform::HttpClient>(
      platform::HttpClientOptions{.TlsHandshakeTimeout = 100ms}));

  d_.Published = {plain, "rootfs.tar.gz"};
  auto st = install();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "获取官方 SHA-256 校验值 " + plain + ": 只接受 HTTPS 地址");
  EXPECT_TRUE(server_.Requests().empty());
  expectNothingDownloaded("plain HTTP");

  d_.Published = {noTls, "rootfs.tar.gz"};
  st = install();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "获取官方 SHA-256 校验值 " + noTls + ": TLS handshake timeout");
  expectNothingDownloaded("no TLS");

  Context cancelled = Context::background().withCancel();
  cancelled.cancel();
  st = install(cancelled);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled)) << st.error().message();
  expectNothingDownloaded("cancelled");
}

TEST_F(PublishedDigestTest, BuiltInConfigurationReadsTheListThenDownloadsAndVerifies) {
  startNginx();
  if (IsSkipped()) return;
  publish("current", listFor(image_));
  d_.Published = {listUrl("current"), "rootfs.tar.gz"};
  auto st = install();
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(imported_ == image_);
  ASSERT_FALSE(reports_.empty());
  EXPECT_EQ(reports_.front().Phase, "probing");
  EXPECT_EQ(reports_.back(), (Progress{"done", "Local", "", 0, 300'000, 300'000}));

  // Every source must match the published digest: one that serves other
  // bytes fails with it, and the good one is the one imported.
  const std::string other = patternBody(300'000, 10);
  server_.Add("/other", Route{.Body = other, .HonourRange = true});
  config_.Sources = {source("Other", "/other")};
  st = install();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "all mirror downloads failed: Other: SHA-256 mismatch: expected " + digestOf(image_) +
                ", got " + digestOf(other));
  EXPECT_EQ(imported_, "");

  config_.Sources = {source("Other", "/other"), source("Local", "/image")};
  st = install();
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(imported_ == image_);
  EXPECT_TRUE(fs::is_empty(tempParent_));
}

TEST_F(PublishedDigestTest, AListThatCannotBeReadStopsBeforeAnyImageRequest) {
  startNginx();
  if (IsSkipped()) return;
  const std::string line = digestOf(image_) + "  rootfs.tar.gz\n";
  publish("noline", "# nothing for this image\n" + digestOf(image_) + "  rootfs.tar.gz.old\n");
  publish("badhex", digestOf(image_).substr(1) + "  rootfs.tar.gz\n");
  publish("big", line + "#" + std::string(MaxDigestListBytes, 'x') + "\n");
  struct Case {
    std::string folder;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"missing", "HTTP 404"},
      {"noline", "没有 rootfs.tar.gz 的校验行"},
      {"badhex", "rootfs.tar.gz 的校验值不是 64 位十六进制数"},
      {"big", "校验文件超过 1 MiB"},
      {"redirect", "被重定向到非 HTTPS 地址 " + server_.Url("/SHA256SUMS")},
  };
  for (const Case& c : cases) {
    d_.Published = {listUrl(c.folder), "rootfs.tar.gz"};
    auto st = install();
    ASSERT_FALSE(st) << c.folder;
    EXPECT_EQ(st.error().message(), "获取官方 SHA-256 校验值 " + listUrl(c.folder) + ": " + c.cause)
        << c.folder;
    expectNothingDownloaded(c.folder);
  }
}

}  // namespace
}  // namespace quill::mirror
