/*
 * Tests UiQueue, which takes work from any thread, calls its wake callback for each accepted push
 * and runs queued work when the owning loop calls drain, which returns how many items ran. close
 * makes later pushes and wakes fail and discards what was queued. Also tests the parsers that turn
 * desktop settings output into an appearance or a reduced-motion flag, with nullopt for anything
 * they do not recognise.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/system_settings.h"
#include "platform/window_queue.h"

namespace quill::platform {
namespace {

TEST(UiQueue, RunsPostedWorkInOrderAndWakesTheLoop) {
  std::atomic<int> wakes{0};
  UiQueue q([&] { ++wakes; });
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(q.push([&ran, i] { ran.push_back(i); }));
  EXPECT_EQ(wakes.load(), 3);
  EXPECT_EQ(q.drain(), 3);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // Work pushed by work waits for the next drain.
  q.push([&] { q.push([&] { ran.push_back(9); }); });
  EXPECT_EQ(q.drain(), 1);
  EXPECT_EQ(q.drain(), 1);
  EXPECT_EQ(ran.back(), 9);
}

TEST(UiQueue, ClosedQueueDropsWorkAndNeverWakes) {
  std::atomic<int> wakes{0};
  UiQueue q([&] { ++wakes; });
  int ran = 0;
  q.push([&] { ++ran; });
  q.close();
  EXPECT_FALSE(q.push([&] { ++ran; }));
  EXPECT_FALSE(q.wake());
  EXPECT_EQ(q.drain(), 0);
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(wakes.load(), 1);
}

TEST(UiQueue, ManyThreadsPushWhileOneDrains) {
  std::atomic<int> wakes{0};
  UiQueue q([&] { ++wakes; });
  int ran = 0;  // only touched by the draining thread
  std::vector<std::jthread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) q.push([&ran] { ++ran; });
    });
  int drained = 0;
  while (drained < 2000) drained += q.drain();
  producers.clear();
  EXPECT_EQ(ran, 2000);
  EXPECT_EQ(wakes.load(), 2000);
  // close() while pushers race: after it returns, no wake happens any more.
  std::atomic<bool> stop{false};
  std::jthread racer([&] {
    while (!stop) q.push([] {});
  });
  q.close();
  int after = wakes.load();
  stop = true;
  racer.join();
  EXPECT_EQ(wakes.load(), after);
}

TEST(SystemSettings, ParsesWhatTheDesktopTools) {
  EXPECT_EQ(parsePortalColorScheme("(<<uint32 1>>,)\n"), Appearance::Dark);
  EXPECT_EQ(parsePortalColorScheme("(<<uint32 2>>,)"), Appearance::Light);
  EXPECT_EQ(parsePortalColorScheme("(<<uint32 0>>,)"), std::nullopt);
  EXPECT_EQ(parsePortalColorScheme("Error: GDBus.Error:org.freedesktop.portal.Error.NotFound"),
            std::nullopt);
  EXPECT_EQ(parseGnomeColorScheme("'prefer-dark'\n"), Appearance::Dark);
  EXPECT_EQ(parseGnomeColorScheme("'prefer-light'"), Appearance::Light);
  EXPECT_EQ(parseGnomeColorScheme("'default'"), std::nullopt);
  EXPECT_EQ(parseGtkThemeName("'Adwaita-dark'"), Appearance::Dark);
  // A ":dark" suffix counts as dark, as "-dark" does; a name without either is light.
  EXPECT_EQ(parseGtkThemeName("Yaru:dark"), Appearance::Dark);
  EXPECT_EQ(parseGtkThemeName("'Adwaita'"), Appearance::Light);
  EXPECT_EQ(parseGtkThemeName(""), std::nullopt);
  // The parsed value is inverted: "false" gives true and "true" gives false.
  EXPECT_EQ(parseReducedMotion("false\n"), true);
  EXPECT_EQ(parseReducedMotion("true"), false);
  EXPECT_EQ(parseReducedMotion("No such key"), std::nullopt);
}

}  // namespace
}  // namespace quill::platform
