// The directory of distributions: grouping, search and filters, keyboard
// selection, and the narrow layout where directory and workspace take turns.
#include <gtest/gtest.h>

#include <algorithm>

#include "view_harness.h"

namespace quill::app::test {
namespace {

using ui::Key;

std::vector<std::string> rowLabels(App& app) {
  std::vector<std::string> out;
  for (const directoryRow& r : *directoryRows(app))
    out.push_back(r.index < 0 ? "[" + r.key + "]" : r.label);
  return out;
}

TEST(Directory, GroupsByStateAndFoldsOnlyWithoutAQuery) {
  ViewHarness v;
  using V = std::vector<std::string>;
  EXPECT_EQ(rowLabels(*v.app), (V{"[group-running]", "archlinux", "Ubuntu", "[group-stopped]",
                                  "Debian", "kali", "[group-other]", "Alpine"}));

  v.frame();
  // The running group's header (the state filter has a segment of the same name).
  std::optional<ui::Rect> header;
  for (const auto& e : v.elements())
    if (e.label == v.app->t("sidebar.running") && e.rect.h == 26) header = e.rect;
  ASSERT_TRUE(header);
  v.clickAt(*header);
  EXPECT_TRUE(v.app->DistrosPage.RunningFolded);
  EXPECT_FALSE(v.shows("Ubuntu")) << "a folded group shows no rows";

  v.app->DistrosPage.Query = "ubu";
  v.frame(2);
  EXPECT_EQ(rowLabels(*v.app), (V{"[group-running]", "Ubuntu"}))
      << "a search shows matches in folded groups";
  EXPECT_TRUE(v.shows("Ubuntu"));

  // A state filter leaves empty groups out entirely.
  v.app->DistrosPage.Query.clear();
  v.app->DistrosPage.RunningFolded = false;
  v.app->DistrosPage.StateFilter = StateFilter::Stopped;
  EXPECT_EQ(rowLabels(*v.app), (V{"[group-stopped]", "Debian", "kali"}));
}

TEST(Directory, ArrowKeysMoveTheSelectionAndClampAtTheEnds) {
  ViewHarness v;
  v.frame(2);
  EXPECT_EQ(v.app->Selected, "archlinux") << "the first visible distribution is selected";

  ASSERT_TRUE(v.click("Ubuntu"));
  EXPECT_EQ(v.app->Selected, "Ubuntu");
  EXPECT_FALSE(v.app->DetailsPage.Open)
      << "a wide window shows the workspace beside the list anyway";

  v.press(Key::Down);
  EXPECT_EQ(v.app->Selected, "Debian") << "the stopped group follows the running one";
  for (int i = 0; i < 5; ++i) v.press(Key::Down);
  EXPECT_EQ(v.app->Selected, "Alpine") << "the last row stays selected";
  v.press(Key::Up);
  EXPECT_EQ(v.app->Selected, "kali");
  // The focus moved with the selection; once that settles, nothing asks for
  // more frames (an idle window draws nothing).
  bool busy = true;
  for (int i = 0; i < 60 && busy; ++i) busy = v.h.frame(v.build).NeedsFrame;
  EXPECT_FALSE(busy);

  // Keys typed into the search box are text, not navigation.
  v.press(Key::K, true);
  v.frame();
  v.press(Key::Down);
  EXPECT_EQ(v.app->Selected, "kali");
}

TEST(Directory, StepFromNothingSelectedTakesTheFirstRow) {
  ViewHarness v;
  v.app->Selected.clear();
  stepDistroSelection(*v.app, -1);
  EXPECT_EQ(v.app->Selected, "archlinux");
  EXPECT_EQ(v.app->DistrosPage.List.ScrollTo, 1) << "row 0 is the group header";
}

TEST(Directory, SearchTypedIntoTheBoxFiltersAndTheSelectionFollows) {
  ViewHarness v;
  v.frame(2);
  v.press(Key::K, true);  // Ctrl+K focuses the search box
  v.frame();
  v.type("deb");
  EXPECT_EQ(v.app->DistrosPage.Query, "deb");
  v.frame();
  EXPECT_EQ(v.app->Selected, "Debian");
  EXPECT_FALSE(v.shows("Ubuntu"));

  v.app->DistrosPage.Query = "  zzz ";
  v.frame(2);
  EXPECT_TRUE(v.app->Selected.empty()) << "nothing visible, nothing selected";
  EXPECT_TRUE(v.shows(v.app->t("empty.search")));
  ASSERT_TRUE(v.click(v.app->t("filter.clear")));
  EXPECT_TRUE(v.app->DistrosPage.Query.empty());
  EXPECT_TRUE(v.shows("Ubuntu"));
  EXPECT_FALSE(v.app->Selected.empty());

  v.app->Distros.clear();
  v.frame(2);
  EXPECT_TRUE(v.shows(v.app->t("empty.title")));
  EXPECT_FALSE(v.find(v.app->t("filter.clear"))) << "nothing to clear without distributions";
}

TEST(Directory, StateAndVersionFiltersMoveTheSelection) {
  ViewHarness v;
  v.frame(2);
  ASSERT_TRUE(v.click("Ubuntu"));
  ASSERT_TRUE(v.click(v.app->t("filter.stopped")));
  EXPECT_EQ(v.app->DistrosPage.StateFilter, StateFilter::Stopped);
  EXPECT_EQ(v.app->Selected, "Debian");

  ASSERT_TRUE(v.click(v.app->t("filter.version")));
  ASSERT_TRUE(v.click("WSL 1"));
  EXPECT_EQ(v.app->DistrosPage.VersionFilter, VersionFilter::WSL1);
  EXPECT_EQ(v.app->Selected, "kali");

  // Stopped and WSL 1 and a query that misses: nothing left to select, and
  // the configuration target is reset with the selection.
  v.app->ConfigPage.Target = "kali";
  v.app->DistrosPage.Query = "debian";
  v.frame(2);
  EXPECT_TRUE(v.app->Selected.empty());
  EXPECT_TRUE(v.app->ConfigPage.Target.empty());
  EXPECT_TRUE(v.shows(v.app->t("empty.search")));
}

TEST(Directory, NarrowWindowTakesTurnsBetweenListAndWorkspace) {
  ViewHarness v({900, 700});
  v.frame(2);
  const std::string terminal = v.app->t("distro.terminal");
  EXPECT_TRUE(v.shows("Debian"));
  EXPECT_FALSE(v.shows(terminal)) << "the directory fills the window";
  // The title bar carries the pages the sidebar would.
  auto titleActions = v.find(v.app->t("nav.actions"));
  ASSERT_TRUE(titleActions);
  EXPECT_LT(titleActions->rect.y, 36);

  ASSERT_TRUE(v.click("Debian"));
  EXPECT_TRUE(v.app->DetailsPage.Open);
  EXPECT_TRUE(v.shows(terminal));
  EXPECT_FALSE(v.shows("Ubuntu")) << "the workspace fills the window";
  EXPECT_TRUE(v.shows(v.app->t("detail.back")));

  v.press(Key::Escape);
  EXPECT_FALSE(v.app->DetailsPage.Open);
  EXPECT_TRUE(v.shows("Ubuntu"));
  v.app->DistrosPage.Query = "x";
  v.press(Key::Escape);
  EXPECT_TRUE(v.app->DistrosPage.Query.empty()) << "a second Escape clears the search";

  ASSERT_TRUE(v.click("Debian"));
  ASSERT_TRUE(v.click(v.app->t("detail.back")));
  EXPECT_FALSE(v.app->DetailsPage.Open);

  // The status bar shortens its hint and leaves out the default item.
  EXPECT_TRUE(v.shows("F5 · Ctrl+,"));
  EXPECT_FALSE(v.shows(v.app->t("distro.default")));
}

TEST(Directory, WideWindowHasNoNarrowTitleButtons) {
  ViewHarness v;
  v.frame(2);
  for (const auto& e : v.elements()) {
    if (e.label == v.app->t("nav.actions")) {
      EXPECT_GT(e.rect.y, 36) << "only the sidebar's tool link";
    }
  }
  EXPECT_TRUE(v.shows(v.app->t("status.shortcuts")));
  EXPECT_TRUE(v.shows(v.app->t("distro.default")));
}

// A distribution that starts while the pointer is over the list keeps its
// place (its dot turns), so the next click lands on the row the user aimed
// at; the list regroups once the pointer has left it.
TEST(Directory, RowsKeepTheirPlaceUnderThePointerWhenAStateChanges) {
  using V = std::vector<std::string>;
  ViewHarness v;
  v.frame(2);
  const V before{"[group-running]", "archlinux", "Ubuntu",        "[group-stopped]",
                 "Debian",          "kali",      "[group-other]", "Alpine"};
  const ui::Rect kali = v.find("kali")->rect, debian = v.find("Debian")->rect;
  v.h.moveMouse(kali.center());
  v.frame();

  std::vector<wsl::Distro> listed = v.app->Distros;
  listed[2].State = wsl::State::Running;  // Debian, as the next poll brings it
  ASSERT_TRUE(v.app->ApplySnapshot({listed, {}, ""}));
  v.frame(2);
  EXPECT_EQ(rowLabels(*v.app), before);
  EXPECT_EQ(v.find("Debian")->rect.y, debian.y);
  EXPECT_EQ(v.find("kali")->rect.y, kali.y);
  v.h.mouseButton(true);
  v.frame();
  v.h.mouseButton(false);
  v.frame();
  EXPECT_EQ(v.app->Selected, "kali");

  v.h.moveMouse({-1e9f, -1e9f});
  v.frame(2);
  EXPECT_EQ(rowLabels(*v.app), (V{"[group-running]", "archlinux", "Ubuntu", "Debian",
                                  "[group-stopped]", "kali", "[group-other]", "Alpine"}));
  EXPECT_LT(v.find("Debian")->rect.y, debian.y);
  EXPECT_EQ(v.app->Selected, "kali");

  // The state filter follows the shown group too: a row that stops under
  // the pointer leaves the running filter's list only once the pointer has.
  v.app->DistrosPage.StateFilter = StateFilter::Running;
  v.frame(2);
  v.h.moveMouse(v.find("Debian")->rect.center());
  v.frame();
  listed[2].State = wsl::State::Stopped;
  ASSERT_TRUE(v.app->ApplySnapshot({listed, {}, ""}));
  v.frame(2);
  EXPECT_TRUE(v.shows("Debian"));
  v.h.moveMouse({-1e9f, -1e9f});
  v.frame(2);
  EXPECT_FALSE(v.shows("Debian"));
}

TEST(Directory, ThousandDistributionsBuildOnlyVisibleRowsAndKeyboardScrolls) {
  std::vector<wsl::Distro> many;
  for (int i = 0; i < 1000; ++i) {
    wsl::Distro d =
        distro("distro-" + std::to_string(1000 + i), wsl::State::Stopped, std::to_string(i), "");
    d.Version = 2;
    many.push_back(d);
  }
  ViewHarness v({1220, 800}, many);
  v.frame(2);
  int rows = 0;
  for (const auto& e : v.elements()) rows += e.label.starts_with("distro-") ? 1 : 0;
  EXPECT_GT(rows, 5);
  EXPECT_LT(rows, 60) << "a virtual list builds only what is on screen";

  ASSERT_TRUE(v.click("distro-1000"));
  for (int i = 0; i < 40; ++i) v.press(Key::Down);
  EXPECT_EQ(v.app->Selected, "distro-1040")
      << "the focus follows the selection out of the first screen";
  auto row = v.find("distro-1040");
  ASSERT_TRUE(row);
  EXPECT_GT(row->rect.y, 36);
  EXPECT_LT(row->rect.bottom(), 800 - 28) << "the selected row is scrolled into view";
}

}  // namespace
}  // namespace quill::app::test
