#include <gtest/gtest.h>

#include "core/format.h"
#include "core/result.h"

namespace quill {
namespace {

TEST(Error, KindSurvivesWrapping) {
  Error inner = Error::canceled();
  Error outer = errorf("导出: %w", errorf("读取注册表: %w", inner));
  EXPECT_EQ(outer.message(), "导出: 读取注册表: context canceled");
  EXPECT_TRUE(outer.is(ErrorKind::Canceled));
  EXPECT_FALSE(outer.is(ErrorKind::DeadlineExceeded));
  EXPECT_EQ(outer.root().message(), "context canceled");
}

TEST(Error, ExplicitKindDoesNotHideCause) {
  Error outer = errorf(ErrorKind::Conflict, "冲突: %w", Error("disk", ErrorKind::NotFound));
  EXPECT_EQ(outer.kind(), ErrorKind::Conflict);
  EXPECT_TRUE(outer.is(ErrorKind::NotFound));
}

Result<int> half(int x) {
  if (x % 2 != 0) return fail("odd", ErrorKind::InvalidArgument);
  return x / 2;
}

Result<int> quarter(int x) {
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

}  // namespace
}  // namespace quill
