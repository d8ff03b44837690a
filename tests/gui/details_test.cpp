// The management tab and the system-information panel in headless frames,
// over a backend that offers the details and fastfetch extensions.
#include <gtest/gtest.h>

#include "details_fakes.h"
#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

// The harness with the advanced fake in place of its plain backend; the
// first frames select archlinux (running) and its details load.
class DetailsView : public ::testing::Test {
 protected:
  // The default viewport keeps the fixture default-constructible for TEST_F. The advanced fake
  // replaces the backend in both the harness and the app.
  explicit DetailsView(ui::Vec2 viewport = {1220, 800}) : v(viewport) {
    v.backend = advanced;
    v.app->Backend = advanced;
  }
  // Capabilities are set before the first frames, so the selection's details load with them. The
  // fixture waits until loading ends before it switches tab and redraws.
  void openWith(const wsl::Capabilities& caps, DetailTab tab) {
    advanced->caps = caps;
    v.frame(2);
    v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
    v.app->DetailsPage.Tab = tab;
    v.frame(2);
  }
  // The interactive element named `label` (buttons), if shown.
  std::optional<ui::Ui::ElementInfo> button(std::string_view label) {
    return quill::test::findControl(v.elements(), label);
  }

  std::shared_ptr<AdvancedFakeBackend> advanced = std::make_shared<AdvancedFakeBackend>();
  ViewHarness v;
};

// The four management capabilities turned on; Sparse stays off and is tested on its own further
// down.
constexpr wsl::Capabilities all{.Move = true, .Resize = true, .DefaultUser = true, .Convert = true};

// The panel shows what the fake's details and fastfetch summary return for archlinux.
TEST_F(DetailsView, SystemInfoShowsTheLoadedDetails) {
  openWith(all, DetailTab::Overview);
  EXPECT_EQ(v.app->Selected, "archlinux");
  ASSERT_TRUE(v.click(v.app->t("detail.systemInfo")));
  EXPECT_TRUE(v.app->DetailsPage.SystemInfoOpen);
  EXPECT_TRUE(v.shows("15.0 GiB / 1.0 TiB"));
  EXPECT_TRUE(v.shows("Arch Linux x86_64"));
  EXPECT_TRUE(v.shows("WSL 2 · 2.3.26.0 · Win 10.0.22631.4602"));
  EXPECT_TRUE(v.shows("VHD:"));
  EXPECT_TRUE(v.shows("dev"));
  EXPECT_TRUE(v.shows("forge"));
  EXPECT_TRUE(v.shows("--distro archlinux"));

  // Refresh loads again; while loading the management tab says so.
  ASSERT_TRUE(v.click(v.app->t("detail.readOS")));
  // Refresh sets Busy at once. While it is set, the management tab shows the loading text in place
  // of the danger zone, and the count of two covers the first load and the refresh.
  EXPECT_TRUE(v.app->DetailsPage.Busy);
  v.app->DetailsPage.Tab = DetailTab::Management;
  v.frame();
  EXPECT_TRUE(v.shows(v.app->t("status.loading")));
  EXPECT_FALSE(v.shows(v.app->t("detail.dangerZone")));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  EXPECT_EQ(advanced->count("Details archlinux"), 2);
  EXPECT_FALSE(v.shows(v.app->t("status.loading")));
}

// Debian is stopped: no refresh button, the stopped status and the WSL version are shown, no
// memory or load samples appear, and fastfetch is never fetched.
TEST_F(DetailsView, StoppedDistroShowsNoRefreshAndNoSamples) {
  openWith(all, DetailTab::Overview);
  ASSERT_TRUE(v.click("Debian"));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  v.app->DetailsPage.SystemInfoOpen = true;
  v.frame(2);
  EXPECT_TRUE(v.shows("--distro Debian"));
  EXPECT_FALSE(v.shows(v.app->t("detail.readOS")));
  EXPECT_TRUE(v.shows(v.app->t("distro.stopped")));
  EXPECT_TRUE(v.shows("Debian (WSL 2)"));
  EXPECT_FALSE(v.shows("Memory:"));
  EXPECT_FALSE(v.shows("Load:"));
  EXPECT_EQ(advanced->count("FetchFastfetch Debian"), 0);
}

TEST_F(DetailsView, WithoutOptionsOnlyTheNoticeAndTheDangerZone) {
  // With no capabilities there are no option buttons and no form, but unregister still opens its
  // confirmation for the selected distribution.
  openWith({}, DetailTab::Management);
  EXPECT_TRUE(v.shows(v.app->t("manage.unsupported")));
  EXPECT_FALSE(v.shows(v.app->t("manage.move")));
  EXPECT_FALSE(button(v.app->t("common.confirm")));
  ASSERT_TRUE(v.click(v.app->t("distro.unregister")));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Unregister);
  EXPECT_EQ(v.app->Confirm->Distro.Name, "archlinux");
}

