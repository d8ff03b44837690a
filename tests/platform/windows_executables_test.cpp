/*
 * Checks findExecutable on Windows: how it walks PATH folder by folder, which extensions from
 * PATHEXT it tries and in what order, and how a name that already has a folder or an extension is
 * resolved. The fixture makes one-byte files under a temporary folder, and ScopedVariable sets or
 * unsets PATH and PATHEXT for one scope, so each case sees only the folders it built. Results are
 * compared as UTF-8 strings, and failures must be NotFound.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "core/windows/win32.h"
#include "platform/executables.h"
#include "support/temp_dir.h"
#include "windows_scoped_variable.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

// findExecutable returns UTF-8 text, so expected paths are converted the same way before
// comparing.
std::string utf8(const fs::path& p) { return core::utf8FromPath(p); }

class WindowsFindExecutableTest : public ::testing::Test {
 protected:
  // An empty file `name` in folder `folder` (made as needed) of the test's
  // temporary folder.
  fs::path file(const std::wstring& folder, const std::wstring& name) {
    fs::create_directories(dir_.path() / folder);
    fs::path p = dir_.path() / folder / name;
    // Writes one byte; the temporary stream closes the file at the end of the statement.
    std::ofstream(p).put('x');
    return p;
  }
  // Only builds the path text for PATH entries; the folder is not created, so "missing" stays
  // absent.
  std::wstring folder(const std::wstring& name) { return (dir_.path() / name).wstring(); }

  test::TempDir dir_;
};

TEST_F(WindowsFindExecutableTest, SearchesPathFoldersInOrderWithEachExtension) {
  file(L"plain", L"tool.txt");
  // A directory named tool.exe must not count as a match.
  fs::create_directories(dir_.path() / L"dir" / L"tool.exe");
  // This folder holds both tool.CMD and tool.exe, so PATHEXT's order alone picks between them; its
  // non-ASCII name checks the wide-character path handling.
  fs::path cmd = file(L"工具", L"tool.CMD");
  fs::path exe = file(L"工具", L"tool.exe");
  // A second tool.exe that must lose to the earlier folder, and a file whose extension is not in
  // PATHEXT.
  fs::path later = file(L"later", L"tool.exe");
  fs::path named = file(L"later", L"other.tool");
  // PATH order: a missing folder, an empty entry, a folder with only tool.txt, the quoted folder
  // holding only a tool.exe directory, then 工具 and later; all before 工具 must be passed over.
  test::ScopedVariable path(L"PATH", folder(L"missing") + L";;" + folder(L"plain") + L";\"" +
                                         folder(L"dir") + L"\";" + folder(L"工具") + L";" +
                                         folder(L"later"));
  struct Case {
    const wchar_t* pathext;
    const char* name;
    fs::path want;
  };
  // The found extension comes back lower-cased with its dot: tool.CMD under "CMD" yields tool.cmd.
  // With PATHEXT unset, 工具 yields tool.exe over tool.CMD, so the default list tries .exe before
  // .cmd.
  const Case cases[] = {
      // Within a folder PATHEXT's order decides; the first folder wins.
      {L".EXE;.CMD", "tool", fs::path(exe).replace_extension(".exe")},
      {L".cmd;.exe", "tool", fs::path(cmd).replace_extension(".cmd")},
      {L"CMD", "tool", fs::path(cmd).replace_extension(".cmd")},
      // A name with an extension is tried as it is, folder by folder.
      {L".EXE;.CMD", "tool.exe", exe},
      {L".EXE", "other.tool", named},
      // PATHEXT unset: the usual four.
      {nullptr, "tool", fs::path(cmd).replace_extension(".exe")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " +
                 (c.pathext ? core::utf8FromWide(c.pathext) : "no PATHEXT"));
    // A nullopt value unsets PATHEXT for this case only.
    test::ScopedVariable pathext(L"PATHEXT",
                                 c.pathext ? std::optional<std::wstring>(c.pathext) : std::nullopt);
    auto got = findExecutable(c.name);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(*got, utf8(c.want));
  }
}

TEST_F(WindowsFindExecutableTest, NotFoundAndExplicitPaths) {
  fs::path exe = file(L"bin", L"tool.exe");
  file(L"other", L"tool.exe");
  // PATH names only a missing folder, so the two tool.exe files are reachable by explicit path
  // alone.
  test::ScopedVariable path(L"PATH", folder(L"other-missing"));
  test::ScopedVariable pathext(L"PATHEXT", L".COM;.EXE");
  EXPECT_TRUE(findExecutable("tool").error().is(ErrorKind::NotFound));
  // An empty name is NotFound, not a match on some folder.
  EXPECT_TRUE(findExecutable("").error().is(ErrorKind::NotFound));
  EXPECT_EQ(findExecutable("tool").error().message(),
            "exec: \"tool\": executable file not found in %PATH%");

  // A name with a folder is checked there alone, with PATHEXT when it has no
  // extension.
  std::string withoutExt = utf8(fs::path(exe).replace_extension());
  EXPECT_EQ(findExecutable(utf8(exe)).value(), utf8(exe));
  // With .COM;.EXE, bin/tool has no tool.com, so .exe is the first extension that exists and is
  // appended.
  EXPECT_EQ(findExecutable(withoutExt).value(), withoutExt + ".exe");
  EXPECT_TRUE(
      findExecutable(utf8(dir_.path() / "bin" / "absent.exe")).error().is(ErrorKind::NotFound));
  // A folder given as a path is not an executable.
  EXPECT_TRUE(findExecutable(utf8(dir_.path() / "bin")).error().is(ErrorKind::NotFound));
}

}  // namespace
}  // namespace quill::platform
