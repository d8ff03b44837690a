/*
 * Tests the management operations (move, resize, default user, version conversion and sparse) from
 * their value checks through to Client::Manage. ManageFixture builds a Client over a FakeRunner
 * and a registry callback that returns regs. It answers the --help probe and three listing
 * queries, and managementCalls keeps only --manage and --set-version requests, so each test can
 * see whether a management command really ran. Refusals expect none. Other tests check the exact
 * command line, and that conversion is re-checked against a fresh listing and a move against the
 * registry path. A failed move's message states where the files are.
 */
#include "wsl/manage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/format.h"
#include "fake_runner.h"
#include "support/temp_dir.h"
#include "wsl/client.h"

namespace quill::wsl {
namespace {

// Paths in messages are quoted as the user types them: no doubled
// backslashes on Windows.
std::string inQuotes(const std::string& path) { return format("%q", PathText{path}); }

using testing::failed;
using testing::FakeRunner;
using testing::wide;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(SamePath, WindowsRules) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"C:\\WSL\\Ubuntu", "c:\\wsl\\ubuntu\\", true},
      {"C:\\WSL\\Ubuntu", "C:/WSL/Ubuntu", true},
      {"C:\\WSL\\.\\x\\..\\Ubuntu\\\\", "C:\\WSL\\Ubuntu", true},
      {"\\\\server\\share\\wsl", "//SERVER/share/wsl/", true},
      // Registrations may carry the long-path or NT form of the same folder.
      {"\\\\?\\C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu", true},
      {"\\??\\C:\\WSL\\Ubuntu", "c:/wsl/ubuntu", true},
      {"\\\\?\\UNC\\server\\share\\wsl", "\\\\server\\share\\wsl", true},
      {"\\\\?\\C:\\WSL\\Ubuntu", "D:\\WSL\\Ubuntu", false},
      {"/var/lib/wsl/u", "/var/lib/wsl/u/", true},
      {"/var/lib/wsl/u", "/var/lib/wsl/./x/../u", true},
      {"C:\\WSL\\Ubuntu", "D:\\WSL\\Ubuntu", false},
      {"C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu2", false},
      {"", "", false},
      {"", "C:\\x", false},
  };
  for (auto [a, b, want] : cases) EXPECT_EQ(samePath(a, b), want) << a << " vs " << b;
}

TEST(NestedIn, WindowsRules) {
  // True when the second path is the first or lies below it after the same normalisation.
  // "Ubuntu2" is a different component, and "Ubuntu\..\Other" resolves to outside the first path.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu", true},
      {"C:\\WSL\\Ubuntu", "c:\\wsl\\ubuntu\\", true},
      {"C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu\\moved", true},
      {"C:\\WSL\\Ubuntu", "C:/wsl/ubuntu/a/b", true},
      {"\\\\?\\C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu\\moved", true},
      {"/srv/wsl/u", "/srv/wsl/u/inner", true},
      {"C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu2", false},
      {"C:\\WSL\\Ubuntu", "C:\\WSL", false},
      {"C:\\WSL\\Ubuntu", "C:\\WSL\\Ubuntu\\..\\Other", false},
      {"", "C:\\x", false},
      {"C:\\x", "", false},
  };
  for (auto [s, t, want] : cases) EXPECT_EQ(nestedIn(s, t), want) << s << " / " << t;
}

TEST(NormalizeResize, Values) {
  // Accepts a positive integer with no leading zero and a unit B, M, MB, G, GB, T or TB in any
  // case. It returns the value trimmed and uppercased, e.g. " 10M " gives "10M".
  const std::pair<const char*, const char*> good[] = {
      {"256gb", "256GB"}, {" 10M ", "10M"}, {"1T", "1T"}, {"512b", "512B"}, {"2tb", "2TB"}};
  for (auto [in, want] : good) EXPECT_EQ(normalizeResize(in).value(), want) << in;
  // Decimals, zero, a leading zero, a missing number or unit, an inner space, KB, a sign or empty
  // input all fail with the same message.
  for (const char* bad : {"1.5GB", "0GB", "012GB", "256", "GB", "256 GB", "256KB", "-1G", ""}) {
    auto r = normalizeResize(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message(),
              "容量应为正整数与单位（例如 256GB）；不支持小数，可用单位 B/MB/GB/TB");
  }
}

