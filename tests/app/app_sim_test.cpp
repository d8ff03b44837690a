// End to end without a window: the Real backend over the WSL client over the
// simulated wsl.exe. One poller fetch really lists the distributions and
// samples /proc and df inside the running ones; App applies it and computes
// labels and meters from those samples.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include "app/core/app.h"
#include "app/core/poller.h"
#include "app/core/real.h"
#include "app/core/snapshot.h"
#include "app_fakes.h"
#include "i18n/i18n.h"
#include "platform/exec_runner.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"

namespace quill::app {
namespace {

using namespace std::chrono_literals;

class AppSimTest : public quill::test::WslSimTest {
 protected:
  void SetUp() override {
    QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
    sim.seed();
  }
  std::shared_ptr<wsl::Client> client = wsl::New(std::make_shared<platform::ExecRunner>());
  std::shared_ptr<Real> real = std::make_shared<Real>(client);
};

const wsl::Distro* find(const std::vector<wsl::Distro>& ds, std::string_view name) {
  for (const auto& d : ds) {
    if (d.Name == name) return &d;
  }
  return nullptr;
}

TEST_F(AppSimTest, OnePollerFetchAppliedToApp) {
  auto app = New(real, nullptr, nullptr, nullptr);
  app->Lang = "en";
  test::ManualDispatcher ui;
  app->Dispatch = ui.hook();
  app->Loading = true;

  // As the entry wires it: fetch on the poller's worker, apply on the UI thread.
  std::mutex mu;
  Snapshot pending;
  Status pendingErr = ok();
  test::Counter applied;
  std::unique_ptr<Poller> poller;
  poller = std::make_unique<Poller>(
      5s,
      [&](const Context& ctx) {
        Context limited = ctx.withTimeout(25s);
        auto [s, err] = FetchSnapshot(limited, *real);
        limited.cancel();
        std::lock_guard lock(mu);
        pending = s;
        pendingErr = err;
        return wsl::ResourceBatch{s.Resources, s.Note};
      },
      [&](const wsl::ResourceBatch&) {
        std::lock_guard lock(mu);
        app->Dispatch([&, s = pending, err = pendingErr] {
          ASSERT_TRUE(err) << err.error().message();
          EXPECT_TRUE(app->ApplySnapshot(s));
          applied.add();
        });
      },
      // A timer that never fires: exactly one fetch.
      [](Poller::Duration, std::function<void()>) { return [] {}; });
  poller->Start(Context::background());
  ASSERT_TRUE(ui.waitQueued());
  poller->Stop();
  poller->Join();
  ui.runAll();
  ASSERT_EQ(applied.value(), 1);

  EXPECT_FALSE(app->Loading);
  EXPECT_EQ(app->ListErr, "");
  ASSERT_EQ(app->Distros.size(), 4u);
  for (const auto& sd : sim.list()) {
    const wsl::Distro* d = find(app->Distros, sd.name);
    ASSERT_NE(d, nullptr) << sd.name;
    EXPECT_EQ(d->ID, sd.id);  // identities come from the registrations
    EXPECT_EQ(d->Path, sd.basePath);
  }
  EXPECT_EQ(app->ResourceNote, "");
  EXPECT_EQ(app->Resources.size(), 2u);  // the two running ones

  const std::regex memory(R"(\d+\.\d [KMG]iB / \d+\.\d GiB)");
  const std::regex disk(R"([\d.]+ [KMGTP]?i?B / [\d.]+ [KMGTP]?i?B · \d+%)");
  const std::regex load(R"(\d+\.\d\d / \d+\.\d\d / \d+\.\d\d)");
  for (std::string_view name : {"Ubuntu-24.04", "FedoraLinux-42"}) {
    const ResourceTexts& labels = app->ResourceLabels[std::string(name)];
    EXPECT_TRUE(std::regex_match(labels.Memory, memory)) << name << ": " << labels.Memory;
    EXPECT_TRUE(std::regex_match(labels.Disk, disk)) << name << ": " << labels.Disk;
    EXPECT_TRUE(std::regex_match(labels.Load, load)) << name << ": " << labels.Load;
    ResourceMetrics m = app->resourceMetrics(*find(app->Distros, name));
    EXPECT_TRUE(m.Memory.HasBar) << name;
    EXPECT_GT(m.Memory.Ratio, 0.0f) << name;
    EXPECT_TRUE(m.Disk.HasBar) << name;
  }
  std::string stopped(i18n::T("en", "resource.stopped"));
  EXPECT_EQ(app->ResourceLabels["Debian"].Memory, stopped);
  EXPECT_EQ(app->ResourceLabels["Alpine"].Load, stopped);
}

TEST_F(AppSimTest, RunActionChecksTheTargetsIdentityAgainstAFreshListing) {
  Context ctx = Context::background();
  auto listed = real->List(ctx);
  ASSERT_TRUE(listed);
  wsl::Distro ubuntu = *find(*listed, "Ubuntu-24.04");
  actions::Action a{
      .ID = "hello", .Name = "Hello", .Command = "echo \"hi $DISTRO_NAME\"", .Scope = "all"};

  auto out = real->RunAction(ctx, a, ubuntu);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "hi Ubuntu-24.04\n");

  // Unregistered and imported again under the same name: a new ID.
  wsl::Distro replaced = ubuntu;
  replaced.ID = "{00000000-0000-0000-0000-000000000000}";
  auto refused = real->RunAction(ctx, a, replaced);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "目标发行版身份已变化");
}

}  // namespace
}  // namespace quill::app
