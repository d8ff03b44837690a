// ScopedEnv: the variable as asked inside the scope, as it was afterwards,
// whether it existed before or not.
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quill::test {
namespace {

constexpr const char* kName = "QUILL_SCOPED_ENV_TEST";

std::optional<std::string> current() {
  const char* v = std::getenv(kName);
  return v == nullptr ? std::nullopt : std::optional<std::string>(v);
}

TEST(ScopedEnv, SetsOrRemovesThenRestores) {
  struct Case {
    std::optional<std::string> before, inside;
  };
  const Case cases[] = {
      {std::nullopt, "new"},        {"old", "new"}, {"old", std::nullopt},
      {std::nullopt, std::nullopt}, {"old", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before.value_or("(unset)") + " -> " + c.inside.value_or("(unset)"));
    if (c.before) {
      ::setenv(kName, c.before->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
    {
      ScopedEnv env(kName, c.inside);
      EXPECT_EQ(current(), c.inside);
    }
    EXPECT_EQ(current(), c.before);
  }
  ::unsetenv(kName);
}

}  // namespace
}  // namespace quill::test
