/*
 * Checks findExecutable on temp folders that each hold a script named tool. Along PATH, folders
 * that are missing, hold a non-executable file, or hold a directory named tool are passed over. A
 * name not found on PATH, and an empty name, give NotFound. An explicit path comes back unchanged
 * only when it is an executable file.
 */
#include "platform/executables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

class FindExecutableTest : public ::testing::Test {
 protected:
  fs::path makeFile(const std::string& folder, mode_t mode) {
    fs::create_directories(dir_ / folder);
    fs::path p = dir_ / folder / "tool";
    EXPECT_TRUE(core::writeFileAtomic(p, "#!/bin/sh\n", {.mode = mode}));
    return p;
  }
  test::TempDir dir_;
};

TEST_F(FindExecutableTest, SkipsEntriesThatAreNotExecutableFiles) {
  makeFile("plain", 0644);
  fs::create_directories(dir_ / "dir" / "tool");
  fs::path wanted = makeFile("exec", 0755);
  // Every unusable entry comes before the executable one, so the search must skip three folders to
  // return the last.
  test::ScopedEnv path("PATH", (dir_ / "missing").string() + ":" + (dir_ / "plain").string() + ":" +
                                   (dir_ / "dir").string() + ":" + (dir_ / "exec").string());
  EXPECT_EQ(findExecutable("tool").value(), wanted.string());
}

TEST_F(FindExecutableTest, NotFoundAndExplicitPaths) {
  fs::path plain = makeFile("plain", 0644);
  fs::path exec = makeFile("exec", 0755);
  test::ScopedEnv path("PATH", (dir_ / "plain").string());
  EXPECT_TRUE(findExecutable("tool").error().is(ErrorKind::NotFound));
  EXPECT_TRUE(findExecutable("").error().is(ErrorKind::NotFound));
  EXPECT_EQ(findExecutable(exec.string()).value(), exec.string());
  // An explicit path to a non-executable file is NotFound, not returned as is.
  EXPECT_TRUE(findExecutable(plain.string()).error().is(ErrorKind::NotFound));
}

}  // namespace
}  // namespace quill::platform
