// Whole files as bytes, for tests that set up or check a file exactly as
// written (no atomic rename, no size limit: unlike core::writeFileAtomic and
// core::readFile, these add no behaviour of their own to what is tested).
//
// THREAD-SAFETY: free functions; one thread per file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace quill::test {

// Replaces `path` with exactly `text`; a failed write fails the test.
inline void writeText(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  ASSERT_TRUE(out.good()) << path;
}

// The bytes of `path`; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quill::test