// The value check forms run before a confirmation is the one Manage runs:
// what it accepts comes back as the value the command gets.
TEST(CheckManageValue, AcceptsAndRefusesPerOperation) {
#ifdef _WIN32
  // The accepted move target comes back with '..' resolved and any trailing separator dropped.
  const std::string absolute = "D:\\WSL\\x\\..\\Arch", cleaned = "D:\\WSL\\Arch";
#else
  const std::string absolute = "/srv/wsl/x/../arch/", cleaned = "/srv/wsl/arch";
#endif
  // Resize and sparse values are trimmed and normalised, with sparse lowercased, e.g. " True"
  // gives "true". User names pass unchanged: lowercase letters, digits, '_', '-' and a trailing
  // '$'.
  const std::tuple<ManageOp, std::string, std::string> good[] = {
      {ManageOp::Resize, " 256gb", "256GB"},  {ManageOp::User, "alice", "alice"},
      {ManageOp::User, "_svc-1$", "_svc-1$"}, {ManageOp::Version, "1", "1"},
      {ManageOp::Move, absolute, cleaned},    {ManageOp::Sparse, " True", "true"},
      {ManageOp::Sparse, "false", "false"},
  };
  for (const auto& [op, in, want] : good) {
    auto r = checkManageValue(op, in);
    ASSERT_TRUE(r) << in << ": " << r.error().message();
    EXPECT_EQ(*r, want) << in;
  }
  // Every refusal is InvalidArgument. An uppercase letter, a space or an empty name makes a user
  // name invalid.
  const std::tuple<ManageOp, std::string, std::string_view> bad[] = {
      {ManageOp::Resize, "abc",
       "容量应为正整数与单位（例如 256GB）；不支持小数，可用单位 B/MB/GB/TB"},
      {ManageOp::User, "Alice", "Linux 用户名无效"},
      {ManageOp::User, "bob smith", "Linux 用户名无效"},
      {ManageOp::User, "", "Linux 用户名无效"},
      {ManageOp::Version, "3", "WSL 版本只能为 1 或 2"},
      {ManageOp::Move, "relative\\dir", "目标必须为绝对路径"},
      {ManageOp::Sparse, "yes", "自动回收磁盘空间只能为 true 或 false"},
      {ManageOp::Sparse, "", "自动回收磁盘空间只能为 true 或 false"},
  };
  for (const auto& [op, in, message] : bad) {
    auto r = checkManageValue(op, in);
    ASSERT_FALSE(r) << in;
    EXPECT_EQ(r.error().message(), message) << in;
    EXPECT_TRUE(r.error().is(ErrorKind::InvalidArgument)) << in;
  }
}

TEST(ManageOps, NamesAsTasksAndConfirmationsShowThem) {
  const std::pair<ManageOp, std::string_view> ops[] = {{ManageOp::Move, "move"},
                                                       {ManageOp::Resize, "resize"},
                                                       {ManageOp::User, "user"},
                                                       {ManageOp::Version, "version"},
                                                       {ManageOp::Sparse, "sparse"}};
  for (const auto& [op, name] : ops) {
    EXPECT_EQ(toName(op), name);
    // Names round-trip through toName and manageOpNamed, and lookup is case sensitive, so "Move"
    // is unknown.
    EXPECT_EQ(manageOpNamed(name), op) << name;
  }
  EXPECT_EQ(manageOpNamed("rename"), std::nullopt);
  EXPECT_EQ(manageOpNamed("Move"), std::nullopt);
}

// kHelpAll lacks --set-sparse. kSparseHelp has it but lacks --set-default-user and --set-version.
const char* kHelpAll = "--distribution-id --move --resize --set-default-user --set-version\n";
const char* kSparseHelp = "--distribution-id --move --resize --set-sparse\n";

