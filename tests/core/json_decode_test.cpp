/*
 * Checks that parsed JSON values are named by type as Go's decoder names them, with every number
 * reading "number" whatever its sign or fraction. Type mismatches must be worded as Go words them
 * and count as InvalidArgument. A syntax error message must begin with its line and column.
 */
#include "core/json_decode.h"

#include <gtest/gtest.h>

namespace quill::core {
namespace {

TEST(JsonDecode, NamesTypesAsGoDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "object"}, {"[]", "array"},  {"\"x\"", "string"}, {"true", "bool"},
      {"null", "null"}, {"-1", "number"}, {"1", "number"},     {"1.5", "number"}};
  for (const auto& [text, want] : cases) {
    auto value = parseJson(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(jsonTypeName(*value), want) << text;
  }
}

TEST(JsonDecode, MismatchIsWordedLikeGo) {
  Error err = jsonTypeMismatch("number", "Action.id of type string");
  EXPECT_EQ(err.message(), "json: cannot unmarshal number into Action.id of type string");
  EXPECT_TRUE(err.is(ErrorKind::InvalidArgument));
}

TEST(JsonDecode, SyntaxErrorLosesTheLibraryTag) {
  auto value = parseJson("{\"a\": ");
  ASSERT_FALSE(value);
  EXPECT_TRUE(value.error().is(ErrorKind::InvalidArgument));
  const std::string& msg = value.error().message();
  // The input is six characters long, so column 7 is the spot just past its end, where the value
  // is missing.
  EXPECT_TRUE(msg.starts_with("parse error at line 1, column 7: ")) << msg;
}

}  // namespace
}  // namespace quill::core
