/*
 * Tests the Client's catalogue listing and installation against scripted `--list --online` output.
 * Online reads the name/friendly-name rows that follow the table header, and an empty or
 * unrecognised table is an error. Install rejects malformed names before any command runs. It then
 * requires a case-sensitive exact match in a freshly read catalogue, and only then runs `--install
 * -d <name> --no-launch` without a deadline. Failed runs come back as messages that start with a
 * category and the exit code, followed by the run error and stderr.
 */
#include <gtest/gtest.h>

#include "scripted_client.h"

namespace quill::wsl {
namespace {

using testing::failed;
using testing::noteDeadline;
using testing::wide;
using Args = std::vector<std::string>;

const Args kOnline = {"--list", "--online"};
// Preamble lines, a blank line and the NAME header precede the rows. Friendly names may contain
// spaces, as in "Debian GNU/Linux".
const char* kCatalogue =
    "The following is a list of valid distributions that can be installed.\n"
    "Install using 'wsl.exe --install <Distro>'.\n"
    "\n"
    "NAME                            FRIENDLY NAME\n"
    "Ubuntu                          Ubuntu\n"
    "Ubuntu-24.04                    Ubuntu 24.04 LTS\n"
    "Debian                          Debian GNU/Linux\n";

using InstallTest = testing::ScriptedClientTest;

TEST_F(InstallTest, OnlineParsesTheCatalogue) {
  runner->on(kOnline, wide(kCatalogue));
  auto got = client.Online(ctx);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, (std::vector<Online>{{"Ubuntu", "Ubuntu"},
                                       {"Ubuntu-24.04", "Ubuntu 24.04 LTS"},
                                       {"Debian", "Debian GNU/Linux"}}));
}

// A header with no rows is refused. A failed run gives the generic category followed by the run
// error and stderr.
TEST_F(InstallTest, OnlineErrors) {
  runner->on(kOnline, wide("名称  说明\n"));  // a header without entries
  auto empty = client.Online(ctx);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "在线列表为空或格式无法识别");

  runner->on(kOnline, failed(1, "", "no network"));
  auto broken = client.Online(ctx);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message(), "命令失败 (exit=1): exit status 1\nno network");
}

TEST_F(InstallTest, InstallsAnExactCatalogueNameWithoutLimit) {
  runner->on(kOnline, wide(kCatalogue));
  // It starts true, so it reads false only if the install handler ran and saw no deadline.
  bool hadDeadline = true;
  const Args install = {"--install", "-d", "Ubuntu-24.04", "--no-launch"};
  runner->on(install, noteDeadline(hadDeadline));
  ASSERT_TRUE(client.Install(ctx, "Ubuntu-24.04"));
  EXPECT_EQ(runner->count(install), 1);
  EXPECT_FALSE(hadDeadline);
}

TEST_F(InstallTest, InstallRefusals) {
  runner->on(kOnline, wide(kCatalogue));
  struct Case {
    const char* name;
    std::string want;
  };
  const Case cases[] = {
      {"ubuntu-24.04", "请选择在线列表中的名称"},  // letter case differs
      {"Ubuntu-24", "请选择在线列表中的名称"},
      {"Ubuntu/..", "发行版名称无效"},
  };
  for (const auto& c : cases) {
    auto st = client.Install(ctx, c.name);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.want) << c.name;
  }
  // The invalid name was refused before the catalogue was read.
  EXPECT_EQ(runner->count(kOnline), 2);
  EXPECT_EQ(runner->requests().size(), 2u);
}

TEST_F(InstallTest, InstallFailureIsTheClassifiedError) {
  runner->on(kOnline, wide(kCatalogue));
  // This stderr text is classified as a permission failure rather than the generic one.
  runner->on({"--install", "-d", "Debian", "--no-launch"}, failed(1, "", "E_ACCESSDENIED"));
  auto st = client.Install(ctx, "Debian");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "权限不足 (exit=1): exit status 1\nE_ACCESSDENIED");
}

}  // namespace
}  // namespace quill::wsl
