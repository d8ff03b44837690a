// A distribution's wsl.conf saved while it ran: the notice on its
// configuration tab and in the status bar, each asking for its restart.
#include <gtest/gtest.h>

#include "support/ui_elements.h"
#include "view_harness.h"

namespace quill::app::test {
namespace {

TEST(RestartNotice, ASavedWslConfAsksForItsDistributionsRestart) {
  ViewHarness v;
  v.app->Select("Ubuntu");
  v.app->DetailsPage.Tab = DetailTab::Configuration;
  const wsl::Distro ubuntu = *v.app->SelectedDistro();
  const std::string pending = v.app->t("restart.pendingDistro", "Ubuntu");
  v.frame(2);
  EXPECT_FALSE(v.shows(pending));

  v.app->Pending.distroConfigSaved(ubuntu);
  v.frame(30);
  const auto elements = v.elements();
  int shown = 0;
  for (const auto& e : elements) shown += e.text == pending;
  EXPECT_EQ(shown, 2) << "on the tab and in the status bar";

  // The notice's own button (inside it) raises the restart confirmation.
  auto notice = v.find(pending);
  ASSERT_TRUE(notice);
  std::optional<ui::Ui::ElementInfo> button;
  for (const auto& e : elements) {
    if (e.interactive && e.label == v.app->t("distro.restart") && e.rect.y >= notice->rect.y - 20 &&
        e.rect.y <= notice->rect.y + 20 && e.rect.x > notice->rect.x) {
      button = e;
      break;
    }
  }
  ASSERT_TRUE(button);
  v.clickAt(button->rect);
  ASSERT_TRUE(v.app->Confirm);
  EXPECT_EQ(v.app->Confirm->Kind, ConfirmKind::Restart);
  EXPECT_EQ(v.app->Confirm->Distro.Name, "Ubuntu");
  v.app->Confirm.reset();

  // Another distribution's tab shows none; the status bar still does.
  v.app->Select("archlinux");
  v.frame(30);
  shown = 0;
  for (const auto& e : v.elements()) shown += e.text == pending;
  EXPECT_EQ(shown, 1);

  // The poller sees Ubuntu stopped: gone everywhere.
  std::vector<wsl::Distro> listed = v.app->Distros;
  for (wsl::Distro& d : listed) {
    if (d.Name == "Ubuntu") d.State = wsl::State::Stopped;
  }
  EXPECT_TRUE(v.app->ApplySnapshot({listed, {}, ""}));
  v.frame(30);
  EXPECT_FALSE(v.shows(pending));
}

}  // namespace
}  // namespace quill::app::test