// With only DefaultUser, the user button is the only option, and nothing is chosen until it is
// clicked.
TEST_F(DetailsView, OnlyDefaultUserNeedsAChoiceThenConfirmsIntoATask) {
  openWith({.DefaultUser = true}, DetailTab::Management);
  const std::string user = v.app->t("manage.user");
  auto only = button(user);
  ASSERT_TRUE(only);
  EXPECT_FALSE(button(v.app->t("manage.move")));
  EXPECT_FALSE(button(v.app->t("common.confirm")))
      << "the first option, move, is not offered, so no form yet";
  // One column: the single button spans the content width.
  EXPECT_GT(only->rect.w, 600);

  // Clicking chooses User, but confirm stays disabled until a value is typed.
  ASSERT_TRUE(v.click(user));
  EXPECT_EQ(v.app->DetailsPage.ManageOp, wsl::ManageOp::User);
  EXPECT_TRUE(button(user)->selected);
  auto confirm = button(v.app->t("common.confirm"));
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(confirm->disabled) << "nothing typed yet";
  EXPECT_FALSE(button(v.app->t("file.selectParent"))) << "only move has the folder picker";

  // The value field is labelled with the option too, below its button.
  std::optional<ui::Ui::ElementInfo> input;
  // The value field shares the option's label; it is the element lying wholly below the option
  // button, and the last match wins.
  for (const auto& e : v.elements()) {
    if (e.label == user && e.rect.y > only->rect.y + only->rect.h) input = e;
  }
  ASSERT_TRUE(input);
  v.clickAt(input->rect);
  v.type("alice");
  EXPECT_EQ(v.app->DetailsPage.ManageValue, "alice");
  EXPECT_FALSE(button(v.app->t("common.confirm"))->disabled);

  // The first confirm only opens the Manage confirmation with Input "user" and the typed text; no
  // task exists yet.
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Manage);
  EXPECT_EQ(v.app->Confirm->Input, "user");
  EXPECT_EQ(v.app->Confirm->Text, "alice");
  EXPECT_TRUE(v.shows(v.app->t("manage.confirm", "archlinux", "user", "alice")));
  EXPECT_TRUE(v.tasks->Snapshot().empty()) << "nothing runs before the confirmation";

  // The dialog's confirm button is the topmost one.
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  EXPECT_FALSE(v.app->Confirm);
  // Confirming starts exactly one task, keyed by operation and distribution and titled with the
  // management text and the name.
  auto list = v.tasks->Snapshot();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Key, "manage:archlinux");
  EXPECT_EQ(list[0].Title, v.app->t("detail.management") + " archlinux");
}

TEST_F(DetailsView, SwitchingOptionsEmptiesTheValueAndMoveHasThePicker) {
  // With every capability, Move is chosen from the start and brings the parent-folder picker.
  openWith(all, DetailTab::Management);
  EXPECT_EQ(v.app->DetailsPage.ManageOp, wsl::ManageOp::Move);
  EXPECT_TRUE(button(v.app->t("manage.move"))->selected);
  EXPECT_TRUE(button(v.app->t("file.selectParent"))) << "move offers the folder picker";
  // Two columns: the buttons sit side by side.
  auto move = button(v.app->t("manage.move")), resize = button(v.app->t("manage.resize"));
  ASSERT_TRUE(move && resize);
  EXPECT_EQ(move->rect.y, resize->rect.y);
  EXPECT_LT(move->rect.x, resize->rect.x);

  v.app->DetailsPage.ManageValue = "D:\\WSL\\Arch";
  v.frame();
  // Switching to resize empties the value typed for move and drops the picker.
  ASSERT_TRUE(v.click(v.app->t("manage.resize")));
  EXPECT_EQ(v.app->DetailsPage.ManageOp, wsl::ManageOp::Resize);
  EXPECT_EQ(v.app->DetailsPage.ManageValue, "");
  EXPECT_FALSE(button(v.app->t("file.selectParent")));
}