// A fake wsl.exe whose listing the test controls, and which records whether
// a management command ran.
struct ManageFixture : ::testing::Test {
  std::shared_ptr<FakeRunner> runner;
  std::unique_ptr<Client> client;
  // The registry callback reads regs at each call, so a runner handler can change it in the middle
  // of Manage.
  std::vector<platform::Registration> regs;
  Context ctx = Context::background();
  test::TempDir tmp;

  void SetUp() override { fresh(); }

  // A new client and runner, so no probe result carries over.
  void fresh(const std::string& help = kHelpAll) {
    runner = std::make_shared<FakeRunner>();
    // The client holds a non-owning this in its callback; the fixture outlives it because fresh()
    // replaces both together.
    client = std::make_unique<Client>(
        runner, [this] { return Result<std::vector<platform::Registration>>(regs); });
    runner->on({"--help"}, wide(help));
    // Ubuntu (WSL 2), Legacy (WSL 1), Other (WSL 2), all stopped.
    setListing("Ubuntu Stopped 2\nLegacy Stopped 1\nOther Stopped 2\n", "");
    // The paths lie under tmp but are not created, so move targets beside them do not exist yet.
    regs = {{"Ubuntu", "{U}", (tmp / "ubuntu").string()},
            {"Legacy", "{L}", (tmp / "legacy").string()},
            {"Other", "{O}", (tmp / "other").string()}};
  }

  // The running list is consulted apart from the verbose states; tests that mark a distro Running
  // change both.
  void setListing(const std::string& verbose, const std::string& running) {
    runner->on({"--list", "--quiet"}, wide("Ubuntu\nLegacy\nOther\n"));
    runner->on({"--list", "--verbose"}, wide(verbose));
    runner->on({"--list", "--running", "--quiet"}, wide(running));
  }

  std::vector<Args> managementCalls() const {
    std::vector<Args> calls;
    for (const auto& r : runner->requests()) {
      // The --help probe and the listing queries are left out; only these two first arguments are
      // management commands.
      if (!r.Args.empty() && (r.Args[0] == "--manage" || r.Args[0] == "--set-version")) {
        calls.push_back(r.Args);
      }
    }
    return calls;
  }

  // Matches regs[0] by name, GUID and path.
  Distro ubuntu() const { return {.Name = "Ubuntu", .ID = "{U}", .Path = regs[0].Path}; }
};

