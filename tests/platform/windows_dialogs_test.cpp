// The Windows path dialogs against wine's common item dialogs: what each is
// told, modality to the owner, the user's cancel and OK, and closing through
// the caller's context. The test's thread owns the owner window and keeps
// pumping its messages while the dialog runs on a worker, as the UI thread
// does.
#include <windows.h>

#include <shobjidl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/windows/dialogs_win32.h"
#include "windows_desktop_test_util.h"

namespace quill::platform {
namespace {

using testdesktop::pumpUntil;
using testdesktop::Signal;
using testdesktop::TestWindow;
using ::testing::EndsWith;
using ::testing::HasSubstr;

class WindowsDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testdesktop::hasDesktop()) GTEST_SKIP() << "no desktop: wine runs without a display";
    ASSERT_TRUE(testdesktop::waitForTaskbar()) << "wine's explorer made no taskbar";
  }

  // Runs showPathDialog for `kind` on a worker, owned by `owner`; `onOpen`
  // acts on the dialog's window once it is up. Pumps this thread's messages
  // until the worker is done.
  quill::Result<std::string> run(const Context& ctx, std::string_view kind, HWND owner,
                                 std::function<void(HWND)> onOpen) {
    Signal done;
    std::optional<quill::Result<std::string>> result;
    std::thread worker([&] {
      result = windows::showPathDialog(ctx, pathDialogFor(kind), owner, [&](HWND dialog) {
        dialog_ = dialog;
        dialogOwner_ = ::GetWindow(dialog, GW_OWNER);
        ownerEnabled_ = ::IsWindowEnabled(owner) != FALSE;
        opened_.set();
        if (onOpen) onOpen(dialog);
      });
      done.set();
    });
    if (!pumpUntil(done)) {
      ADD_FAILURE() << "the dialog never returned";
      // Closed the user's way, so the worker can be joined.
      if (dialog_ != nullptr) ::PostMessageW(dialog_, WM_CLOSE, 0, 0);
      pumpUntil(done);
    }
    worker.join();
    return *result;
  }

  Signal opened_;
  HWND dialog_ = nullptr;
  HWND dialogOwner_ = nullptr;
  bool ownerEnabled_ = true;
};

TEST_F(WindowsDialogsTest, EachKindIsToldItsOptionsNameAndFilter) {
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    auto save = windows::makeFileDialog(windows::fileDialogSetup(pathDialogFor("save-json")));
    ASSERT_TRUE(save) << save.error().message();
    FILEOPENDIALOGOPTIONS options = 0;
    ASSERT_TRUE(SUCCEEDED((*save)->GetOptions(&options)));
    EXPECT_EQ(options & (FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT | FOS_PICKFOLDERS),
              FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT);
    wchar_t* name = nullptr;
    ASSERT_TRUE(SUCCEEDED((*save)->GetFileName(&name)));
    EXPECT_STREQ(name, L"backup.json");
    ::CoTaskMemFree(name);
    UINT type = 0;
    ASSERT_TRUE(SUCCEEDED((*save)->GetFileTypeIndex(&type)));
    EXPECT_EQ(type, 1u);

    auto folder = windows::makeFileDialog(windows::fileDialogSetup(pathDialogFor("directory")));
    ASSERT_TRUE(folder) << folder.error().message();
    ASSERT_TRUE(SUCCEEDED((*folder)->GetOptions(&options)));
    EXPECT_EQ(options & (FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS),
              FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS);
  }
  ::CoUninitialize();
}

TEST_F(WindowsDialogsTest, CancellingTheContextClosesTheOpenDialog) {
  TestWindow owner(true);
  Context ctx = Context::background().withCancel();
  auto result = run(ctx, "save-tar", owner.get(), [&](HWND) { ctx.cancel(); });
  ASSERT_TRUE(opened_.isSet());
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(ErrorKind::Canceled)) << result.error().message();
  EXPECT_THAT(result.error().message(), HasSubstr("文件对话框失败: "));
  // Modal to its owner while it was up, and the owner usable again after.
  EXPECT_EQ(dialogOwner_, owner.get());
  EXPECT_FALSE(ownerEnabled_);
  EXPECT_TRUE(::IsWindowEnabled(owner.get()));
  EXPECT_FALSE(::IsWindow(dialog_));
}

TEST_F(WindowsDialogsTest, ContextEndedBeforehandShowsNothing) {
  Context ctx = Context::background().withCancel();
  ctx.cancel();
  auto result = run(ctx, "open-tar", nullptr, {});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().is(ErrorKind::Canceled));
  EXPECT_FALSE(opened_.isSet());
}

TEST_F(WindowsDialogsTest, UserCancelIsAnEmptyPathAndNoError) {
  TestWindow owner(true);
  for (const char* kind : {"save-tar", "open-config", "directory"}) {
    SCOPED_TRACE(kind);
    auto result = run(Context::background(), kind, owner.get(),
                      [](HWND dialog) { ::PostMessageW(dialog, WM_CLOSE, 0, 0); });
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(*result, "");
  }
}

TEST_F(WindowsDialogsTest, AcceptingTheProposedNameGivesItsFullPath) {
  TestWindow owner(true);
  auto result = run(Context::background(), "save-tar", owner.get(), [](HWND dialog) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_THAT(*result, EndsWith("\\backup.tar"));
  EXPECT_EQ(result->substr(1, 2), ":\\") << *result;
}

}  // namespace
}  // namespace quill::platform