// A value the operation would refuse is refused at the field, with the
// operation's own reason, and no confirmation opens; editing the value
// clears the reason, and an accepted value reaches the confirmation in the
// form the operation runs with.
TEST_F(DetailsView, ARefusedValueStaysAtTheFieldAndNeverReachesTheConfirmation) {
  struct Case {
    std::string_view option;
    std::string refused, reason, accepted, confirmed;
  };
  // Each case gives a value the operation refuses, its expected reason, and an accepted value with
  // the form the confirmation shows; " 256gb" is confirmed as "256GB".
  const Case cases[] = {
      {"manage.resize", "abc",
       "容量应为正整数与单位（例如 256GB）；不支持小数，可用单位 B/MB/GB/TB", " 256gb", "256GB"},
      {"manage.user", "Bad Name", "Linux 用户名无效", "alice", "alice"},
      {"manage.version", "3", "WSL 版本只能为 1 或 2", "1", "1"},
      {"manage.move", "relative-dir", "目标必须为绝对路径", "/srv/wsl/arch", "/srv/wsl/arch"},
  };
  openWith(all, DetailTab::Management);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option));
    const std::string label = v.app->t(c.option);
    // Chooses the option, then finds its value field below the button as in the previous test.
    ASSERT_TRUE(v.click(label));
    auto option = button(label);
    std::optional<ui::Ui::ElementInfo> field;
    for (const auto& e : v.elements()) {
      if (e.label == label && e.rect.y > option->rect.y + option->rect.h) field = e;
    }
    ASSERT_TRUE(field);
    v.clickAt(field->rect);
    v.type(c.refused);
    ASSERT_TRUE(v.click(v.app->t("common.confirm")));
    EXPECT_FALSE(v.app->Confirm);
    EXPECT_EQ(v.app->DetailsPage.ManageValueErr, c.reason);
    EXPECT_TRUE(v.shows(c.reason));
    EXPECT_EQ(v.app->DetailsPage.ManageValue, c.refused) << "the typed value is kept";

    // The field has the focus: typing goes on there and clears the reason.
    EXPECT_EQ(v.h.ui().focusedId(), field->id);
    v.type("x");
    EXPECT_NE(v.app->DetailsPage.ManageValue.find('x'), std::string::npos);
    EXPECT_FALSE(v.shows(c.reason));

    // The accepted value is set directly, then drawn before confirming.
    v.app->DetailsPage.ManageValue = c.accepted;
    v.frame();
    ASSERT_TRUE(v.click(v.app->t("common.confirm")));
    ASSERT_TRUE(v.app->Confirm);
    EXPECT_EQ(v.app->Confirm->Text, c.confirmed);
    // Closed without confirming, so the loop goes on and no task is ever started.
    v.app->Confirm.reset();
    v.frame();
  }
  EXPECT_TRUE(v.tasks->Snapshot().empty());
}

// A refusal is produced on archlinux first, so selecting another distribution has an error and a
// value to clear.
TEST_F(DetailsView, AnotherSelectionStartsTheFormAfresh) {
  openWith(all, DetailTab::Management);
  ASSERT_TRUE(v.click(v.app->t("manage.resize")));
  v.app->DetailsPage.ManageValue = "abc";
  v.frame();
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  ASSERT_FALSE(v.app->DetailsPage.ManageValueErr.empty());

  ASSERT_TRUE(v.click("Debian"));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  // The form is back to Move with an empty value and no error, so confirm is disabled.
  EXPECT_EQ(v.app->DetailsPage.ManageOp, wsl::ManageOp::Move);
  EXPECT_EQ(v.app->DetailsPage.ManageValue, "");
  EXPECT_EQ(v.app->DetailsPage.ManageValueErr, "");
  EXPECT_TRUE(button(v.app->t("manage.move"))->selected);
  EXPECT_TRUE(button(v.app->t("common.confirm"))->disabled);
}

// Starting or stopping the selected distribution reads its system summary
// again: the live facts appear once it runs and go once it stops.
TEST_F(DetailsView, TheSummaryFollowsTheSelectionStartingAndStopping) {
  openWith(all, DetailTab::Overview);
  ASSERT_TRUE(v.click("Debian"));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  v.app->DetailsPage.SystemInfoOpen = true;
  v.frame();
  EXPECT_FALSE(v.shows("forge")) << "no summary of a stopped distribution";

  // Index 2 of the listed distributions is Debian, which the counts below rely on.
  std::vector<wsl::Distro> listed = v.app->Distros;
  listed[2].State = wsl::State::Running;
  // A snapshot that shows the selection running makes the app read its summary again; fastfetch is
  // fetched once and refresh appears.
  ASSERT_TRUE(v.app->ApplySnapshot({listed, {}, ""}));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  EXPECT_EQ(advanced->count("FetchFastfetch Debian"), 1);
  EXPECT_TRUE(v.shows(v.app->t("detail.readOS")));

  listed[2].State = wsl::State::Stopped;
  // Stopping it loads the details a third time (select, start, stop), but fastfetch is not fetched
  // again and refresh goes away.
  ASSERT_TRUE(v.app->ApplySnapshot({listed, {}, ""}));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  EXPECT_EQ(advanced->count("Details Debian"), 3);
  EXPECT_EQ(advanced->count("FetchFastfetch Debian"), 1);
  EXPECT_FALSE(v.shows(v.app->t("detail.readOS")));
}

