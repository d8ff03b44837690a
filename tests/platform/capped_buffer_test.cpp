/*
 * Table test of a buffer capped at 4 bytes. Write always reports the whole chunk as taken, but the
 * buffer keeps only the first four bytes. truncated is set only when a byte is actually dropped,
 * and Bytes appends TruncationMarker only then. A second test pins the marker text exactly.
 */
#include "platform/capped_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/runner.h"

namespace quill::platform {
namespace {

TEST(CappedBufferTest, KeepsUpToLimitAndMarksOverflow) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string kept;
    bool truncated;
  };
  const Case cases[] = {
      {"fits exactly", {"ab", "cd"}, "abcd", false},
      {"one byte over", {"abcd", "e"}, "abcd", true},
      {"chunk split at the limit", {"abc", "def"}, "abcd", true},
      {"whole chunks dropped once full", {"abcd", "ef", "gh"}, "abcd", true},
      {"empty chunk when full is no overflow", {"abcd", ""}, "abcd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With "abc","def" the second Write keeps "d" and drops "ef", giving "abcd" and truncated. An
    // empty chunk at the limit drops nothing, so it is no overflow.
    cappedBuffer b{.limit = 4};
    for (const std::string& chunk : c.chunks) EXPECT_EQ(b.Write(chunk), chunk.size());
    EXPECT_EQ(b.buf, c.kept);
    EXPECT_EQ(b.truncated, c.truncated);
    EXPECT_EQ(b.Bytes(), c.truncated ? c.kept + std::string(TruncationMarker) : c.kept);
  }
}

TEST(CappedBufferTest, MarkerIsTheProductSentence) {
  EXPECT_EQ(TruncationMarker, "\n[quill-wsl] 输出超过上限，已截断\n");
}

}  // namespace
}  // namespace quill::platform
