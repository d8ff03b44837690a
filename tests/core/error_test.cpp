/*
 * Tests Error and Result. Wrapping with errorf's %w keeps the inner error's kind and root, an
 * explicit kind on the wrapper adds to the inner kind rather than hiding it,
 * QUILL_ASSIGN_OR_RETURN passes a failure up unchanged, and system error codes map to kinds and
 * errno values. On Windows the file also checks Win32 codes and UTF-8/UTF-16 conversion.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "core/format.h"
#include "core/result.h"

#ifdef _WIN32
#include <windows.h>

#include "core/windows/win32.h"
#endif

namespace quill {
namespace {

TEST(Error, KindSurvivesWrapping) {
  Error inner = Error::canceled();
  // Two levels of wrapping: each %w places the inner message after its prefix, giving the chain
  // below, while is() still finds Canceled at the bottom.
  Error outer = errorf("导出: %w", errorf("读取注册表: %w", inner));
  EXPECT_EQ(outer.message(), "导出: 读取注册表: context canceled");
  EXPECT_TRUE(outer.is(ErrorKind::Canceled));
  EXPECT_FALSE(outer.is(ErrorKind::DeadlineExceeded));
  EXPECT_EQ(outer.root().message(), "context canceled");
}

TEST(Error, ExplicitKindDoesNotHideCause) {
  // kind() reports the wrapper's own Conflict, but is() also matches NotFound from the wrapped
  // cause.
  Error outer = errorf(ErrorKind::Conflict, "冲突: %w", Error("disk", ErrorKind::NotFound));
  EXPECT_EQ(outer.kind(), ErrorKind::Conflict);
  EXPECT_TRUE(outer.is(ErrorKind::NotFound));
}

Result<int> half(int x) {
  if (x % 2 != 0) return fail("odd", ErrorKind::InvalidArgument);
  return x / 2;
}

Result<int> quarter(int x) {
  // On failure the macro returns the Error from quarter at once. quarter(6) fails at the second
  // half, because 6 / 2 = 3 is odd.
  QUILL_ASSIGN_OR_RETURN(int h, half(x));
  QUILL_ASSIGN_OR_RETURN(int q, half(h));
  return q;
}

TEST(Result, MacrosPassErrorsUp) {
  EXPECT_EQ(quarter(8).value(), 2);
  auto r = quarter(6);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "odd");
  EXPECT_TRUE(r.error().is(ErrorKind::InvalidArgument));
}

TEST(Error, SystemErrorsKeepKindAndErrno) {
  // An error_code from the generic category maps to NotFound and keeps ENOENT. The message is the
  // context, a colon, then system text.
  Error missing = systemError("open x", std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_TRUE(missing.is(ErrorKind::NotFound));
  EXPECT_EQ(missing.sysErrno(), ENOENT);
  EXPECT_TRUE(missing.message().starts_with("open x: ")) << missing.message();
  // The overload that takes a plain errno maps EEXIST to AlreadyExists.
  EXPECT_TRUE(systemError("mkdir y", EEXIST).is(ErrorKind::AlreadyExists));
}

#ifdef _WIN32
// The system's error codes read like errno values to callers.
TEST(Error, WindowsCodesBecomeKindsAndErrnoValues) {
  struct Case {
    DWORD code;
    ErrorKind kind;
    int err;
  };
  // Several Windows codes share one kind. Both not-found codes give ENOENT, and a sharing
  // violation counts as PermissionDenied with EACCES.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, ErrorKind::NotFound, ENOENT},
      {ERROR_PATH_NOT_FOUND, ErrorKind::NotFound, ENOENT},
      {ERROR_FILE_EXISTS, ErrorKind::AlreadyExists, EEXIST},
      {ERROR_ALREADY_EXISTS, ErrorKind::AlreadyExists, EEXIST},
      {ERROR_ACCESS_DENIED, ErrorKind::PermissionDenied, EACCES},
      {ERROR_SHARING_VIOLATION, ErrorKind::PermissionDenied, EACCES},
      {ERROR_DISK_FULL, ErrorKind::Io, ENOSPC},
      {ERROR_OPERATION_ABORTED, ErrorKind::Canceled, ECANCELED},
  };
  for (const Case& c : cases) {
    Error e = core::windowsError("open x", c.code);
    EXPECT_EQ(e.kind(), c.kind) << c.code;
    EXPECT_EQ(e.sysErrno(), c.err) << c.code;
    // "open x: " and the system's own words, without the line break they end in.
    EXPECT_TRUE(e.message().starts_with("open x: ")) << e.message();
    // Longer than the eight-byte prefix, so some system text followed it.
    EXPECT_GT(e.message().size(), 8u) << c.code;
    EXPECT_FALSE(e.message().ends_with("\n")) << e.message();
  }
  // A system_category error_code holding a Win32 code is treated the same as windowsError with
  // that code.
  Error fromCode =
      systemError("open x", std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()));
  EXPECT_TRUE(fromCode.is(ErrorKind::NotFound));
  EXPECT_EQ(fromCode.message(), core::windowsError("open x", ERROR_FILE_NOT_FOUND).message());
}

TEST(Utf16, RoundTripsAndReplacesWhatDoesNotConvert) {
  EXPECT_EQ(core::wideFromUtf8("中文 Ubuntu 😀"), L"中文 Ubuntu 😀");
  EXPECT_EQ(core::utf8FromWide(L"中文 Ubuntu 😀"), "中文 Ubuntu 😀");
  // The literal is split so that the hex escape does not swallow the b. The invalid byte becomes
  // U+FFFD.
  EXPECT_EQ(core::wideFromUtf8("a\xff"
                               "b"),
            L"a\uFFFDb");
  // A lone high surrogate cannot be encoded in UTF-8, so it is replaced as well.
  EXPECT_EQ(core::utf8FromWide(std::wstring{L'a', wchar_t(0xD800), L'b'}), "a\uFFFDb");
  EXPECT_EQ(core::wideFromUtf8(""), L"");
}
#endif

}  // namespace
}  // namespace quill
