/*
 * Tests ValidateField and UpdateFields on wsl.conf text. ValidateField is driven by a table of
 * section, key and value, each with its expected message. UpdateFields must apply only valid
 * fields and leave the rest of the text unchanged byte for byte. The constants are the exact
 * messages the code is compared against.
 */
#include "config/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::config {
namespace {

const std::string kSize = "容量需要整数与单位，例如 8GB；纯数字会被 WSL 当成字节";
const std::string kCpu = "CPU 数量应为 1–1024 的整数";
const std::string kNet = "网络模式应为 nat / mirrored / bridged / virtioproxy / consomme / none";
const std::string kBool = "布尔字段应为 true 或 false";
const std::string kUser = "Linux 用户名无效";
const std::string kUnknown = "不支持的结构化字段";
const std::string kBreak = "字段不能包含换行或 NUL";

// One table row; the error message is compared verbatim.
struct FieldCase {
  std::string section, key, value;
  std::string error;  // empty: accepted
};

TEST(ValidateField, KnownFieldsAndTheirRules) {
  // Sizes need digits followed by B or a unit ending in B, in any case, with surrounding white
  // space trimmed; "0" alone passes but "00" fails. Processors takes 1 to 1024 with an optional
  // plus sign and leading zeros, and an over-long number is refused rather than overflowing. User
  // names start with a lowercase letter or underscore and hold at most 31 characters. Section and
  // key names match case-sensitively here.
  const std::vector<FieldCase> cases = {
      {"wsl2", "memory", "0", ""},
      {"wsl2", "memory", "8GB", ""},
      {"wsl2", "memory", "8gb", ""},
      {"wsl2", "memory", " 512mB ", ""},
      {"wsl2", "memory", "1b", ""},
      {"wsl2", "memory", "8", kSize},
      {"wsl2", "memory", "8 GB", kSize},
      {"wsl2", "memory", "8G", kSize},
      {"wsl2", "memory", "-8GB", kSize},
      {"wsl2", "memory", "", kSize},
      {"wsl2", "swap", "00", kSize},
      {"wsl2", "swap", "2TB", ""},
      {"wsl2", "processors", "1", ""},
      {"wsl2", "processors", "1024", ""},
      {"wsl2", "processors", "+4", ""},
      {"wsl2", "processors", "0004", ""},
      {"wsl2", "processors", "0", kCpu},
      {"wsl2", "processors", "1025", kCpu},
      {"wsl2", "processors", "-4", kCpu},
      {"wsl2", "processors", "+", kCpu},
      {"wsl2", "processors", "4.0", kCpu},
      {"wsl2", "processors", "99999999999999999999", kCpu},
      {"wsl2", "networkingMode", "mirrored", ""},
      {"wsl2", "networkingMode", "virtioproxy", ""},
      {"wsl2", "networkingMode", "none", ""},
      {"wsl2", "networkingMode", "Mirrored", kNet},
      {"wsl2", "networkingMode", "host", kNet},
      {"boot", "systemd", "true", ""},
      {"boot", "systemd", " false\t", ""},
      {"boot", "systemd", "True", kBool},
      {"boot", "systemd", "1", kBool},
      {"interop", "enabled", "false", ""},
      {"interop", "appendWindowsPath", "yes", kBool},
      {"automount", "enabled", "true", ""},
      {"user", "default", "alice", ""},
      {"user", "default", "_svc-1$", ""},
      {"user", "default", "Alice", kUser},
      {"user", "default", "1alice", kUser},
      {"user", "default", "a" + std::string(31, 'b'), kUser},
      {"user", "default", "a" + std::string(30, 'b'), ""},
      {"WSL2", "memory", "8GB", kUnknown},
      {"wsl2", "Memory", "8GB", kUnknown},
      {"wsl2", "kernel", "x", kUnknown},
      {"wsl2", "memory", "8GB\n", kBreak},
      {"wsl2", "kernel", "x\r", kBreak},  // line breaks are refused before the name
      {"boot", "systemd", std::string("true\0", 5), kBreak},
  };
  for (const FieldCase& c : cases) {
    auto st = ValidateField(c.section, c.key, c.value);
    // PrintToString escapes the value, so trailing white space, line breaks and NUL stay visible
    // in failure output.
    std::string label = c.section + "." + c.key + "=" + testing::PrintToString(c.value);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << label << ": " << (st ? "" : st.error().message());
    } else {
      // ASSERT stops at a wrongly accepted case, because st.error() must not be read from a
      // success.
      ASSERT_FALSE(st) << label;
      EXPECT_EQ(st.error().message(), c.error) << label;
    }
  }
}

// Memory is matched whatever the case of the stored key and is rewritten in place with its
// spelling and comment kept. The new keys are inserted after the last wsl2 line, before the blank
// line. Values are trimmed but otherwise written as given, and the byte-order mark, CR LF and the
// missing final ending all survive.
TEST(UpdateFields, AppliesTrimmedValuesAndKeepsTheRest) {
  const std::string text =
      "\xEF\xBB\xBF# my settings\r\n[wsl2]\r\nMemory=4GB # old\r\n\r\n[experimental]\r\nx=1";
  std::vector<Field> fields = {
      {"wsl2", "memory", "  8gb "},
      {"wsl2", "processors", "0004"},
      {"wsl2", "networkingMode", "mirrored"},
  };
  auto out = UpdateFields(text, fields);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out,
            "\xEF\xBB\xBF# my settings\r\n[wsl2]\r\nMemory = 8gb # old\r\nprocessors = 0004\r\n"
            "networkingMode = mirrored\r\n\r\n[experimental]\r\nx=1");
}

// With no fields the text is returned without parsing, so even a NUL that Parse would refuse
// passes through.
TEST(UpdateFields, NoFieldsReturnsTextUnparsed) {
  const std::string withNul("a\0b", 3);
  auto out = UpdateFields(withNul, {});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, withNul);
}

TEST(UpdateFields, FirstInvalidFieldNamesItselfAndNothingChanges) {
  // The first field is valid and the second is not; the error names the failing field as
  // section.key.
  std::vector<Field> fields = {{"boot", "systemd", "true"}, {"wsl2", "processors", "0"}};
  auto out = UpdateFields("[boot]\n", fields);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "wsl2.processors: " + kCpu);
}

// Valid fields still fail when the text cannot be parsed, and the parser's message comes back
// without a field prefix.
TEST(UpdateFields, ParseErrorIsReturned) {
  std::vector<Field> fields = {{"boot", "systemd", "true"}};
  auto out = UpdateFields(std::string("x\0", 2), fields);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "配置包含 NUL 字节");
}

}  // namespace
}  // namespace quill::config
