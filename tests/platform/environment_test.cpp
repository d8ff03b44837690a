/*
 * Checks that childEnvironment drops every WSL_UTF8 entry in any letter case and keeps all other
 * entries in order. Kept entries include the bare "WSL_UTF8" and names that merely contain it.
 * WSL_UTF8=1 is appended last, even for an empty parent.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>

namespace quill::platform {
namespace {

TEST(EnvironmentTest, ForcesWslUtf8AndKeepsTheRest) {
  std::vector<std::string> parent = {"PATH=/bin", "wsl_utf8=0",  "HOME=/root", "WSL_UTF8=1",
                                     "Wsl_Utf8=", "WSL_UTF8X=2", "WSL_UTF8",   "XWSL_UTF8=3"};
  EXPECT_EQ(childEnvironment(parent),
            (std::vector<std::string>{"PATH=/bin", "HOME=/root", "WSL_UTF8X=2", "WSL_UTF8",
                                      "XWSL_UTF8=3", "WSL_UTF8=1"}));
  EXPECT_EQ(childEnvironment({}), std::vector<std::string>{"WSL_UTF8=1"});
}

}  // namespace
}  // namespace quill::platform
