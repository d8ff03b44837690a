// The custom-actions page and its editor in headless frames: the library
// filtered to the selected distribution, runs, the editor's save and its
// errors, deletion through the confirmation dialog, import with an empty
// path, and the workspace's matching-action buttons.
#include <gtest/gtest.h>

#include <filesystem>

#include "actions/service.h"
#include "support/temp_dir.h"
#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

using ui::Key;

// Every action built here runs "echo hi"; the scope defaults to "all", so a two-argument call
// gives an action that matches any distribution, as "Everywhere" does below.
actions::Action action(std::string id, std::string name, std::string scope = "all") {
  return actions::Action{.ID = std::move(id),
                         .Name = std::move(name),
                         .Command = "echo hi",
                         .Scope = std::move(scope)};
}

// Each test starts on the Actions page with a library of two actions saved to a fresh
// actions.json: "all" (scope all) and "deb" (scope pattern "^Deb", so "Ubuntu" does not match it).
class ActionsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service works on a file inside this test's temporary folder, so no two tests share a
    // library.
    v.app->Actions = actions::NewService(folder / "actions.json");
    actions::Action deb = action("deb", "Debian only", "pattern");
    deb.Pattern = "^Deb";
    // Saved in this order; ids() lists them in the same order, and later expectations such as
    // {"all", "deb", "uname"} rely on it.
    ASSERT_TRUE(v.app->Actions->Save({action("all", "Everywhere"), deb}));
    v.app->Nav.Page = Page::Actions;
  }
  // The interactive element named `label` (buttons, inputs), if shown.
  std::optional<ui::Ui::ElementInfo> control(std::string_view label) {
    return quill::test::findControl(v.elements(), label);
  }
  // The field's caption and its input carry the same label; the caption has text and the input's
  // is empty, so the text filter keeps only the input. When several match, the last one shown
  // wins.
  void typeInto(std::string_view label, std::string_view text) {
    // The input carries the field's label; the caption above it shows it.
    std::optional<ui::Ui::ElementInfo> in;
    for (const auto& e : v.elements()) {
      if (e.label == label && e.text.empty()) in = e;
    }
    // Fails with the label in the message when no such input is shown.
    ASSERT_TRUE(in) << label;
    v.clickAt(in->rect);
    v.type(text);
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& a : v.app->Actions->List()) out.push_back(a.ID);
    return out;
  }

  // Declared before v, so it is built first and destroyed last.
  quill::test::TempDir folder;  // outlives the page's library
  ViewHarness v;
};

// With nothing selected there is nothing to filter by and nothing to run on, but the library is
// not empty, so its placeholder is absent.
TEST_F(ActionsPage, WithoutATargetEveryActionIsListedAndNoneCanRun) {
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("actions.noTarget")));
  EXPECT_TRUE(v.shows("Everywhere"));
  EXPECT_TRUE(v.shows("Debian only"));
  // Run buttons are labelled with the run text and the action's name, which tells the two rows
  // apart.
  auto run = control(v.app->t("actions.run") + " Everywhere");
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->disabled);
  EXPECT_FALSE(v.shows(v.app->t("actions.empty")));
}

// Selecting Ubuntu drops "Debian only", because its pattern "^Deb" does not match.
TEST_F(ActionsPage, ATargetHidesWhatDoesNotMatchAndRunsOnIt) {
  v.app->Select("Ubuntu");
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("backup.target")));
  EXPECT_TRUE(v.shows("Everywhere"));
  EXPECT_FALSE(v.shows("Debian only"));

  ASSERT_TRUE(v.click(v.app->t("actions.run") + " Everywhere"));
  // The run finishes off the frame loop; drainUntil keeps processing until the page reports a
  // message. The fake records each run as "RunAction <id> <distro>".
  v.drainUntil([&] { return !v.app->ActionsPage.Msg.empty(); });
  EXPECT_EQ(v.backend->count("RunAction all Ubuntu"), 1);
  EXPECT_EQ(v.app->ActionsPage.Msg, v.app->t("task.succeeded"));
  EXPECT_TRUE(v.shows(v.app->t("task.succeeded")));

  // A target no action matches: an empty group, not the empty-library text.
  actions::Action kali = action("k", "Kali only", "specific");
  kali.Distros = {"kali"};
  // Save replaces the whole library, so "Kali only" is now its single action, and it matches no
  // Ubuntu target.
  ASSERT_TRUE(v.app->Actions->Save({kali}));
  v.frame(2);
  EXPECT_FALSE(v.shows("Kali only"));
  EXPECT_FALSE(v.shows(v.app->t("actions.empty")));
}

