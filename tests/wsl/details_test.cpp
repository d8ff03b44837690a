/*
 * Tests the parser for the fastfetch script's KEY=value output, the search for a distribution's
 * disk file, and the Client's Details and FetchFastfetch calls. wsl.exe is replaced by a
 * FakeRunner that answers exact argument lists with UTF-16LE text. The fixture builds the Client
 * from that runner and a callback that returns the `regs` vector. Each test first scripts replies
 * and registrations, then calls the client, then checks the result and which commands ran. Disk
 * files are sparse files of a chosen size in a temporary folder.
 */
#include "wsl/details.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fake_runner.h"
#include "support/temp_dir.h"
#include "vhdx_image.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;
using testing::failed;
using testing::FakeRunner;
using testing::wide;
using Args = std::vector<std::string>;

// Keys are case-sensitive, so `user=` is ignored. Values are split at the first '=' only, so CPU
// keeps " = fast". They are trimmed of spaces and CR, so " box \r\n" gives "box". PRETTY_NAME and
// ID lose their quotes, and ID is lowered, so 'Ubuntu' becomes ubuntu. Lines without '=' are
// skipped.
TEST(ParseFastfetch, KeysAndQuotes) {
  auto info = ParseFastfetch(
      "USER=alice\n"
      "HOST= box \r\n"
      "KERNEL=\n"
      "UPTIME=2 hours, 3 minutes\n"
      "SHELL=bash\n"
      "CPU=Intel(R) Core(TM) i7 = fast\n"
      "IP=172.20.1.2\n"
      "PACKAGES=512 (dpkg)\n"
      "PRETTY_NAME=\"Ubuntu 24.04 LTS\"\n"
      "ID='Ubuntu'\n"
      "VERSION_ID=\"24.04\"\n"
      "no equals sign here\n"
      "user=lower-case key ignored\n"
      "USER=bob\n");
  FastfetchInfo want;
  want.User = "bob";  // a later line wins
  want.Host = "box";
  want.Kernel = "";
  want.Uptime = "2 hours, 3 minutes";
  want.Shell = "bash";
  want.CPU = "Intel(R) Core(TM) i7 = fast";
  want.LocalIP = "172.20.1.2";
  want.Packages = "512 (dpkg)";
  want.OS = "Ubuntu 24.04 LTS";
  want.OSID = "ubuntu";
  want.Live = true;
  EXPECT_EQ(info, want);
  // Live is set even when no line parsed.
  EXPECT_TRUE(ParseFastfetch("").Live);
  // PRETTY_NAME wrapped in both kinds of quotes, "'x'", gives the OS x, and the earlier OS= line
  // does not survive.
  EXPECT_EQ(ParseFastfetch("OS=\"'\"\nPRETTY_NAME=\"'x'\"").OS, "x");
}

struct DetailsFixture : ::testing::Test {
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  std::vector<platform::Registration> regs;
  // The callback captures `this`, so a test that assigns `regs` after construction changes what
  // the next client call sees.
  Client client{runner, [this] { return Result<std::vector<platform::Registration>>(regs); }};
  Context ctx = Context::background();
  test::TempDir tmp;

  // Each test advertises --distribution-id and --exec, the flags the scripted fastfetch command
  // uses to address a distribution by GUID.
  void SetUp() override { runner->on({"--help"}, wide("--distribution-id --exec\n")); }

  void sized(const fs::path& p, uintmax_t size) {
    fs::create_directories(p.parent_path());
    std::ofstream(p).close();
    fs::resize_file(p, size);  // sparse: the size is what counts
  }
};

