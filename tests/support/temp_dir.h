// A temporary folder for one test, removed with everything in it when the
// object goes away, also when the test made folders inside read-only. The
// name carries the running test's name, so a folder left behind by a killed
// run says whose it was.
//
// Use:
//   test::TempDir dir;
//   write(dir / "settings.json", ...);
//
// A folder that cannot be made throws (GoogleTest reports it as a failure
// of the test), so no test ever works in the current folder by accident.
//
// THREAD-SAFETY: construct and destroy on one thread; path() may be read from
// any thread meanwhile.
#pragma once

#include <filesystem>
#include <string_view>

namespace quill::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `name` is UTF-8.
  std::filesystem::path operator/(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace quill::test
