// The resources of quill-wsl.exe as Windows reads them: the manifest the
// loader applies, the version information Explorer shows and the icon group
// the shell draws, every image of which must decode.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/windows/win32.h"

namespace {

using quill::core::utf8FromWide;
using quill::core::wideFromUtf8;

// The program path is a narrow string macro; the wide copy is what the wide Win32 calls below
// take.
const std::wstring Program = wideFromUtf8(QUILL_PROGRAM_EXE);

// Resource types by number (the RT_ macros are narrow strings in a build
// without UNICODE).
constexpr WORD Icon = 3, IconGroup = 14, Manifest = 24;

// Each test maps the program only as a data and image-resource file, so its resources can be read
// without running it or resolving its imports; SetUp fails the test when the file cannot be
// mapped.
class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(Program.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << QUILL_PROGRAM_EXE << ": " << ::GetLastError();
  }
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }
  // Copies the raw bytes of one resource found by numeric type and id; a missing resource gives an
  // empty string, which the tests treat as absent. The bytes are copied because the locked data
  // lives only as long as module_ stays loaded.
  std::string resource(WORD type, WORD id) {
    HRSRC r = ::FindResourceW(module_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (!r) return {};
    const auto* data = static_cast<const char*>(::LockResource(::LoadResource(module_, r)));
    return std::string(data, ::SizeofResource(module_, r));
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, ManifestAtIdOne) {
  const std::string manifest = resource(Manifest, 1);
  ASSERT_FALSE(manifest.empty());
  for (
      const char* setting : {
          R"(<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>)",
          R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
          R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
          R"(<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>)",
          R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)",
          R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
          R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
          R"(version=")" QUILL_VERSION_NUMBERS R"(.0")",
      }) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }
}

TEST_F(ProgramResources, VersionInformation) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(Program.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(Program.c_str(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // The root path selects the fixed-size block of numeric version fields.
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // Major and minor fill the high and low words of the MS half and patch fills the high word of
  // LS, so 1.2.3 gives MS 0x00010002 and LS 0x00030000, the fourth part being zero.
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD{QUILL_VERSION_MAJOR} << 16 | QUILL_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD{QUILL_VERSION_PATCH} << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  // Reads one string value from the string table named in the path; an absent or empty value reads
  // as "<missing>". wcsnlen stops at the first terminator, since the returned length can count it.
  auto text = [&](const wchar_t* name) {
    wchar_t* value = nullptr;
    UINT n = 0;
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (!::VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &n) || !n)
      return std::string("<missing>");
    return utf8FromWide(std::wstring_view(value, wcsnlen(value, n)));
  };
  EXPECT_EQ(text(L"ProductName"), "Quill WSL");
  EXPECT_EQ(text(L"FileDescription"), "Quill WSL");
  EXPECT_EQ(text(L"OriginalFilename"), "quill-wsl.exe");
  EXPECT_EQ(text(L"FileVersion"), QUILL_VERSION_NUMBERS);
  EXPECT_EQ(text(L"ProductVersion"), QUILL_VERSION_NUMBERS);
  // For these two only presence is checked, not the text.
  EXPECT_NE(text(L"CompanyName"), "<missing>");
  EXPECT_NE(text(L"LegalCopyright"), "<missing>");
}

// The icon group with id 1, as the shell picks from it: every size it holds,
// each image decoded by the system at its own size.
TEST_F(ProgramResources, IconGroupAtIdOne) {
#pragma pack(push, 2)
  // The packed group layout as stored in the resource: with pack 2 an entry is 14 bytes and has no
  // padding after the DWORD, so sizeof matches the stored records.
  struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
  struct GroupHeader {
    WORD reserved, type, count;
  };
#pragma pack(pop)
  const std::string group = resource(IconGroup, 1);
  ASSERT_GE(group.size(), sizeof(GroupHeader));
  const auto* header = reinterpret_cast<const GroupHeader*>(group.data());
  // Type 1 marks an icon group, not a cursor group.
  ASSERT_EQ(header->type, 1);
  // The resource must be the header plus exactly count entries: 6 + 8 × 14 = 118 bytes for the
  // eight sizes expected below.
  ASSERT_EQ(group.size(), sizeof(GroupHeader) + header->count * sizeof(GroupEntry));
  const auto* entries = reinterpret_cast<const GroupEntry*>(group.data() + sizeof(GroupHeader));

  std::vector<int> sizes;
  for (int i = 0; i < header->count; ++i) {
    // A width byte cannot hold 256, so 0 stands for it.
    const int side = entries[i].width == 0 ? 256 : entries[i].width;
    sizes.push_back(side);
    SCOPED_TRACE(side);
    EXPECT_EQ(entries[i].bitCount, 32);
    std::string image = resource(Icon, entries[i].id);
    // The image resource must be exactly as long as its group entry claims.
    ASSERT_EQ(image.size(), entries[i].bytes);
    // Decoding each image at its own side and reading back the colour bitmap proves the system
    // built an image of exactly that size from it.
    HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                            side, side, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << ::GetLastError();
    ICONINFO ii{};
    ASSERT_TRUE(::GetIconInfo(icon, &ii));
    // GetIconInfo hands out its own colour and mask bitmaps, which are deleted with the icon at
    // the end of each pass.
    BITMAP bm{};
    ::GetObjectW(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, side);
    EXPECT_EQ(bm.bmHeight, side);
    ::DeleteObject(ii.hbmColor);
    ::DeleteObject(ii.hbmMask);
    ::DestroyIcon(icon);
  }
  // Compared in group order, so the sizes must also be stored smallest first with 256 last.
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));

  // What a window class or the shell asks for by id.
  HANDLE big = ::LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0);
  // LoadImageW picks a 48×48 entry from group 1 by id; null means the group cannot serve such a
  // request.
  EXPECT_NE(big, nullptr);
  if (big) ::DestroyIcon(static_cast<HICON>(big));
}

}  // namespace