TEST_F(ActionsPage, AnEmptyLibraryShowsItsPlaceholder) {
  // An empty list empties the library; this is the case in which the placeholder shows.
  ASSERT_TRUE(v.app->Actions->Save({}));
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("actions.empty")));
}

TEST_F(ActionsPage, TheEditorSavesANewActionAndStaysOpenOnAnError) {
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("actions.add")));
  ASSERT_TRUE(v.app->ActionsPage.EditorOpen);
  EXPECT_TRUE(v.shows(v.app->t("actions.new")));
  v.frame(30);  // the dialog's entrance has settled

  // The three text fields are filled through their inputs; the scope is then set on the draft
  // directly, which bypasses the field.
  typeInto(v.app->t("actions.id"), "uname");
  typeInto(v.app->t("actions.name"), "Kernel");
  typeInto(v.app->t("actions.command"), "uname -a");
  // The scope field holds "all"; a capitalised scope is refused at saving.
  v.app->ActionsPage.Draft.Scope = "All";
  // The save is refused on the scope, so the editor stays open and Err holds the invalid-action
  // text with the reason given below.
  ASSERT_TRUE(v.click(v.app->t("actions.save")));
  EXPECT_TRUE(v.app->ActionsPage.EditorOpen);
  const std::string err = v.app->t("actions.invalid", "scope 只能是 all、specific 或 pattern");
  EXPECT_EQ(v.app->ActionsPage.Err, err);
  auto shown = v.find(err);
  ASSERT_TRUE(shown);
  EXPECT_GT(shown->layer, 0) << "the error shows inside the editor";

  // With a valid scope back, the run-in-terminal switch is clicked on its rectangle and the second
  // save succeeds.
  v.app->ActionsPage.Draft.Scope = "all";
  auto terminal = control(v.app->t("actions.runInTerminal"));
  ASSERT_TRUE(terminal);
  v.clickAt(terminal->rect);
  EXPECT_TRUE(v.app->ActionsPage.Draft.RunInTerminal);
  ASSERT_TRUE(v.click(v.app->t("actions.save")));
  EXPECT_FALSE(v.app->ActionsPage.EditorOpen);
  // The new action is appended after the existing ones, which is why back() is read just below.
  EXPECT_EQ(ids(), (std::vector<std::string>{"all", "deb", "uname"}));
  const actions::Action saved = v.app->Actions->List().back();
  EXPECT_EQ(saved.Name, "Kernel");
  EXPECT_EQ(saved.Command, "uname -a");
  EXPECT_TRUE(saved.RunInTerminal);
  v.frame();
  EXPECT_TRUE(v.shows("Kernel"));
  EXPECT_TRUE(v.shows(v.app->t("actions.saved")));
}

// Editing an existing action fills EditingID and the draft from the library. Cancel closes the
// editor without saving, and the draft keeps its change.
TEST_F(ActionsPage, CancelAndEscapeCloseTheEditorAndKeepTheDraft) {
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("actions.edit") + " Everywhere"));
  ASSERT_TRUE(v.app->ActionsPage.EditorOpen);
  EXPECT_EQ(v.app->ActionsPage.EditingID, "all");
  EXPECT_EQ(v.app->ActionsPage.Draft.Name, "Everywhere");
  EXPECT_TRUE(v.shows(v.app->t("actions.editTitle")));
  EXPECT_FALSE(v.shows(v.app->t("actions.new")));
  v.app->ActionsPage.Draft.Name = "Changed";
  ASSERT_TRUE(v.click(v.app->t("common.cancel")));
  EXPECT_FALSE(v.app->ActionsPage.EditorOpen);
  EXPECT_EQ(v.app->ActionsPage.Draft.Name, "Changed");
  EXPECT_EQ(v.app->Actions->List()[0].Name, "Everywhere");

  // Reopened by setting the flag directly; frames are drawn before the key is pressed.
  v.app->ActionsPage.EditorOpen = true;
  v.frame(2);
  v.press(Key::Escape);
  EXPECT_FALSE(v.app->ActionsPage.EditorOpen);
}