TEST_F(DetailsView, APickedParentIsJoinedWithTheDistroName) {
  std::string askedKind;
  // The stub records the requested kind and answers at once with "D:\\WSL"; the value must then
  // contain the distribution's name joined to that parent.
  v.app->ChoosePath = [&](std::string kind, std::function<void(std::string, Status)> done) {
    askedKind = kind;
    done("D:\\WSL", ok());
  };
  openWith(all, DetailTab::Management);
  ASSERT_TRUE(v.click(v.app->t("file.selectParent")));
  EXPECT_EQ(askedKind, "new-directory");
  EXPECT_NE(v.app->DetailsPage.ManageValue.find("archlinux"), std::string::npos)
      << v.app->DetailsPage.ManageValue;
}

TEST_F(DetailsView, ARefusedSubmissionShowsUnderTheForm) {
  Gate release;
  // The fake's manage call blocks on the gate, so the first task stays running.
  advanced->manage = [&](const Context&, const wsl::Distro&, wsl::ManageOp,
                         std::string_view) -> Status {
    release.wait();
    return ok();
  };
  Counter finished;
  v.tasks->SetOnComplete([&](const tasks::Task&) { finished.add(); });
  openWith(all, DetailTab::Management);
  // Starts a resize task for archlinux directly, bypassing the form and the confirmation.
  v.app->runManagement(wsl::ManageOp::Resize, "256GB", v.app->Distros[0]);
  v.app->DetailsPage.ManageValue = "D:\\Other";
  v.frame();
  // A move confirmation for the same distribution is injected directly; confirming it is refused
  // because the resize task is still in progress.
  v.app->Confirm = Confirm{.Kind = ConfirmKind::Manage,
                           .Distro = v.app->Distros[0],
                           .Input = "move",
                           .Text = "D:\\Other"};
  v.frame(2);
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  // The expected text embeds the running task's title, the management text and the name.
  const std::string refused = "该操作正在进行中（" + v.app->t("detail.management") + " archlinux）";
  EXPECT_EQ(v.app->DetailsPage.Err, refused);
  EXPECT_TRUE(v.shows(refused));
  // The gate is opened and the test waits for the task to finish, then the callback is cleared
  // before `finished` goes out of scope.
  release.open();
  ASSERT_TRUE(finished.waitFor(1));
  v.tasks->SetOnComplete({});
}

}  // namespace
}  // namespace quill::app::test

namespace quill::app::test {
namespace {

// Sparse disks: offered for WSL 2 only when probed, chosen on or off, and
// confirmed into the management operation with "true" or "false".
TEST_F(DetailsView, SparseDiskIsAnOnOffChoiceForWsl2) {
  // Only Sparse is offered; choosing it shows its hint, and confirm stays disabled until on or off
  // is picked.
  openWith({.Sparse = true}, DetailTab::Management);
  const std::string sparse = v.app->t("manage.sparse");
  ASSERT_TRUE(v.click(sparse));
  EXPECT_EQ(v.app->DetailsPage.ManageOp, wsl::ManageOp::Sparse);
  EXPECT_TRUE(v.shows(v.app->t("manage.sparseHint")));
  auto confirm = button(v.app->t("common.confirm"));
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(confirm->disabled) << "nothing chosen yet";

  // Off sets the value to "false", which the confirmation carries with Input "sparse".
  ASSERT_TRUE(v.click(v.app->t("manage.sparseOff")));
  EXPECT_EQ(v.app->DetailsPage.ManageValue, "false");
  ASSERT_TRUE(v.click(v.app->t("common.confirm")));
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Manage);
  EXPECT_EQ(v.app->Confirm->Input, "sparse");
  EXPECT_EQ(v.app->Confirm->Text, "false");
  v.app->Confirm.reset();

  // A WSL 1 distribution has no virtual disk: not offered.
  ASSERT_TRUE(v.click("kali"));
  v.drainUntil([&] { return !v.app->DetailsPage.Busy; });
  v.app->DetailsPage.Tab = DetailTab::Management;
  v.frame(2);
  EXPECT_FALSE(button(sparse));
}

}  // namespace
}  // namespace quill::app::test