TEST_F(ManageFixture, RefusalsBeforeAnythingRuns) {
  fs::create_directories(tmp / "exists");
  struct Case {
    const char* name;
    std::string help;  // "" keeps every option
    // Empty help means kHelpAll, empty verbose keeps the listing from fresh(), and an empty d.Name
    // means ubuntu().
    std::string verbose, running;
    Distro d;
    ManageOp op;
    std::string value, want;
  } cases[] = {
      {"bad name", "", "", "", {.Name = "a/b"}, ManageOp::User, "alice", "发行版名称无效"},
      {"no move",
       "--exec --resize",
       "",
       "",
       {},
       ManageOp::Move,
       "/x",
       "当前 WSL 不支持 --manage --move"},
      {"no user",
       "--exec --resize",
       "",
       "",
       {},
       ManageOp::User,
       "alice",
       "当前 WSL 不支持 --set-default-user；可在发行版内修改 wsl.conf 的 [user] default"},
      {"no resize",
       "--exec --move",
       "",
       "",
       {},
       ManageOp::Resize,
       "1GB",
       "当前 WSL 不支持 --manage --resize（需支持该选项的 Store WSL，官方要求 2.5+）"},
      {"no version",
       "--exec --move",
       "",
       "",
       {},
       ManageOp::Version,
       "2",
       "当前 WSL 不支持 --set-version"},
      {"relative target", "", "", "", {}, ManageOp::Move, "rel/dir", "目标必须为绝对路径"},
      {"existing target",
       "",
       "",
       "",
       {},
       ManageOp::Move,
       (tmp / "exists").string(),
       "目标目录必须尚不存在"},
      {"capital user", "", "", "", {}, ManageOp::User, "Alice", "Linux 用户名无效"},
      {"user with space", "", "", "", {}, ManageOp::User, " alice", "Linux 用户名无效"},
      {"decimal size",
       "",
       "",
       "",
       {},
       ManageOp::Resize,
       "1.5GB",
       "容量应为正整数与单位（例如 256GB）；不支持小数，可用单位 B/MB/GB/TB"},
      {"version 3", "", "", "", {}, ManageOp::Version, "3", "WSL 版本只能为 1 或 2"},
      {"replaced",
       "",
       "",
       "",
       {.Name = "Ubuntu", .ID = "{NEW}"},
       ManageOp::User,
       "alice",
       "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表"},
      {"name now held by another GUID",
       "",
       "",
       "",
       {.Name = "Ubuntu", .ID = "{O}"},
       ManageOp::User,
       "alice",
       "目标身份已变化：同名发行版的 GUID 已不同，请刷新列表"},
      // The probe found no --set-sparse (kHelpAll lacks it).
      {"no sparse",
       "",
       "",
       "",
       {},
       ManageOp::Sparse,
       "true",
       "当前 WSL 不支持 --manage --set-sparse"},
      {"sparse wsl1",
       kSparseHelp,
       "",
       "",
       {.Name = "Legacy"},
       ManageOp::Sparse,
       "true",
       "自动回收磁盘空间仅适用于 WSL 2"},
      {"sparse running",
       kSparseHelp,
       "Ubuntu Running 2\nLegacy Stopped 1\nOther Stopped 2\n",
       "Ubuntu\n",
       {},
       ManageOp::Sparse,
       "true",
       "请先明确停止目标发行版，再设置自动回收磁盘空间"},
      {"resize wsl1",
       "",
       "",
       "",
       {.Name = "Legacy"},
       ManageOp::Resize,
       "10GB",
       "磁盘扩容仅适用于 WSL 2"},
      {"resize while another runs",
       "",
       "Ubuntu Stopped 2\nLegacy Stopped 1\nOther Running 2\n",
       "Other\n",
       {},
       ManageOp::Resize,
       "10GB",
       "扩容前必须由用户明确关闭所有 WSL 发行版；本操作不会自动 shutdown"},
      {"resize while one is in transition",
       "",
       "Ubuntu Stopped 2\nLegacy Stopped 1\nOther Installing 2\n",
       "",
       {},
       ManageOp::Resize,
       "10GB",
       "扩容前必须由用户明确关闭所有 WSL 发行版；本操作不会自动 shutdown"},
      {"convert running",
       "",
       "Ubuntu Running 2\nLegacy Stopped 1\nOther Stopped 2\n",
       "Ubuntu\n",
       {},
       ManageOp::Version,
       "1",
       "请先明确停止目标发行版，再执行 WSL 版本转换"},
      {"move wsl1",
       "",
       "",
       "",
       {.Name = "Legacy"},
       ManageOp::Move,
       (tmp / "new").string(),
       "移动仅适用于 WSL 2；WSL 1 发行版没有可移动的 VHD 安装目录"},
      {"move running",
       "",
       "Ubuntu Running 2\nLegacy Stopped 1\nOther Stopped 2\n",
       "Ubuntu\n",
       {},
       ManageOp::Move,
       (tmp / "new").string(),
       "请先明确停止目标发行版，再执行移动"},
      {"move inside itself",
       "",
       "",
       "",
       {},
       ManageOp::Move,
       (tmp / "ubuntu" / "inner").string(),
       "目标目录不能是当前安装目录本身或位于其内部"},
      {"move onto itself",
       "",
       "",
       "",
       {},
       ManageOp::Move,
       (tmp / "ubuntu").string() + "/",
       "目标目录不能是当前安装目录本身或位于其内部"},
  };
  for (const auto& c : cases) {
    // Each case gets a new client, so a probe result never carries over.
    fresh(c.help.empty() ? kHelpAll : c.help);
    if (!c.verbose.empty()) setListing(c.verbose, c.running);
    Distro d = c.d.Name.empty() ? ubuntu() : c.d;
    auto st = client->Manage(ctx, d, c.op, c.value);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.want) << c.name;
    // Even the refusals that came from the listing must stop before any management command.
    EXPECT_TRUE(managementCalls().empty()) << c.name;
  }
}

