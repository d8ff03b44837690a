// What the Windows path dialogs are told for each kind, and how the owner
// window is read from its decimal handle. The dialogs themselves run in
// windows_dialogs_test.cpp, against wine's desktop.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/dialogs_win32.h"

namespace quill::platform {
namespace {

using windows::FileDialogSetup;

// Table test: each kind goes through pathDialogFor and fileDialogSetup, and every field of the
// result is compared, so a change to any one kind's setup fails under that kind's name.
TEST(DialogSetupTest, EachKindGetsItsDialogFilterAndName) {
  struct Case {
    const char* kind;
    bool save;
    FILEOPENDIALOGOPTIONS options;
    const wchar_t* filterName;
    const wchar_t* filterSpec;
    const wchar_t* extension;
    const wchar_t* name;
  };
  // FOS_FORCEFILESYSTEM is in all three option sets, so every kind asks the dialog for file-system
  // items only; open and folder kinds also require the path to exist.
  const FILEOPENDIALOGOPTIONS open = FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
  const FILEOPENDIALOGOPTIONS folder = FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS | FOS_PATHMUSTEXIST;
  const FILEOPENDIALOGOPTIONS save = FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT;
  // open-json keeps the json filter but, unlike save-json, gets no default extension and no
  // proposed name; the other open and folder kinds get no filter at all.
  const Case cases[] = {
      {"save-tar", true, save, L"tar", L"*.tar", L"tar", L"backup.tar"},
      {"save-json", true, save, L"json", L"*.json", L"json", L"backup.json"},
      {"directory", false, folder, L"", L"", L"", L""},
      {"new-directory", false, folder, L"", L"", L"", L""},
      {"open-tar", false, open, L"", L"", L"", L""},
      {"open-config", false, open, L"", L"", L"", L""},
      {"open-json", false, open, L"json", L"*.json", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    FileDialogSetup s = windows::fileDialogSetup(pathDialogFor(c.kind));
    EXPECT_EQ(s.Save, c.save);
    EXPECT_EQ(s.Options, c.options);
    EXPECT_EQ(s.FilterName, c.filterName);
    EXPECT_EQ(s.FilterSpec, c.filterSpec);
    EXPECT_EQ(s.DefaultExtension, c.extension);
    EXPECT_EQ(s.FileName, c.name);
  }
}

// A description given to pathDialogFor replaces the filter's display name for open and save alike,
// while the pattern stays *.json.
TEST(DialogSetupTest, TheFilterShowsItsDescription) {
  for (const char* kind : {"open-json", "save-json"}) {
    SCOPED_TRACE(kind);
    FileDialogSetup s = windows::fileDialogSetup(pathDialogFor(kind, "JSON files (*.json)"));
    EXPECT_EQ(s.FilterName, L"JSON files (*.json)");
    EXPECT_EQ(s.FilterSpec, L"*.json");
  }
}

// ownerWindowFrom accepts only the exact decimal text of a handle that names a live window;
// everything else gives nullptr, meaning no owner.
TEST(DialogSetupTest, OwnerIsAWindowHandleInDecimalOrNone) {
  // HWND_MESSAGE makes a message-only window, so the test needs nothing on screen to get a real
  // handle.
  HWND live =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(live, nullptr);
  HWND gone =
      ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  // Destroyed at once, this second window leaves a handle that once was valid but no longer names
  // a window.
  ASSERT_NE(gone, nullptr);
  ::DestroyWindow(gone);
  // The handle's numeric value in base ten: a handle of 0x1A2B becomes "6699".
  auto decimal = [](HWND h) { return std::to_string(reinterpret_cast<std::uintptr_t>(h)); };

  EXPECT_EQ(windows::ownerWindowFrom(decimal(live)), live);
  // Empty, non-digits, trailing text, a leading space, a sign and a stale handle must each be
  // refused.
  for (const std::string& id : {std::string(), std::string("abc"), decimal(live) + "x",
                                " " + decimal(live), "-" + decimal(live), decimal(gone)}) {
    EXPECT_EQ(windows::ownerWindowFrom(id), nullptr) << "'" << id << "'";
  }
  ::DestroyWindow(live);
}

}  // namespace
}  // namespace quill::platform
