// The real client against registrations real machines have and the
// simulator makes on request: BasePath in the long-path form or as an
// expandable string, subkeys an install that was cut off left behind, and
// failures whose error code is printed as a name, a number or both.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "core/paths.h"
#include "support/sim_client.h"
#include "support/temp_dir.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/details.h"
#include "wsl/manage.h"

namespace quill::wsl {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t GiB = uint64_t{1} << 30;

class SimRegistryTest : public quill::test::WslSimTest {
 protected:
  std::shared_ptr<Client> client = test::unhurriedClient(std::make_shared<test::RecordingRunner>());
  Context ctx = Context::background();
  Distro listed(std::string_view name) { return test::listedDistro(*client, ctx, name); }
};

TEST_F(SimRegistryTest, OddlyWrittenBasePathsListPlainWithTheirDisks) {
  struct Case {
    const char* name;
    const char* form;
  };
  const Case cases[] = {{"LongPath", "long"}, {"Expanded", "expand"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    auto added = sim.add({.name = c.name, .diskBytes = 64 * GiB, .baseForm = c.form});
    Distro d = listed(c.name);
    EXPECT_EQ(d.ID, added.id);
    EXPECT_EQ(d.Path, added.basePath);  // what the overview shows

    auto [info, st] = client->Details(ctx, d);
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(info.Path, added.basePath);
    ASSERT_TRUE(info.VHDKnown);
    EXPECT_EQ(core::pathFromUtf8(info.VHDPath), core::pathFromUtf8(added.basePath) / "ext4.vhdx");
    ASSERT_TRUE(info.VHDCapacityKnown);
    EXPECT_EQ(info.VHDCapacity, static_cast<int64_t>(64 * GiB));

    // A move into its own folder is refused before wsl.exe is asked.
    auto nested =
        client->Manage(ctx, d, ManageOp::Move, core::utf8FromPath(fs::path(added.basePath) / "in"));
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message(), "目标目录不能是当前安装目录本身或位于其内部");
  }
}

TEST_F(SimRegistryTest, AMovedLongPathDistributionIsVerifiedAtItsNewFolder) {
  auto before = sim.add({.name = "Ubuntu", .baseForm = "long"});
  test::TempDir parent;
  fs::path target = parent / "Ubuntu";
  auto moved = client->Manage(ctx, listed("Ubuntu"), ManageOp::Move, core::utf8FromPath(target));
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(listed("Ubuntu").Path, core::utf8FromPath(target));
  EXPECT_EQ(sim.get("Ubuntu").id, before.id);
}

TEST_F(SimRegistryTest, HalfInstalledSubkeysAddNoRowAndNoError) {
  sim.seed();
  auto debian = sim.get("Debian");
  // What installs that were cut off leave: no name, no base path, nothing
  // but the key, still installing, and one re-using a listed name (after
  // it in the registry) with a folder that is not that distribution's.
  sim.halfInstalled({.basePath = "C:\\WSL\\Nameless"});
  sim.halfInstalled({.name = "Fresh"});
  sim.halfInstalled({});
  sim.halfInstalled({.name = "Installing", .basePath = "C:\\WSL\\Installing", .state = 3});
  sim.halfInstalled({.name = "Debian", .basePath = "C:\\WSL\\Stale", .state = 3});

  auto all = client->List(ctx);
  ASSERT_TRUE(all) << all.error().message();
  ASSERT_EQ(all->size(), 4u);
  for (const Distro& d : *all) {
    EXPECT_FALSE(d.Name.empty());
    auto s = sim.get(d.Name);
    EXPECT_EQ(d.ID, s.id) << d.Name;
    EXPECT_EQ(d.Path, s.basePath) << d.Name;
  }
  auto [info, st] = client->Details(ctx, listed("Debian"));
  ASSERT_TRUE(st) << st.error().message();
  EXPECT_EQ(info.Path, debian.basePath);
  EXPECT_TRUE(info.VHDKnown);
}

// Older wsl.exe builds print hex codes, newer ones names, some both; each
// form must give the same classification.
TEST_F(SimRegistryTest, FailuresAreClassifiedWhateverFormTheirCodeTakes) {
  sim.seed();
  struct Case {
    test::SimFault fault;
    const char* kind;
  };
  const Case cases[] = {
      {test::SimFault::accessDenied("--list"), "权限不足"},
      {test::SimFault::notEnabled("--list"), "WSL 功能未启用"},
      {test::SimFault::noVirtualization("--list"), "虚拟化不可用"},
  };
  for (const char* form : {"symbolic", "hex", "both"}) {
    sim.errorCodes(form);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(form) + " " + c.kind);
      sim.fault(c.fault);
      auto got = client->List(ctx);
      ASSERT_FALSE(got);
      EXPECT_TRUE(got.error().message().starts_with(std::string(c.kind) + " (exit=1): "))
          << got.error().message();
      sim.clearFaults();
    }
  }
}

// The simulator's own failures follow the switch too: WSL's own names stay
// names, the system's errors turn numeric; no form is each as it always read.
TEST_F(SimRegistryTest, TheSimulatorsOwnFailuresFollowTheForm) {
  sim.seed();
  sim.errorCodes("hex");
  auto missing = sim.wsl({"--terminate", "Nowhere"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Error code: Wsl/Service/WSL_E_DISTRO_NOT_FOUND\r\n"),
            std::string::npos)
      << missing.err;
  auto running = sim.wsl({"--manage", "Ubuntu-24.04", "--resize", "2TB"});
  EXPECT_EQ(running.exitCode, 1);
  EXPECT_NE(running.err.find("Error code: Wsl/Service/ResizeDistro/0x80070020\r\n"),
            std::string::npos)
      << running.err;
  EXPECT_NE(sim.wsl({"--export"}).err.find("Error code: Wsl/0x80070057\r\n"), std::string::npos);

  struct Case {
    const char* form;
    test::SimFault fault;
    const char* code;
  };
  const Case cases[] = {
      {"symbolic", test::SimFault::accessDenied("--list"), "Wsl/Service/E_ACCESSDENIED"},
      {"hex", test::SimFault::accessDenied("--list"), "Wsl/Service/0x80070005"},
      {"both", test::SimFault::noVirtualization("--list"),
       "Wsl/Service/CreateInstance/CreateVm/HCS_E_HYPERV_NOT_INSTALLED (0x80370102)"},
      {"symbolic", test::SimFault::notEnabled("--list"),
       "Wsl/Service/CreateInstance/ERROR_LINUX_SUBSYSTEM_NOT_PRESENT"},
      {"", test::SimFault::notEnabled("--list"), "Wsl/Service/CreateInstance/0x8007019e"},
      {"", test::SimFault::accessDenied("--list"), "Wsl/Service/E_ACCESSDENIED (0x80070005)"},
  };
  for (const Case& c : cases) {
    sim.errorCodes(c.form);
    sim.fault(c.fault);
    auto r = sim.wsl({"--list"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("\r\nError code: " + std::string(c.code) + "\r\n"), std::string::npos)
        << c.form << ": " << r.err;
    sim.clearFaults();
  }
}

}  // namespace
}  // namespace quill::wsl