// Files named swap in any letter case, files without a .vhd/.vhdx extension, folders and (off
// Windows) links are skipped. The largest remaining file, ext4.vhdx at 10 GB, wins over larger
// swap and text files.
TEST_F(DetailsFixture, FindVHDPicksTheLargestDiskThatIsNotSwap) {
  sized(tmp / "a" / "ext4.vhdx", 10'000'000'000);
  sized(tmp / "a" / "swap.vhdx", 20'000'000'000);
  sized(tmp / "a" / "SWAP.VHD", 30'000'000'000);
  sized(tmp / "a" / "notes.txt", 40'000'000'000);
  fs::create_directories(tmp / "a" / "huge.vhdx");  // a folder
#ifndef _WIN32  // links need a privilege on Windows that tests do not have
  fs::create_symlink(tmp / "a" / "swap.vhdx", tmp / "a" / "link.vhdx");
#endif
  auto r = findVHD(tmp / "a");
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->path, (tmp / "a" / "ext4.vhdx").string());
  EXPECT_EQ((*r)->size, 10'000'000'000);

  sized(tmp / "b" / "b.VHDX", 100);
  sized(tmp / "b" / "a.vhd", 100);
  sized(tmp / "b" / "c.vhdx", 99);
  r = findVHD(tmp / "b");
  ASSERT_TRUE(r && *r);
  // a.vhd and b.VHDX tie at 100 bytes and the first name wins. c.vhdx loses on size at 99.
  EXPECT_EQ((*r)->path, (tmp / "b" / "a.vhd").string());  // equal sizes: name order

  fs::create_directories(tmp / "empty");
  // An empty folder, a missing path and a plain file all give an empty optional, not an error.
  EXPECT_EQ(findVHD(tmp / "empty").value(), std::nullopt);
  EXPECT_EQ(findVHD(tmp / "missing").value(), std::nullopt);
  EXPECT_EQ(findVHD(tmp / "a" / "notes.txt").value(), std::nullopt);  // not a folder

#ifndef _WIN32
  // A folder that exists but cannot be listed is the one error, returned as
  // the system reports it.
  fs::create_symlink(tmp / "loop", tmp / "loop");
  auto broken = findVHD(tmp / "loop");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(),
            "open " + (tmp / "loop").string() + ": " + std::strerror(ELOOP));
#endif
}

// With ID and Path given, no listing is needed. The disk is found under Path. Its capacity comes
// from the VHDX image's header (64 GiB) while VHDBytes is the file's real size. The version text
// loses its leading spaces and trailing CRLF.
TEST_F(DetailsFixture, DetailsOfADistributionWithAPath) {
  testing::VhdxImage(64ull << 30).write(tmp / "ext4.vhdx");
  runner->on({"--version"}, wide("  WSL version: 2.5.9.0\r\nKernel version: 6.6\r\n"));
  auto [info, st] =
      client.Details(ctx, {.Name = "Ubuntu", .ID = "{U}", .Path = tmp.path().string()});
  ASSERT_TRUE(st);
  EXPECT_EQ(info.ID, "{U}");
  EXPECT_EQ(info.Path, tmp.path().string());
  EXPECT_EQ(info.VHDPath, (tmp / "ext4.vhdx").string());
  EXPECT_TRUE(info.VHDKnown);
  EXPECT_EQ(info.VHDBytes, static_cast<int64_t>(fs::file_size(tmp / "ext4.vhdx")));
  EXPECT_TRUE(info.VHDCapacityKnown);
  EXPECT_EQ(info.VHDCapacity, 64ll << 30);
  EXPECT_EQ(info.WSLVersion, "WSL version: 2.5.9.0\r\nKernel version: 6.6");
  EXPECT_EQ(runner->count({"--list", "--quiet"}), 0);
}

// With only a Name, the ID and Path come from the listing plus `regs`. A legacy .vhd still gives
// its byte size. A failing --version leaves WSLVersion empty and does not fail the call.
TEST_F(DetailsFixture, DetailsResolvesAMissingPathAndDegrades) {
  sized(tmp / "legacy.vhd", 4096);
  runner->on({"--list", "--quiet"}, wide("Ubuntu\n"));
  runner->on({"--list", "--verbose"}, wide("Ubuntu Stopped 2\n"));
  runner->on({"--list", "--running", "--quiet"}, wide(""));
  runner->on({"--version"}, failed(1, "Invalid command line option: --version"));
  regs = {{"Ubuntu", "{U}", tmp.path().string()}};
  auto [info, st] = client.Details(ctx, {.Name = "Ubuntu"});
  ASSERT_TRUE(st);
  EXPECT_EQ(info.ID, "{U}");
  EXPECT_EQ(info.Path, tmp.path().string());
  EXPECT_TRUE(info.VHDKnown);
  EXPECT_EQ(info.VHDBytes, 4096);
  EXPECT_FALSE(info.VHDCapacityKnown);  // a legacy .vhd has no VHDX headers
  EXPECT_EQ(info.WSLVersion, "");

  // Unresolvable: nothing but the (failed) version query.
  auto [none, st2] = client.Details(ctx, {.Name = "Gone"});
  ASSERT_TRUE(st2);
  EXPECT_EQ(none.Path, "");
  EXPECT_FALSE(none.VHDKnown);
}

// Fastfetch runs only on a running distribution. It also refuses when the passed ID differs from
// the listed GUID for that name.
TEST_F(DetailsFixture, FastfetchOnlyOnARunningDistribution) {
  runner->on({"--list", "--quiet"}, wide("Ubuntu\nDebian\n"));
  runner->on({"--list", "--verbose"}, wide("Ubuntu Running 2\nDebian Stopped 2\n"));
  runner->on({"--list", "--running", "--quiet"}, wide("Ubuntu\n"));
  regs = {{"Ubuntu", "{U}", "/u"}, {"Debian", "{D}", "/d"}};
  Args script = {"--distribution-id", "{U}", "--exec", "sh", "-c", std::string(FastfetchScript)};
  runner->on(script, wide("USER=alice\nPRETTY_NAME=\"Ubuntu 24.04 LTS\"\nID=ubuntu\n"));

  auto stopped = client.FetchFastfetch(ctx, {.Name = "Debian"});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "发行版未运行；Fastfetch 采集不会自动启动它");

  auto replaced = client.FetchFastfetch(ctx, {.Name = "Ubuntu", .ID = "{OLD}"});
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表");
  // Neither refusal reached the script.
  EXPECT_EQ(runner->count(script), 0);

  // The record passed in lacks the ID; the listed one selects by GUID.
  auto info = client.FetchFastfetch(ctx, {.Name = "Ubuntu"});
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->User, "alice");
  EXPECT_EQ(info->OS, "Ubuntu 24.04 LTS");
  EXPECT_EQ(info->OSID, "ubuntu");
  EXPECT_TRUE(info->Live);
}

}  // namespace
}  // namespace quill::wsl
