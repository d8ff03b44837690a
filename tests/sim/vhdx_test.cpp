// The VHDX files the simulator writes, read back independently.
#include "wslsim/vhdx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "sim_test_util.h"
#include "support/temp_dir.h"

namespace quill::test {
namespace {

namespace fs = std::filesystem;

class VhdxTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(VhdxTest, Crc32cMatchesTheCastagnoliCheckValue) {
  EXPECT_EQ(wslsim::crc32c("123456789", 9), 0xE3069283u);
  EXPECT_EQ(wslsim::crc32c("", 0), 0u);
}

TEST_F(VhdxTest, RecordsTheVirtualSizeWithValidChecksums) {
  // The sizes run from 1 MiB up to the largest allowed, plus 3 GiB + 512, a multiple of 512 but
  // not of 1 MiB.
  for (uint64_t size : {uint64_t{1} << 20, uint64_t{256} << 30, uint64_t{1} << 40,
                        wslsim::MaxDiskBytes, (uint64_t{3} << 30) + 512}) {
    fs::path file = dir / "ext4.vhdx";
    ASSERT_TRUE(wslsim::writeVhdx(file, size)) << size;
    EXPECT_EQ(vhdxVirtualSize(file), size);
    EXPECT_LT(fs::file_size(file), uint64_t{32} << 20) << "no payload is allocated";
  }
}

TEST_F(VhdxTest, ThirdPartyReaderAgrees) {
#ifdef _WIN32
  GTEST_SKIP() << "qemu-img is a Linux program; the Linux build runs this check";
#endif
  // The test skips rather than fails when qemu-img is absent.
  if (std::system("command -v qemu-img >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "qemu-img is not installed";
  }
  fs::path file = dir / "ext4.vhdx";
  ASSERT_TRUE(wslsim::writeVhdx(file, uint64_t{300} << 30));
  std::string cmd = "qemu-img check -f vhdx '" + file.string() + "' >/dev/null 2>&1 && " +
                    "qemu-img info -f vhdx --output=json '" + file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << out;
  // 300 << 30 = 322122547200 bytes, the size written above.
  EXPECT_NE(out.find("\"virtual-size\": 322122547200"), std::string::npos) << out;
}

TEST_F(VhdxTest, RefusesSizesTheFormatCannotHold) {
  // Refused sizes: 0; 513, which is not a multiple of 512; and 512 past MaxDiskBytes.
  for (uint64_t size : {uint64_t{0}, uint64_t{513}, wslsim::MaxDiskBytes + 512}) {
    EXPECT_FALSE(wslsim::writeVhdx(dir / "bad.vhdx", size)) << size;
  }
  EXPECT_FALSE(fs::exists(dir / "bad.vhdx"));
  // A refused write must leave the folder empty, with no temporary file either.
  for (const auto& e : fs::directory_iterator(dir.path()))
    ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(VhdxTest, ParsesWslSizes) {
  struct Case {
    const char* text;
    uint64_t bytes;  // 0 = refused
  };
  // Units are case-insensitive and surrounding spaces are ignored. Fractions, a missing number or
  // unit, negatives and 65TB are refused, while 1TB is accepted.
  const Case cases[] = {
      {"256GB", uint64_t{256} << 30},
      {"256gb", uint64_t{256} << 30},
      {"10M", uint64_t{10} << 20},
      {"1TB", uint64_t{1} << 40},
      {"4096B", 4096},
      {" 2G ", uint64_t{2} << 30},
      {"0GB", 0},
      {"1.5GB", 0},
      {"GB", 0},
      {"12", 0},
      {"-1G", 0},
      {"65TB", 0},
  };
  for (const auto& c : cases) {
    auto r = wslsim::parseDiskSize(c.text);
    // A zero in the table can mean refused because no valid case expects 0 bytes; 0GB itself is
    // refused.
    if (c.bytes == 0) {
      EXPECT_FALSE(r) << c.text;
    } else {
      EXPECT_EQ(r.value_or(0), c.bytes) << c.text;
    }
  }
}

}  // namespace
}  // namespace quill::test
