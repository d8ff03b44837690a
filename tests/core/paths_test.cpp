// The user's folders as the environment names them, names outside ASCII
// included.
#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quill::core {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;

#ifdef _WIN32
TEST(UserFolders, ProfileAndAppDataFromTheEnvironment) {
  // Names outside ASCII must come back unchanged through utf8FromPath.
  ScopedEnv profile("USERPROFILE", "C:\\Users\\张三");
  ScopedEnv appData("APPDATA", "C:\\Users\\张三\\AppData\\Roaming");
  EXPECT_EQ(utf8FromPath(homeDir().value()), "C:\\Users\\张三");
  EXPECT_EQ(utf8FromPath(userConfigDir().value()), "C:\\Users\\张三\\AppData\\Roaming");

  // These later ScopedEnv objects unset the variables for the rest of the scope. Each lookup must
  // then fail with NotFound rather than fall back.
  ScopedEnv noProfile("USERPROFILE", std::nullopt);
  ScopedEnv noAppData("APPDATA", std::nullopt);
  EXPECT_TRUE(homeDir().error().is(ErrorKind::NotFound));
  EXPECT_TRUE(userConfigDir().error().is(ErrorKind::NotFound));
}

TEST(UserFolders, TempDirFollowsTmpWithoutATrailingSeparator) {
  test::TempDir dir;
  const fs::path mine = dir / "临时";
  fs::create_directory(mine);
  // The trailing backslash on TMP is expected to be dropped, so tempDir equals the created folder
  // exactly.
  ScopedEnv tmp("TMP", utf8FromPath(mine) + "\\");
  EXPECT_EQ(tempDir(), mine);
}
#else
TEST(UserFolders, HomeAndConfigFromTheEnvironment) {
  ScopedEnv home("HOME", "/home/张三");
  ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(utf8FromPath(homeDir().value()), "/home/张三");
  // With XDG_CONFIG_HOME unset, the config folder is HOME followed by .config.
  EXPECT_EQ(utf8FromPath(userConfigDir().value()), "/home/张三/.config");
  {
    // This inner scope ends before the relative case below, so XDG_CONFIG_HOME is unset again when
    // that case starts.
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/配置");
    EXPECT_EQ(utf8FromPath(userConfigDir().value()), "/srv/配置");
  }
  // A relative XDG_CONFIG_HOME is not used as the config folder; the lookup reports NotFound.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative");
  EXPECT_TRUE(userConfigDir().error().is(ErrorKind::NotFound));
}

TEST(UserFolders, TempDirFollowsTmpdir) {
  ScopedEnv tmp("TMPDIR", "/var/临时");
  EXPECT_EQ(utf8FromPath(tempDir()), "/var/临时");
  ScopedEnv none("TMPDIR", std::nullopt);
  // With TMPDIR unset, tempDir falls back to /tmp.
  EXPECT_EQ(tempDir(), fs::path("/tmp"));
}
#endif

}  // namespace
}  // namespace quill::core
