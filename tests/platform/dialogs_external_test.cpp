// choosePath with stand-in zenity and kdialog scripts that record their
// arguments and answer like the real programs: a path on a line, or exit
// status 1 for a cancelled dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "platform/dialogs.h"
#include "platform/executables.h"
#include "support/temp_dir.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

using Args = std::vector<std::string>;

class DialogsTest : public ::testing::Test {
 protected:
  // A stand-in for `tool` whose last lines are `answer` (shell builtins only).
  void install(const std::string& tool, const std::string& answer) {
    std::string record = (dir_ / (tool + ".args")).string();
    // The answer comes last in the script, so its output and exit status become the tool's.
    std::string script = "#!/bin/sh\n: > '" + record +
                         "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record +
                         "'; done\n" + answer + "\n";
    // Mode 0755 makes the script executable, which findExecutable requires.
    ASSERT_TRUE(core::writeFileAtomic(dir_ / tool, script, {.mode = 0755}));
  }

  // Only the stand-ins in our folder exist.
  PathDialogOptions options() {
    PathDialogOptions o;
    o.FindProgram = [dir = dir_.path()](std::string_view name) {
      return findExecutable((dir / name).string());
    };
    return o;
  }

  std::optional<Args> recorded(const std::string& tool) {
    std::ifstream in(dir_ / (tool + ".args"));
    // No record file means the tool never ran. Callers turn this into "<not run>" or a failed
    // check.
    if (!in) return std::nullopt;
    Args out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  test::TempDir dir_;
};

// For one dialog kind, the exact argument list expected from zenity and from kdialog.
struct KindCase {
  const char* kind;
  Args zenity;
  Args kdialog;
};

const std::vector<KindCase>& kindCases() {
  // Save kinds pass a default file name and a filter, and open-tar and open-config pass neither.
  // open-json passes only the filter, with kdialog also taking "." as its start folder.
  static const std::vector<KindCase> cases = {
      {"save-tar",
       {"--file-selection", "--save", "--confirm-overwrite", "--filename=backup.tar",
        "--file-filter=tar | *.tar"},
       {"--getsavefilename", "backup.tar", "*.tar|tar"}},
      {"save-json",
       {"--file-selection", "--save", "--confirm-overwrite", "--filename=backup.json",
        "--file-filter=json | *.json"},
       {"--getsavefilename", "backup.json", "*.json|json"}},
      {"open-tar", {"--file-selection"}, {"--getopenfilename"}},
      {"open-config", {"--file-selection"}, {"--getopenfilename"}},
      {"open-json",
       {"--file-selection", "--file-filter=json | *.json"},
       {"--getopenfilename", ".", "*.json|json"}},
      {"new-directory", {"--file-selection", "--directory"}, {"--getexistingdirectory"}},
      {"directory", {"--file-selection", "--directory"}, {"--getexistingdirectory"}},
  };
  return cases;
}

TEST_F(DialogsTest, ZenityIsPreferredAndGetsTheArgumentsOfEachKind) {
  // A name may end in a space; only the line ending is the program's.
  install("zenity", "printf '/srv/my backup.tar \\n'");
  // kdialog is installed too, so the test shows zenity is chosen while both exist.
  install("kdialog", "exit 3");
  for (const KindCase& c : kindCases()) {
    auto path = choosePath(Context::background(), c.kind, options());
    ASSERT_TRUE(path) << c.kind << ": " << path.error().message();
    EXPECT_EQ(*path, "/srv/my backup.tar ") << c.kind;
    EXPECT_THAT(recorded("zenity").value_or(Args{"<not run>"}), ElementsAreArray(c.zenity))
        << c.kind;
  }
  EXPECT_FALSE(recorded("kdialog")) << "kdialog ran although zenity exists";
}

TEST_F(DialogsTest, KdialogStandsInWhenZenityIsMissing) {
  // kdialog prints two paths; only the first line becomes the result.
  install("kdialog", "printf '/home/u/a.json\\n/home/u/b.json\\n'");
  for (const KindCase& c : kindCases()) {
    auto path = choosePath(Context::background(), c.kind, options());
    ASSERT_TRUE(path) << c.kind << ": " << path.error().message();
    EXPECT_EQ(*path, "/home/u/a.json") << c.kind << ": the first entry";
    EXPECT_THAT(recorded("kdialog").value_or(Args{"<not run>"}), ElementsAreArray(c.kdialog))
        << c.kind;
  }
}

TEST_F(DialogsTest, TheFilterCarriesItsDescription) {
  PathDialogOptions o = options();
  // The label replaces the default "json" description in both tools' filter syntax.
  o.FilterLabel = "JSON files (*.json)";
  install("kdialog", "printf '/x\\n'");
  ASSERT_TRUE(choosePath(Context::background(), "open-json", o));
  EXPECT_THAT(*recorded("kdialog"),
              ElementsAreArray(Args{"--getopenfilename", ".", "*.json|JSON files (*.json)"}));
  // zenity is installed only after the kdialog call. The first call therefore went to kdialog, and
  // this one goes to zenity.
  install("zenity", "printf '/x\\n'");
  ASSERT_TRUE(choosePath(Context::background(), "save-json", o));
  EXPECT_THAT(*recorded("zenity"),
              ElementsAreArray(Args{"--file-selection", "--save", "--confirm-overwrite",
                                    "--filename=backup.json",
                                    "--file-filter=JSON files (*.json) | *.json"}));
}

TEST_F(DialogsTest, OwnerWindowIsPassedOn) {
  PathDialogOptions o = options();
  // kdialog gets "--attach" and the id before its command. zenity gets "--modal" and "--attach="
  // after its other arguments.
  o.ParentWindow = "4194307";
  install("kdialog", "printf '/x\\n'");
  ASSERT_TRUE(choosePath(Context::background(), "open-tar", o));
  EXPECT_THAT(*recorded("kdialog"),
              ElementsAreArray(Args{"--attach", "4194307", "--getopenfilename"}));
  install("zenity", "printf '/x\\n'");
  ASSERT_TRUE(choosePath(Context::background(), "directory", o));
  EXPECT_THAT(*recorded("zenity"), ElementsAreArray(Args{"--file-selection", "--directory",
                                                         "--modal", "--attach=4194307"}));
}

TEST_F(DialogsTest, CancelGivesAnEmptyPathAndNoError) {
  for (const char* tool : {"kdialog", "zenity"}) {  // zenity second: it then takes precedence
    // GTK chatter on standard error does not turn a cancel into a failure.
    install(tool, "printf 'Gtk-Message: mapped without a transient parent\\n' >&2; exit 1");
    // Exit status 1 is read as a user's cancel: success with an empty path.
    auto path = choosePath(Context::background(), "save-tar", options());
    ASSERT_TRUE(path) << tool << ": " << path.error().message();
    EXPECT_EQ(*path, "") << tool;
  }
}

TEST_F(DialogsTest, FailuresAreErrors) {
  // Any other failing exit is an error whose message names the tool and carries its standard
  // error.
  install("zenity", "printf 'cannot open display\\n' >&2; exit 255");
  auto failed = choosePath(Context::background(), "open-json", options());
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message(), HasSubstr("zenity"));
  EXPECT_THAT(failed.error().message(), HasSubstr("cannot open display"));

  // The context is cancelled before the call, so the script's exit 1 yields Canceled instead of an
  // empty path.
  Context cancelled = Context::background().withCancel();
  cancelled.cancel();
  install("zenity", "exit 1");
  auto stopped = choosePath(cancelled, "open-json", options());
  ASSERT_FALSE(stopped) << "a dialog ended by cancellation is not a user's cancel";
  EXPECT_TRUE(stopped.error().is(ErrorKind::Canceled)) << stopped.error().message();
}

TEST_F(DialogsTest, NeitherProgramIsAClearError) {
  auto path = choosePath(Context::background(), "save-json", options());
  ASSERT_FALSE(path);
  EXPECT_TRUE(path.error().is(ErrorKind::Unsupported));
  EXPECT_THAT(path.error().message(), HasSubstr("zenity"));
  EXPECT_THAT(path.error().message(), HasSubstr("kdialog"));
}

}  // namespace
}  // namespace quill::platform
