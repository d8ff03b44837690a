/*
 * Checks VHDXCapacity against VhdxImage files, both intact and damaged at chosen offsets, along
 * with guidString's text form and a file made by qemu-img. The fixture writes each image to the
 * same temp path and reads it back, so every call overwrites the previous image. A damaged header,
 * an out-of-range size, a truncated file or a file that is not VHDX must each give nullopt rather
 * than a number.
 */
#include "wsl/vhdx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "core/files.h"
#include "support/temp_dir.h"
#include "vhdx_image.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;
using testing::VhdxImage;

struct VhdxFixture : ::testing::Test {
  test::TempDir tmp;

  // Every call overwrites disk.vhdx, so cases can reuse the fixture without cleanup.
  std::optional<int64_t> capacityOf(const VhdxImage& img) {
    fs::path p = tmp / "disk.vhdx";
    img.write(p);
    return VHDXCapacity(p);
  }
};

// The first three groups are byte-reversed and the last two keep stored order. For example, 06 A2
// 7C 8B becomes 8B7CA206 and 9A 4B becomes 4B9A.
TEST(GuidString, MixedEndianLayout) {
  EXPECT_EQ(guidString(std::string(
                "\x06\xA2\x7C\x8B\x90\x47\x9A\x4B\xB8\xFE\x57\x5F\x05\x0F\x88\x6E", 16)),
            "8B7CA206-4790-4B9A-B8FE-575F050F886E");
  // Input shorter than 16 bytes gives an empty string.
  EXPECT_EQ(guidString("short"), "");
}

TEST_F(VhdxFixture, ReadsTheVirtualSize) {
  // 256 << 30 = 274877906944 bytes. One byte above 1 << 50 is rejected further down.
  EXPECT_EQ(capacityOf(VhdxImage(256ull << 30)), 256ll << 30);
  EXPECT_EQ(capacityOf(VhdxImage(1ull << 50)), 1ll << 50);  // the largest accepted
}

// Each case starts from an intact 1 GiB image. The first three damage only the first region table,
// and the reader falls back to the second table.
TEST_F(VhdxFixture, DamagedHeaders) {
  using V = VhdxImage;
  struct Case {
    const char* name;
    std::function<void(V&)> damage;
    std::optional<int64_t> want;
  } cases[] = {
      {"first region table corrupted, second used", [](V& v) { v.put(V::kRegionTable1, "xxxx"); },
       1ll << 30},
      {"first region table count 0", [](V& v) { v.putLE(V::kRegionTable1 + 8, 0, 4); }, 1ll << 30},
      {"first region table count 2049", [](V& v) { v.putLE(V::kRegionTable1 + 8, 2049, 4); },
       1ll << 30},
      {"both region tables corrupted",
       [](V& v) {
         // Both tables are now unusable: one has a bad signature, the other an entry count of
         // 0xFFFFFFFF.
         v.put(V::kRegionTable1, "xxxx");
         v.putLE(V::kRegionTable2 + 8, 0xFFFFFFFF, 4);
       },
       std::nullopt},
      {"no metadata region entry",
       [](V& v) {
         // The metadata entry's identifier is overwritten in both tables, so no metadata region is
         // found.
         for (auto t : {V::kRegionTable1, V::kRegionTable2}) v.put(t + 48, std::string(16, 'z'));
       },
       std::nullopt},
      {"wrong file identifier", [](V& v) { v.put(0, "vhdxfila"); }, std::nullopt},
      {"metadata signature wrong", [](V& v) { v.put(V::kMetadata, "metadatx"); }, std::nullopt},
      {"metadata count absurd", [](V& v) { v.putLE(V::kMetadata + 10, 0xFFFF, 2); }, std::nullopt},
      {"metadata count 0", [](V& v) { v.putLE(V::kMetadata + 10, 0, 2); }, std::nullopt},
      {"size zero", [](V& v) { v.putLE(V::kMetadata + V::kSizeItemOffset, 0, 8); }, std::nullopt},
      {"size above 1 PiB",
       [](V& v) { v.putLE(V::kMetadata + V::kSizeItemOffset, (1ull << 50) + 1, 8); }, std::nullopt},
      {"size negative as signed",
       [](V& v) { v.putLE(V::kMetadata + V::kSizeItemOffset, ~0ull, 8); }, std::nullopt},
      {"item beyond the region",
       [](V& v) { v.putLE(V::kMetadata + 64 + 16, V::kMetadataLength - 7, 4); }, std::nullopt},
      {"item too short", [](V& v) { v.putLE(V::kMetadata + 64 + 20, 7, 4); }, std::nullopt},
      {"item past end of file",
       [](V& v) { v.putLE(V::kMetadata + 64 + 16, V::kMetadataLength - 8, 4); }, std::nullopt},
      {"region offset negative",
       [](V& v) {
         for (auto t : {V::kRegionTable1, V::kRegionTable2}) v.putLE(t + 48 + 16, ~0ull, 8);
       },
       std::nullopt},
      {"region offset far beyond the file",
       [](V& v) {
         for (auto t : {V::kRegionTable1, V::kRegionTable2}) v.putLE(t + 48 + 16, 1ull << 62, 8);
       },
       std::nullopt},
      {"region shorter than the metadata header",
       [](V& v) {
         for (auto t : {V::kRegionTable1, V::kRegionTable2}) v.putLE(t + 48 + 24, 31, 4);
       },
       std::nullopt},
      {"truncated inside the region table", [](V& v) { v.bytes.resize(V::kRegionTable1 + 40); },
       std::nullopt},
      {"truncated inside the metadata", [](V& v) { v.bytes.resize(V::kMetadata + 20); },
       std::nullopt},
      {"only the identifier", [](V& v) { v.bytes.resize(8); }, std::nullopt},
      {"shorter than the identifier", [](V& v) { v.bytes.resize(7); }, std::nullopt},
  };
  // A fresh image per case keeps one case's damage out of the next.
  for (const auto& c : cases) {
    VhdxImage img(1ull << 30);
    c.damage(img);
    EXPECT_EQ(capacityOf(img), c.want) << c.name;
  }
}

