/*
 * Drives Downloader::Install end to end against a local TestServer, and against nginx over TLS
 * when the machine provides one. Covers probing, the full download, the digest check, a single
 * call to the import callback, and removal of the temporary folder. InstallTest shares one
 * 700'000-byte image served at "/good" with range support. It records probe results and progress
 * reports through the callbacks it passes. Each test changes config_.Sources and then checks the
 * status, the reports, the request log and whether tempParent_ ends up empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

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

// value() assumes hashing succeeds; the resulting hex digest becomes config_.SHA256.
std::string digestOf(std::string_view data) { return platform::Sha256::HexOf(data).value(); }

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install gets this subfolder as its temp parent, so tempParentEmpty can tell whether every
    // per-install folder was removed.
    tempParent_ = dir_ / "tmp";
    fs::create_directory(tempParent_);
    image_ = patternBody(700'000, 5);
    // Ranges are honoured, so probes read a 256 KiB slice and never reach
    // the stall that some tests put into the full download.
    server_.Add("/good", Route{.Body = image_, .HonourRange = true});
    config_.Image = "Test image";
    config_.SHA256 = digestOf(image_);
  }
  Source source(const std::string& name, const std::string& path) {
    return Source{name, name, server_.Url(path), true};
  }
  // The probe callback appends under mu_, while the progress callback appends without a lock.
  Status install(const Context& ctx, const ImportArchive& importArchive) {
    return d_.Install(
        ctx, config_, tempParent_, importArchive,
        [this](const ProbeResult& r) {
          std::lock_guard lock(mu_);
          probeResults_.push_back(r);
        },
        [this](const Progress& p) { reports_.push_back(p); });
  }
  bool tempParentEmpty() const { return fs::is_empty(tempParent_); }
  int fullDownloads() const {
    int n = 0;
    // Probes send a Range header, so counting requests without one counts only full downloads.
    for (const auto& r : server_.Requests()) n += !r.header("Range").has_value();
    return n;
  }

  TestServer server_;
  Downloader d_ = Downloader::New();
  test::TempDir dir_;
  fs::path tempParent_;
  std::string image_;
  Config config_;
  std::mutex mu_;
  std::vector<ProbeResult> probeResults_;
  std::vector<Progress> reports_;
};

TEST_F(InstallTest, ProbesDownloadsVerifiesImportsOnceAndCleansUp) {
  // The second source has false as its last field; the single probe result below shows that it is
  // never probed.
  config_.Sources = {source("Good", "/good"), {"off", "Off", server_.Url("/good"), false}};
  int imports = 0;
  auto st = install(Context::background(), [&](const Context&, const fs::path& archive) {
    ++imports;
    EXPECT_EQ(archive.filename(), "rootfs-1.tar.gz");
    // The archive sits in a folder with the quill-wsl-rootfs- prefix directly under tempParent_;
    // tempParentEmpty then shows that folder was removed after the import.
    EXPECT_TRUE(archive.parent_path().filename().string().starts_with("quill-wsl-rootfs-"));
    EXPECT_EQ(archive.parent_path().parent_path(), tempParent_);
    EXPECT_EQ(core::readFile(archive).value(), image_);
    return ok();
  });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(imports, 1);
  EXPECT_TRUE(tempParentEmpty());
  ASSERT_EQ(probeResults_.size(), 1u);
  EXPECT_EQ(probeResults_[0].Source.Name, "Good");
  EXPECT_EQ(probeResults_[0].Size, 700'000);

  // Only the first two and last three reports are fixed; any number of download progress reports
  // may come between them.
  ASSERT_GE(reports_.size(), 5u);
  EXPECT_EQ(reports_.front(), (Progress{"probing", "", "", 0, 0, 0}));
  EXPECT_EQ(reports_[1], (Progress{"downloading", "Good", "", 1, 0, 0}));
  EXPECT_EQ(reports_[reports_.size() - 3], (Progress{"verified", "Good", "", 1, 700'000, 700'000}));
  EXPECT_EQ(reports_[reports_.size() - 2], (Progress{"importing", "", "", 0, 0, 0}));
  EXPECT_EQ(reports_.back(), (Progress{"done", "Good", "", 0, 700'000, 700'000}));
}

TEST_F(InstallTest, RefusesInvalidConfigAndUnreachableMirrorsWithoutATempFolder) {
  auto never = [](const Context&, const fs::path&) -> Status { return fail("not called"); };
  // An empty source list must fail before any request or report, which the following checks
  // confirm.
  config_.Sources = {};
  EXPECT_EQ(install(Context::background(), never).error().message(),
            "configure between 1 and 12 sources");
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(reports_.empty());

  // The only enabled source returns 404, so probing fails, and no temp folder may be left behind.
  config_.Sources = {source("Missing", "/missing"), {"off", "Off", server_.Url("/good"), false}};
  EXPECT_EQ(install(Context::background(), never).error().message(),
            "no reachable mirror; check probe results");
  EXPECT_TRUE(tempParentEmpty());
  ASSERT_EQ(probeResults_.size(), 1u);
  EXPECT_EQ(probeResults_[0].Error, "HTTP 404");
}

TEST_F(InstallTest, CancelDuringDownloadRemovesTheTempFolder) {
  // The probe's 256 KiB range ends before byte 400'000, so only the full download reaches the
  // stall.
  server_.Add("/stall", Route{.Body = image_, .HonourRange = true, .StallAfter = 400'000});
  config_.Sources = {source("Stalling", "/stall")};
  Context ctx = Context::background().withCancel();
  bool imported = false;
  auto st = d_.Install(
      ctx, config_, tempParent_,
      [&](const Context&, const fs::path&) {
        imported = true;
        return ok();
      },
      nullptr,
      [&](const Progress& p) {
        // Cancels on the first report showing downloaded bytes, so Install is stopped while the
        // body is still being transferred.
        if (p.Phase == "downloading" && p.Done > 0) ctx.cancel();
      });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled)) << st.error().message();
  EXPECT_FALSE(imported);
  EXPECT_TRUE(tempParentEmpty());
}

TEST_F(InstallTest, CancelDuringImportKeepsAndNamesTheArchive) {
  config_.Sources = {source("Good", "/good")};
  Context ctx = Context::background().withCancel();
  fs::path seen;
  // importCtx is expected to come from ctx, so cancelling ctx here makes importCtx.err() report
  // the cancellation.
  auto st = install(ctx, [&](const Context& importCtx, const fs::path& archive) -> Status {
    seen = archive;
    ctx.cancel();  // the user cancels while WSL is importing
    return fail(*importCtx.err());
  });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
  // Unlike a failed download, a cancelled import keeps the archive, and the error gives its path
  // so it can be found.
  EXPECT_EQ(st.error().message(), "client canceled; WSL import may continue; archive retained at " +
                                      seen.string() + ": context canceled");
  EXPECT_EQ(seen.filename(), "rootfs-1.tar.gz");
  EXPECT_EQ(core::readFile(seen).value(), image_);
}

TEST_F(InstallTest, FailedImportIsNotRetriedWithAnotherSource) {
  // Both sources serve the same image, so a second attempt would show up as a second full
  // download.
  config_.Sources = {source("One", "/good"), source("Two", "/good")};
  int imports = 0;
  auto st = install(Context::background(), [&](const Context&, const fs::path&) -> Status {
    ++imports;
    return fail("wsl.exe exited with 1");
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "import failed; not retrying another source; inspect the target directory and WSL "
            "registration: wsl.exe exited with 1");
  EXPECT_EQ(imports, 1);
  // A single full download shows that the failed import did not lead to a download from source
  // Two.
  EXPECT_EQ(fullDownloads(), 1);
  EXPECT_TRUE(tempParentEmpty());
}

TEST_F(InstallTest, DiskFullEndsTheInstallationWithoutTryingOtherSources) {
  std::string error;
  // A 64 KiB tmpfs is far smaller than the 700'000-byte image, so writing the download fails with
  // ENOSPC.
  auto tmpfs = testing::SmallTmpfs::mount(tempParent_, 64 * 1024, error);
  if (!tmpfs) GTEST_SKIP() << error << "; the disk-full case needs root and mount rights";
  config_.Sources = {source("One", "/good"), source("Two", "/good")};
  auto st = install(Context::background(), [](const Context&, const fs::path&) { return ok(); });
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("No space left on device"), std::string::npos)
      << st.error().message();
  // One full download and no fallback report show that a full disk ends the install rather than
  // moving on to the second source.
  EXPECT_EQ(fullDownloads(), 1);
  for (const auto& p : reports_) EXPECT_NE(p.Phase, "fallback");
  EXPECT_TRUE(tempParentEmpty());
}

class InstallOverTlsTest : public ::testing::Test {
 protected:
  // Serves a 3'000'000-byte image at /wsl/rootfs.tar.gz from www; the certificate and nginx's work
  // files go in dir_ itself.
  void SetUp() override {
    fs::create_directories(dir_ / "www" / "wsl");
    fs::create_directory(dir_ / "tmp");
    image_ = patternBody(3'000'000, 11);
    ASSERT_TRUE(core::writeFileAtomic(dir_ / "www" / "wsl" / "rootfs.tar.gz", image_));
    std::string error;
    cert_ = testing::makeCertificate(dir_.path(), error);
    // GTEST_SKIP inside SetUp skips the test body, so machines without openssl or nginx report a
    // skip, not a failure.
    if (cert_.CertFile.empty()) GTEST_SKIP() << error;
    nginx_ = testing::Nginx::start(dir_ / "www", cert_, dir_.path(), error);
    if (!nginx_) GTEST_SKIP() << error;
  }
  test::TempDir dir_;  // removed after nginx_ stopped
  std::string image_;
  testing::TestCertificate cert_;
  std::unique_ptr<testing::Nginx> nginx_;
};

TEST_F(InstallOverTlsTest, InstallsFromAPlainServerOverHttps) {
  // The self-signed certificate also acts as the CA file, so the client trusts nginx's HTTPS
  // endpoint.
  auto client = std::make_shared<const platform::HttpClient>(
      platform::HttpClientOptions{.CaFile = cert_.CertFile.string()});
  Downloader d = Downloader::New(client);
  Config config;
  config.Image = "Test image";
  // Giving the digest in upper case checks that the comparison with the computed lowercase digest
  // ignores case.
  config.SHA256 = core::toUpperAscii(platform::Sha256::HexOf(image_).value());
  // A second source that answers 404 checks that one unreachable mirror does not stop the install.
  config.Sources = {{"tls", "TLS", nginx_->httpsUrl("/wsl/rootfs.tar.gz"), true},
                    {"missing", "Missing", nginx_->httpsUrl("/wsl/none.tar.gz"), true}};
  std::mutex mu;
  std::vector<ProbeResult> results;
  Progress last;
  std::string imported;
  auto st = d.Install(
      Context::background(), config, dir_ / "tmp",
      [&](const Context&, const fs::path& archive) {
        imported = core::readFile(archive).value();
        return ok();
      },
      [&](const ProbeResult& r) {
        std::lock_guard lock(mu);
        results.push_back(r);
      },
      [&](const Progress& p) { last = p; });
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_TRUE(imported == image_);
  EXPECT_EQ(last, (Progress{"done", "TLS", "", 0, 3'000'000, 3'000'000}));
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) {
    // Both sources are probed: the reachable one with no error and a size of 3'000'000, the
    // missing one with "HTTP 404".
    EXPECT_EQ(r.Error, r.Source.ID == "tls" ? "" : "HTTP 404") << r.Source.ID;
    if (r.Source.ID == "tls") {
      EXPECT_EQ(r.Size, 3'000'000);
    }
  }
  // Even after a successful import over TLS, the temporary folder under tmp must be gone.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

}  // namespace
}  // namespace quill::mirror
