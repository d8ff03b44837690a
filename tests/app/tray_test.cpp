// The tray menu: built in the interface language and rebuilt, with the same
// actions, when the language changes.
#include "app/shell/tray.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app_fakes.h"

namespace quill::app {
namespace {

// Keeps the latest menu and counts `setMenu` calls. The factory below stores the first menu
// directly, so `builds` counts only rebuilds made after setup.
class RecordingTray final : public platform::Tray {
 public:
  void setMenu(std::vector<platform::TrayMenuItem> items) override {
    menu = std::move(items);
    ++builds;
  }
  void remove() override {}
  std::vector<platform::TrayMenuItem> menu;
  int builds = 0;
};

// Flattens a menu to its labels, with each separator shown as "-", so a whole menu can be compared
// in one assertion.
std::vector<std::string> labels(const std::vector<platform::TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const platform::TrayMenuItem& item : menu) out.push_back(item.Separator ? "-" : item.Label);
  return out;
}

TEST(TrayMenu, FollowsTheInterfaceLanguage) {
  // With the fake backend the app starts in "zh", so the first menu must come out in that
  // language.
  std::unique_ptr<App> a = New(std::make_shared<test::FakeBackend>(), nullptr, nullptr, nullptr);
  ASSERT_EQ(a->Lang, "zh");
  a->OpenSettings();  // the language switch lives in the settings window
  int shown = 0;
  TrayActions actions;
  actions.Show = [&] { ++shown; };

  std::unique_ptr<platform::Tray> made;
  auto tray = SetupTray(*a, actions, [&](platform::TrayOptions o) {
    auto t = std::make_unique<RecordingTray>();
    t->menu = std::move(o.Menu);
    return Result<std::unique_ptr<platform::Tray>>(std::move(t));
  });
  ASSERT_TRUE(tray);
  // The factory above only ever makes a `RecordingTray`, so this cast matches the object held in
  // `tray`.
  auto& recorded = static_cast<RecordingTray&>(**tray);
  EXPECT_EQ(labels(recorded.menu),
            (std::vector<std::string>{"显示窗口", "打开终端", "刷新", "-", "退出"}));

  TrayLanguage language;
  // `track` records the actions and the language the menu was built in. `follow` compares that
  // language with the app's current one and calls `setMenu` only when they differ.
  language.track(actions, a->Lang);
  language.follow(*a, tray->get());
  EXPECT_EQ(recorded.builds, 0) << "an unchanged language leaves the menu alone";

  a->SetLanguage(LanguageChoice::English);
  language.follow(*a, tray->get());
  // A second `follow` with no further change must not rebuild, which keeps `builds` at 1.
  language.follow(*a, tray->get());
  EXPECT_EQ(recorded.builds, 1);
  EXPECT_EQ(labels(recorded.menu),
            (std::vector<std::string>{"Show window", "Open terminal", "Refresh", "-", "Quit"}));
  // Clicking the first rebuilt entry must still reach `actions.Show`.
  recorded.menu[0].OnClick();
  EXPECT_EQ(shown, 1) << "the rebuilt entries keep their actions";

  a->ResetSettingsEdits();  // back to the saved language
  language.follow(*a, tray->get());
  EXPECT_EQ(recorded.menu[0].Label, "显示窗口");
  language.follow(*a, nullptr);  // no tray: nothing to do
}

}  // namespace
}  // namespace quill::app