TEST_F(VhdxFixture, FirstSizeEntryDecides) {
  // A second, valid size entry after a bad first one is not examined.
  VhdxImage img(1ull << 30);
  // The metadata count is raised to 3, the valid size entry is copied into the third slot at +96,
  // and the second entry's length is cut to 4. The reader stops at that bad first entry.
  img.putLE(VhdxImage::kMetadata + 10, 3, 2);
  img.put(VhdxImage::kMetadata + 96, img.bytes.substr(VhdxImage::kMetadata + 64, 32));
  img.putLE(VhdxImage::kMetadata + 64 + 20, 4, 4);
  EXPECT_EQ(capacityOf(img), std::nullopt);
}

TEST_F(VhdxFixture, NonVhdxFiles) {
  // A missing file and a directory both give nullopt.
  EXPECT_EQ(VHDXCapacity(tmp / "missing.vhdx"), std::nullopt);
  EXPECT_EQ(VHDXCapacity(tmp.path()), std::nullopt);  // a folder
  std::string legacy(1024, '\0');
  // A file beginning with the older VHD signature is not mistaken for VHDX.
  legacy.replace(0, 8, "conectix");
  ASSERT_TRUE(core::writeFileAtomic(tmp / "legacy.vhd", legacy));
  EXPECT_EQ(VHDXCapacity(tmp / "legacy.vhd"), std::nullopt);
}

TEST_F(VhdxFixture, ReadsAVhdxWrittenByQemuImg) {
  // Skipped when qemu-img is not on PATH.
  if (std::system("command -v qemu-img >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "qemu-img is not installed (Debian package qemu-utils); "
                    "the third-party VHDX check is skipped";
  }
  for (const char* size : {"3G", "1025M"}) {
    fs::path p = tmp / (std::string("qemu-") + size + ".vhdx");
    // The path is single-quoted because the command goes through the shell.
    std::string cmd = "qemu-img create -q -f vhdx '" + p.string() + "' " + size;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // 3G is 3221225472 bytes and 1025M is 1074790400 bytes.
    int64_t want = size == std::string("3G") ? 3ll << 30 : 1025ll << 20;
    EXPECT_EQ(VHDXCapacity(p), want) << size;
  }
}

}  // namespace
}  // namespace quill::wsl