TEST_F(ManageFixture, CommandsWithoutVerification) {
  runner->otherwise([](const Context& c, const platform::Request&) {
    // Management commands run with no deadline, whatever the client's Timeout.
    EXPECT_FALSE(c.deadline().has_value());  // management calls have no time limit
    return wide("").toRun();
  });
  ASSERT_TRUE(client->Manage(ctx, ubuntu(), ManageOp::Resize, " 256gb"));
  ASSERT_TRUE(client->Manage(ctx, ubuntu(), ManageOp::User, "alice$"));
  // The resize value is normalised before it reaches the command; the user name passes as typed.
  EXPECT_EQ(managementCalls(),
            (std::vector<Args>{{"--manage", "Ubuntu", "--resize", "256GB"},
                               {"--manage", "Ubuntu", "--set-default-user", "alice$"}}));
}

TEST_F(ManageFixture, SparseRunsOnlyWhenProbed) {
  fresh(kSparseHelp);
  runner->otherwise([](const Context&, const platform::Request&) { return wide("").toRun(); });
  ASSERT_TRUE(client->Manage(ctx, ubuntu(), ManageOp::Sparse, "TRUE"));
  ASSERT_TRUE(client->Manage(ctx, ubuntu(), ManageOp::Sparse, "false"));
  EXPECT_EQ(managementCalls(),
            (std::vector<Args>{{"--manage", "Ubuntu", "--set-sparse", "true"},
                               {"--manage", "Ubuntu", "--set-sparse", "false"}}));
  // The probe result reports --set-sparse as present.
  EXPECT_TRUE(client->Probe(ctx)->Sparse);
}

TEST_F(ManageFixture, ConversionIsVerifiedAgainstAFreshListing) {
  // Converting to the version it already has is not refused here.
  runner->on({"--set-version", "Ubuntu", "2"}, wide(""));
  // The listing already says version 2, so converting to 2 succeeds without a refusal.
  ASSERT_TRUE(client->Manage(ctx, ubuntu(), ManageOp::Version, "2"));

  runner->on({"--set-version", "Ubuntu", "1"}, wide("done"));
  // The command succeeds, but the fresh listing still shows version 2, so the call reports that
  // the target was not reached.
  auto st = client->Manage(ctx, ubuntu(), ManageOp::Version, "1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "转换命令已完成，但列表显示版本为 2，未达到目标 1");

  runner->on({"--set-version", "Ubuntu", "1"}, [this](const Context&, const platform::Request&) {
    // Changes the GUID during the command, so re-checking the identity fails; that error is
    // wrapped in the "ran but could not confirm" message.
    regs[0].ID = "{REPLACED}";
    return wide("").toRun();
  });
  st = client->Manage(ctx, ubuntu(), ManageOp::Version, "1");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "转换命令已执行，但无法在列表中确认结果: 目标身份已变化：同名发行版的 GUID "
            "已不同，请刷新列表");
}

