// The instance name: one per data folder however the folder is spelled, and
// the same from one version of the program to the next.
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/paths.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

// Pairs are compared by whether instanceName gives equal names: on Windows letter case, separator
// style, a trailing separator and . or .. segments make no difference; on Linux only the
// separators and dot segments do, and case does not fold; a relative path equals its form under
// the current folder.
TEST(InstanceName, OneNamePerFolderHoweverSpelled) {
  struct Case {
    fs::path a, b;
    bool same;
  };
  const std::vector<Case> cases = {
#ifdef _WIN32
      {L"C:\\Users\\quill\\Données", L"c:/users/QUILL/DONNÉES/", true},
      {"C:\\Users\\quill\\.\\data", "C:\\Users\\quill\\x\\..\\data", true},
      {"C:\\", "c:/", true},
      {"C:\\Users\\quill\\data", "C:\\Users\\quill\\data2", false},
      {"C:\\Users\\quill\\data", "D:\\Users\\quill\\data", false},
#else
      {"/home/quill/data", "/home/quill/data/", true},
      {"/home/quill/./data", "/home/quill/x/../data", true},
      {"/home/quill/data", "/home/quill/Data", false},  // names differing in case are two folders
      {"/home/quill/data", "/home/quill/data2", false},
#endif
      {"relative", fs::current_path() / "relative", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::utf8FromPath(c.a) + " | " + core::utf8FromPath(c.b));
    EXPECT_EQ(instanceName("quill-wsl", c.a) == instanceName("quill-wsl", c.b), c.same);
  }
}

// Pins exact names, prefix, a dash and 16 hex digits, so any change in how a folder becomes a name
// fails here; instanceFolderKey shows the normalised spelling of a root.
TEST(InstanceName, StableFormat) {
#ifdef _WIN32
  EXPECT_EQ(instanceFolderKey("c:/"), "C:\\");
  EXPECT_EQ(instanceName("quill-wsl", "C:\\Users\\quill\\AppData\\Roaming\\Quill WSL"),
            "quill-wsl-c2a8c302e4a62712");
  EXPECT_EQ(instanceName("quill-wsl", L"c:\\users\\quill\\数据\\"), "quill-wsl-b50dfea367a34f03");
#else
  EXPECT_EQ(instanceFolderKey("/"), "/");
  EXPECT_EQ(instanceName("quill-wsl", "/home/quill/.config/Quill WSL"),
            "quill-wsl-57cb2644222aeb24");
#endif
  // The prefix is part of the name, so two programs keeping data in the same folder get different
  // names.
  EXPECT_NE(instanceName("quill-wsl", "x"), instanceName("other", "x"));
}

}  // namespace
}  // namespace quill::platform