TEST_F(ActionsPage, DeleteAsksFirstAndRemovesOnConfirm) {
  v.frame(2);
  // Deleting goes through a confirmation of kind ActionDelete whose body names the action; the
  // library still holds both actions until it is confirmed.
  ASSERT_TRUE(v.click(v.app->t("actions.delete") + " Everywhere"));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::ActionDelete);
  EXPECT_TRUE(v.shows(v.app->t("actions.deleteBody", "Everywhere")));
  EXPECT_EQ(ids().size(), 2u);

  // After the confirmation one frame redraws the list without the deleted action.
  ASSERT_TRUE(v.click(v.app->t("actions.deleteConfirm")));
  v.frame();
  EXPECT_FALSE(v.app->Confirm);
  EXPECT_EQ(ids(), std::vector<std::string>{"deb"});
  EXPECT_FALSE(v.shows("Everywhere"));
}

// The path field starts empty: import then does nothing and sets no message, while export reports
// the bad-path error. An absolute path inside the test folder lets export write the file.
TEST_F(ActionsPage, ImportWithAnEmptyPathDoesNothingAndExportNeedsAnAbsolutePath) {
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("actions.import")));
  EXPECT_EQ(v.app->ActionsPage.Err, "");
  EXPECT_EQ(v.app->ActionsPage.Msg, "");
  EXPECT_EQ(ids().size(), 2u);

  ASSERT_TRUE(v.click(v.app->t("actions.export")));
  EXPECT_EQ(v.app->ActionsPage.Err, v.app->t("backup.badPath"));
  EXPECT_TRUE(v.shows(v.app->t("backup.badPath")));

  v.app->ActionsPage.Path = (folder / "copy.json").string();
  ASSERT_TRUE(v.click(v.app->t("actions.export")));
  EXPECT_TRUE(std::filesystem::exists(folder / "copy.json"));
  EXPECT_EQ(v.app->ActionsPage.Msg, v.app->t("settings.saved"));
}

// An action with Confirm set asks first; the dialog names the distribution and the action, and the
// backend sees no run until it is confirmed.
TEST_F(ActionsPage, ConfirmedActionsAskBeforeRunning) {
  actions::Action guarded = action("g", "Guarded");
  guarded.Confirm = true;
  ASSERT_TRUE(v.app->Actions->Save({guarded}));
  v.app->Select("Ubuntu");
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("actions.run") + " Guarded"));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_TRUE(v.shows(v.app->t("actions.confirmRun", "Ubuntu", "Guarded")));
  EXPECT_EQ(v.backend->count("RunAction"), 0);
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  v.drainUntil([&] { return !v.app->ActionsPage.Msg.empty(); });
  EXPECT_EQ(v.backend->count("RunAction g Ubuntu"), 1);
}

// On the distributions page the selected distribution's workspace shows a button for each matching
// action; "Debian only" gets none.
TEST_F(ActionsPage, TheWorkspaceRunsMatchingActions) {
  v.app->Nav.Page = Page::Distros;
  v.app->Select("Ubuntu");
  v.frame(3);
  auto button = control("Everywhere");
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->disabled) << "the action page registered its handler";
  EXPECT_FALSE(control("Debian only"));
  ASSERT_TRUE(v.click("Everywhere"));
  v.drainUntil([&] { return !v.app->ActionsPage.Msg.empty(); });
  EXPECT_EQ(v.backend->count("RunAction all Ubuntu"), 1);
  // Such runs do not go into the task list, so it stays empty.
  EXPECT_TRUE(v.tasks->Snapshot().empty()) << "runs are not tasks";
}

}  // namespace
}  // namespace quill::app::test