TEST_F(ManageFixture, MoveIsVerifiedAgainstTheRegistry) {
  std::string target = (tmp / "moved").string();
  runner->on({"--manage", "Ubuntu", "--move", target},
             [&](const Context&, const platform::Request&) {
               // The command receives the cleaned target, and a registry path with a trailing
               // slash still counts as the same path.
               regs[0].Path = target + "/";  // the registry may spell it differently
               return wide("").toRun();
             });
  ASSERT_TRUE(
      client->Manage(ctx, ubuntu(), ManageOp::Move, (tmp / "x" / ".." / "moved/").string()));

  // Without the handler the registry path stays old, and the message quotes both paths.
  fresh();
  runner->on({"--manage", "Ubuntu", "--move", target}, wide(""));
  auto st = client->Manage(ctx, ubuntu(), ManageOp::Move, target);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "移动命令已完成，但注册表安装路径为 " + inQuotes(regs[0].Path) +
                                      "，与目标 " + inQuotes(target) +
                                      " 不一致；请刷新核对，勿删除原目录");

  fresh();
  runner->on({"--manage", "Ubuntu", "--move", target},
             [&](const Context&, const platform::Request&) {
               // The listing fails only after the command, so the success of the move cannot be
               // confirmed.
               runner->on({"--list", "--quiet"}, failed(1, "gone"));
               return wide("").toRun();
             });
  st = client->Manage(ctx, ubuntu(), ManageOp::Move, target);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "移动命令已执行，但刷新列表失败，请手动核对注册表安装路径: 命令失败 (exit=1): exit "
            "status 1\ngone");
}

TEST_F(ManageFixture, FailedMoveSaysWhereTheFilesAre) {
  std::string target = (tmp / "moved").string();
  std::string old = regs[0].Path;
  const std::string cause = "命令失败 (exit=1): exit status 1\nE_FAIL";
  // After a failed move the registry is read again so the message can state where the files are:
  // path unchanged, path changed, distro gone or registry unreadable. Each message ends with the
  // command's own error.
  struct Case {
    const char* name;
    std::function<void()> afterFailure;
    std::string want;
  } cases[] = {
      {"path unchanged", [] {},
       "移动失败，安装目录仍为 " + inQuotes(old) + "（原目录未被删除）: " + cause},
      {"path changed", [&] { regs[0].Path = target; },
       "移动失败，但注册表路径已变为 " + inQuotes(target) + "；请核对原目录 " + inQuotes(old) +
           " 与目标目录 " + inQuotes(target) + " 后再决定保留哪个: " + cause},
      {"distribution gone", [&] { regs[0].ID = "{REPLACED}"; },
       "移动失败，且注册表中已找不到该发行版；请自行核对原目录 " + inQuotes(old) + " 与目标 " +
           inQuotes(target) + ": " + cause},
      {"listing fails",
       [&] {
         runner->on({"--list", "--verbose"}, failed(5, ""));
       },
       "移动失败，且无法读取注册表核对安装路径；请不要删除原目录 " + inQuotes(old) + ": " + cause},
  };
  for (const auto& c : cases) {
    fresh();
    runner->on({"--manage", "Ubuntu", "--move", target},
               [&](const Context&, const platform::Request&) {
                 c.afterFailure();
                 return failed(1, "E_FAIL").toRun();
               });
    auto st = client->Manage(ctx, ubuntu(), ManageOp::Move, target);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.want) << c.name;
  }
}

TEST_F(ManageFixture, FailureOfOtherOperationsAndCancellation) {
  // The output code picks the specific permission message; the "1t" given becomes "1T" in the
  // command.
  runner->on({"--manage", "Ubuntu", "--resize", "1T"}, failed(1, "0x80070005"));
  auto st = client->Manage(ctx, ubuntu(), ManageOp::Resize, "1t");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "权限不足 (exit=1): exit status 1\n0x80070005");

  Context caller = ctx.withCancel();
  runner->on({"--manage", "Ubuntu", "--resize", "1T"},
             [&](const Context& c, const platform::Request& req) {
               // Cancels the caller while the command is running, then blocks until the context
               // the runner received ends.
               caller.cancel();
               return testing::blockUntilDone(c, req);
             });
  st = client->Manage(caller, ubuntu(), ManageOp::Resize, "1T");
  ASSERT_FALSE(st);
  // A cancelled management call is reported as Canceled, with a warning that WSL may still be
  // working.
  EXPECT_EQ(st.error().message(),
            "管理命令已取消；WSL 侧作业可能仍在进行，请刷新核对后再操作: "
            "已取消 (exit=-1): context canceled\n");
  EXPECT_TRUE(st.error().is(ErrorKind::Canceled));
}

}  // namespace
}  // namespace quill::wsl
