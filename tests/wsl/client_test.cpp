/*
 * Tests Client::call, which runs wsl.exe through the runner, returns stdout on exit 0 and
 * otherwise turns the run into a classified error. The tests also cover List, which merges the
 * quiet, verbose and running listings with registry entries, and the ValidateName and Exec paths
 * built on both. FakeRunner serves scripted replies keyed by argument lists and records each
 * request, so tests can check both what ran and how often. The fixture's registry reader returns
 * the fixture's regs vector when called, so a test may fill it after the client is built. Exec
 * first probes `--help` to learn whether it may select by GUID.
 */
#include "wsl/client.h"

#include <gtest/gtest.h>

#include "fake_runner.h"
#include "scripted_client.h"

namespace quill::wsl {
namespace {

using testing::failed;
using testing::FakeRunner;
using testing::Reply;
using testing::utf16le;
using testing::wide;
using Args = std::vector<std::string>;

const Args kQuiet = {"--list", "--quiet"};
const Args kVerbose = {"--list", "--verbose"};
const Args kRunning = {"--list", "--running", "--quiet"};

// The lambda reads regs at call time, not at construction, which is why tests can assign regs
// later.
struct ClientFixture : ::testing::Test {
  std::shared_ptr<FakeRunner> runner = std::make_shared<FakeRunner>();
  std::vector<platform::Registration> regs;
  Client client{runner, [this] { return Result<std::vector<platform::Registration>>(regs); }};
  Context ctx = Context::background();
};

// --- call ---

struct ClassifyCase {
  const char* name;
  Reply reply;
  std::string want;
};

// Classification follows a fixed order. The run error's kind (not found, deadline, canceled) is
// checked first, then access codes, then the feature code, then virtualisation codes, and anything
// else is a plain command failure. The full message is the prefix, the exit code, the run error, a
// newline, and then stdout immediately followed by stderr.
TEST_F(ClientFixture, CallClassifiesInTableOrder) {
  Reply notFound;
  notFound.ExitCode = -1;
  notFound.RunError = Error("exec: \"wsl.exe\": executable file not found", ErrorKind::NotFound);
  Reply deadline = failed(-1, "E_ACCESSDENIED");
  deadline.RunError = Error::deadlineExceeded();
  Reply canceled = failed(-1, "0x80370102");
  canceled.RunError = Error::canceled();

  // Where one output holds codes of two classes, the earlier class wins. Access codes match in any
  // letter case, and UTF-16LE output is decoded before matching.
  const ClassifyCase cases[] = {
      {"not installed", notFound,
       "未安装 WSL (exit=-1): exec: \"wsl.exe\": executable file not found\n"},
      // A time-out wins over an access code in the output.
      {"deadline before access", deadline,
       "查询超时 (exit=-1): context deadline exceeded\nE_ACCESSDENIED"},
      {"canceled before virtualisation", canceled,
       "已取消 (exit=-1): context canceled\n0x80370102"},
      {"access code in stderr", failed(1, "", "Error code: Wsl/0x80070005"),
       "权限不足 (exit=1): exit status 1\nError code: Wsl/0x80070005"},
      {"access name any case", failed(1, "E_AccessDenied 0x8007019e"),
       "权限不足 (exit=1): exit status 1\nE_AccessDenied 0x8007019e"},
      {"feature before virtualisation", failed(1, "0x8007019E\n", "0x80370102"),
       "WSL 功能未启用 (exit=1): exit status 1\n0x8007019E\n0x80370102"},
      {"virtualisation", failed(1, utf16le("Error: 0x80370102\r\n")),
       "虚拟化不可用 (exit=1): exit status 1\nError: 0x80370102\r\n"},
      // Newer builds name the code instead of printing its number.
      {"feature by name", failed(1, "", "Error code: Wsl/WSL_E_WSL_OPTIONAL_COMPONENT_REQUIRED"),
       "WSL 功能未启用 (exit=1): exit status 1\nError code: "
       "Wsl/WSL_E_WSL_OPTIONAL_COMPONENT_REQUIRED"},
      {"virtualisation by name",
       failed(1, "", "Wsl/Service/CreateInstance/HCS_E_HYPERV_NOT_INSTALLED"),
       "虚拟化不可用 (exit=1): exit status "
       "1\nWsl/Service/CreateInstance/HCS_E_HYPERV_NOT_INSTALLED"},
      {"platform by name", failed(1, "Wsl/WSL_E_VIRTUAL_MACHINE_PLATFORM_REQUIRED"),
       "虚拟化不可用 (exit=1): exit status 1\nWsl/WSL_E_VIRTUAL_MACHINE_PLATFORM_REQUIRED"},
      {"other", failed(1, "out|", "err"), "命令失败 (exit=1): exit status 1\nout|err"},
  };
  for (const auto& c : cases) {
    // Re-registering the same arguments replaces the previous reply, so every case runs against a
    // fresh answer.
    runner->on({"--status"}, c.reply);
    auto r = client.call(ctx, CallLimit::Timed, "", {"--status"});
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.want) << c.name;
  }
}

// With no run error there is no "exit status" part and no newline: stdout and stderr are simply
// joined. The lowercase code still classifies, so code matching ignores case.
TEST_F(ClientFixture, CallWithoutRunErrorUsesTheShortFormat) {
  Reply r = wide("boom ");
  r.ExitCode = 3;
  r.Stderr = "0x8007019e";
  runner->on({"--x"}, r);
  auto got = client.call(ctx, CallLimit::Timed, "", {"--x"});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "WSL 功能未启用 (exit=3): boom 0x8007019e");
}

// Exit 0 means success whatever the output contains, even a code that would otherwise classify.
// The request goes to wsl.exe with the caller's input, hidden and attached.
TEST_F(ClientFixture, CallSucceedsOnExitZeroWhateverItPrinted) {
  Reply r = wide("E_ACCESSDENIED but fine");
  r.Stderr = "warning";
  runner->on({"--x"}, r);
  EXPECT_EQ(client.call(ctx, CallLimit::Timed, "in", {"--x"}).value(), "E_ACCESSDENIED but fine");
  auto req = runner->requests().back();
  EXPECT_EQ(req.Program, "wsl.exe");
  EXPECT_EQ(req.Input, "in");
  EXPECT_FALSE(req.Visible);
  EXPECT_FALSE(req.Detached);
}

// Timed calls get client.Timeout as their deadline. The empty output still leaves the trailing
// newline after the run error.
TEST_F(ClientFixture, TimedCallExpiresAndStaysTestable) {
  client.Timeout = std::chrono::milliseconds(20);
  runner->on({"--slow"}, FakeRunner::Handler(testing::blockUntilDone));
  auto r = client.call(ctx, CallLimit::Timed, "", {"--slow"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::DeadlineExceeded));
  EXPECT_EQ(r.error().message(), "查询超时 (exit=-1): context deadline exceeded\n");
}

// Unlimited calls give the runner a context without a deadline, even with a 1 ms Timeout.
// Canceling the caller's context still stops the run and yields Canceled.
TEST_F(ClientFixture, UnlimitedCallHasNoDeadlineAndStopsOnCancel) {
  client.Timeout = std::chrono::milliseconds(1);
  Context caller = ctx.withCancel();
  runner->on({"--import"}, [&](const Context& c, const platform::Request& req) {
    EXPECT_FALSE(c.deadline().has_value());
    caller.cancel();
    return testing::blockUntilDone(c, req);
  });
  auto r = client.call(caller, CallLimit::Unlimited, "", {"--import"});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is(ErrorKind::Canceled));
  EXPECT_TRUE(r.error().message().starts_with("已取消 (exit=-1): context canceled"));
}

// The runner returns an ordinary exit failure only after the deadline has passed. call still
// classifies it as a timeout because the context has expired, while keeping the reported exit code
// and "exit status 1".
TEST_F(ClientFixture, TokenExpiryClassifiesEvenWhenTheRunSaysNothingOfIt) {
  // A runner that reports a plain exit failure while the token has expired.
  client.Timeout = std::chrono::milliseconds(1);
  runner->on({"--x"}, [](const Context& c, const platform::Request&) {
    c.wait();
    return failed(1, "x").toRun();
  });
  auto r = client.call(ctx, CallLimit::Timed, "", {"--x"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "查询超时 (exit=1): exit status 1\nx");
}

// --- List ---

TEST_F(ClientFixture, ListCombinesTheThreeListingsAndTheRegistry) {
  // The quiet names fix which distributions appear and in what order. Verbose rows supply the
  // state word, the version and the default mark. The running query decides Running. The registry
  // supplies ID and Path by exact name, so "ubuntu" attaches to nothing.
  runner->on(kQuiet, wide("Ubuntu\r\nDebian\r\nNoRow\r\nFedora\r\nAlpine\r\n"));
  runner->on(kVerbose, wide("  NAME      STATE         VERSION\r\n"
                            "* Ubuntu    Running       2\r\n"
                            "  Debian    Running       1\r\n"
                            "  Fedora    Installing    2\r\n"
                            "  Alpine    Stopped       2\r\n"
                            "  Alpine    Running       1\r\n"));
  runner->on(kRunning, wide("Ubuntu\r\n"));
  // Ubuntu appears twice and the later entry wins, as the expected value shows.
  regs = {{"Ubuntu", "{old}", "C:\\old"},
          {"Alpine", "{a}", "C:\\a"},
          {"Ubuntu", "{u}", "C:\\wsl\\u"},
          {"ubuntu", "{other-case}", "C:\\x"}};
  auto got = client.List(ctx);
  ASSERT_TRUE(got) << got.error().message();
  std::vector<Distro> want = {
      // Duplicate registrations: the last one wins.
      {"Ubuntu", "{u}", "C:\\wsl\\u", State::Running, 2, true},
      // The verbose table said running, the running query did not.
      {"Debian", "", "", State::Stopped, 1, false},
      {"NoRow", "", "", State::Stopped, 0, false},
      {"Fedora", "", "", State::Transition, 2, false},
      // The first verbose row of a name counts.
      {"Alpine", "{a}", "C:\\a", State::Stopped, 2, false},
  };
  EXPECT_EQ(*got, want);
}

// A listing in another language: the quiet names split the rows, and the
// running query decides what an unreadable state word means.
TEST_F(ClientFixture, ListReadsTranslatedStateWordsThroughTheRunningQuery) {
  runner->on(kQuiet, wide("Ubuntu 22.04\r\nMy  Distro\r\nDebian\r\nFresh\r\nOld\r\n"));
  runner->on(kVerbose, wide("  NAME            STATUS                  VERSION\r\n"
                            "* Ubuntu 22.04    Wird ausgeführt         2\r\n"
                            "  My  Distro      Beendet                 1\r\n"
                            "  Debian          En cours d'exécution    2\r\n"
                            "  Fresh           Installing              2\r\n"
                            "  Old             Wird deinstalliert      2\r\n"));
  runner->on(kRunning, wide("Ubuntu 22.04\r\nDebian\r\n"));
  auto got = client.List(ctx);
  ASSERT_TRUE(got) << got.error().message();
  std::vector<Distro> want = {
      {"Ubuntu 22.04", "", "", State::Running, 2, true},
      {"My  Distro", "", "", State::Stopped, 1, false},
      {"Debian", "", "", State::Running, 2, false},
      {"Fresh", "", "", State::Transition, 2, false},
      // An unknown word of a distribution that is not running: stopped.
      {"Old", "", "", State::Stopped, 2, false},
  };
  EXPECT_EQ(*got, want);
}

// A failed running query does not fail List. English state words are still read, but a row with no
// verbose line and an unread word both become Unknown. An unread word keeps its row's version (2),
// while a name with no row gets version 0. Compare the translated-listing test, where "Beendet"
// became Stopped.
TEST_F(ClientFixture, ListKeepsVerboseStatesWhenTheRunningQueryFails) {
  runner->on(kQuiet, wide("Ubuntu\nNoRow\nFedora\nKali\n"));
  runner->on(kVerbose, wide("* Ubuntu Running 2\nFedora Installing 2\nKali  Beendet  2\n"));
  runner->on(kRunning, failed(1, "no"));
  auto got = client.List(ctx);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 4u);
  EXPECT_EQ((*got)[0].State, State::Running);
  EXPECT_EQ((*got)[1].State, State::Unknown);
  EXPECT_EQ((*got)[1].Version, 0);
  EXPECT_EQ((*got)[2].State, State::Transition);
  // Nothing tells what an unread word means.
  EXPECT_EQ((*got)[3].State, State::Unknown);
  EXPECT_EQ((*got)[3].Version, 2);
}

// The single recorded request shows that the verbose, running and registry steps were skipped when
// no names remained.
TEST_F(ClientFixture, ListWithOnlyBlankNamesRunsNothingElse) {
  runner->on(kQuiet, wide("\r\n\r\n"));
  auto got = client.List(ctx);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->empty());
  EXPECT_EQ(runner->requests().size(), 1u);
}

// Failures of the quiet and verbose listings propagate with their classified messages. A registry
// error is wrapped with its own prefix and keeps its NotFound kind.
TEST_F(ClientFixture, ListFailures) {
  runner->on(kQuiet,
             failed(1, utf16le("Windows Subsystem for Linux has no installed distributions.\r\n")));
  auto r = client.List(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "命令失败 (exit=1): exit status 1\n"
            "Windows Subsystem for Linux has no installed distributions.\r\n");

  runner->on(kQuiet, wide("Ubuntu\n"));
  runner->on(kVerbose, failed(2, "bad"));
  r = client.List(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "命令失败 (exit=2): exit status 2\nbad");

  runner->on(kVerbose, wide("Ubuntu Stopped 2\n"));
  runner->on(kRunning, wide(""));
  client.Registry = [] {
    return Result<std::vector<platform::Registration>>(
        std::unexpected(Error("The system cannot find the file specified.", ErrorKind::NotFound)));
  };
  r = client.List(ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "读取注册表: The system cannot find the file specified.");
  EXPECT_TRUE(r.error().is(ErrorKind::NotFound));

  client.Registry = nullptr;  // absent reader: no IDs, no error
  r = client.List(ctx);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].ID, "");
}

// --- Exec and ValidateName ---

TEST(ValidateName, Rules) {
  const std::pair<const char*, bool> cases[] = {
      {"Ubuntu", true}, {" -x", true},   {"  Ubuntu  ", true}, {"中文 发行版", true},
      {"", false},      {"   ", false},  {"-x", false},        {"a/b", false},
      {"a\\b", false},  {"a\rb", false}, {"a\nb", false},
  };
  for (auto [name, good] : cases) {
    auto st = ValidateName(name);
    EXPECT_EQ(st.has_value(), good) << name;
    if (!st) {
      EXPECT_EQ(st.error().message(), "发行版名称无效");
    }
  }
  // The explicit length keeps the embedded NUL, which a plain C string would end at.
  EXPECT_FALSE(ValidateName(std::string_view("a\0b", 3)));
}

// Every case is rejected before anything runs, including the help probe, as the empty request list
// confirms. Blank-only arguments count as a missing command.
TEST_F(ClientFixture, ExecRefusesBeforeRunning) {
  Distro d{.Name = "Ubuntu"};
  struct Case {
    Distro d;
    Args args;
    std::string want;
  } cases[] = {
      {{.Name = "-bad"}, {"ls"}, "发行版名称无效"},
      {d, {}, "缺少要执行的命令"},
      {d, {"   "}, "缺少要执行的命令"},
      {d, {"ls", std::string("a\0b", 3)}, "命令参数不能包含 NUL"},
  };
  for (const auto& c : cases) {
    auto r = client.Exec(ctx, c.d, ExecUser::Default, "", c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.want);
  }
  EXPECT_TRUE(runner->requests().empty());
}

// Arguments are built in a fixed order: the selector, then "-u root" for Root (nothing for
// Default), then --exec and the command. Without a known ID, the name is selected with -d even
// when GUIDs are supported.
TEST_F(ClientFixture, ExecSelectsByGuidOnlyWhenSupportedAndKnown) {
  runner->on({"--help"}, wide("Usage: --exec --distribution-id <GUID> --user\n"));
  runner->otherwise([](const Context&, const platform::Request& req) {
    return wide("ran:" + req.Input).toRun();
  });
  Distro withID{.Name = "Ubuntu", .ID = "{g}"};
  Distro noID{.Name = "Debian"};
  EXPECT_EQ(client.Exec(ctx, withID, ExecUser::Root, "stdin", {"id", "-u"}).value(), "ran:stdin");
  EXPECT_EQ(runner->requests().back().Args,
            (Args{"--distribution-id", "{g}", "-u", "root", "--exec", "id", "-u"}));
  ASSERT_TRUE(client.Exec(ctx, noID, ExecUser::Default, "", {"id"}));
  EXPECT_EQ(runner->requests().back().Args, (Args{"-d", "Debian", "--exec", "id"}));
}

// When the help lacks --distribution-id, a known ID is ignored and the name is used.
TEST_F(ClientFixture, ExecFallsBackToNamesWithoutTheOption) {
  runner->on({"--help"}, wide("Usage: --exec --user --cd\n"));
  runner->otherwise([](const Context&, const platform::Request&) { return wide("").toRun(); });
  ASSERT_TRUE(client.Exec(ctx, {.Name = "Ubuntu", .ID = "{g}"}, ExecUser::Default, "", {"true"}));
  EXPECT_EQ(runner->requests().back().Args, (Args{"-d", "Ubuntu", "--exec", "true"}));
}

// Only a distribution listed as Running gets the Timed limit. Stopped, Transition and Unknown
// states all get Boot, both from ExecLimit and from the limit the runner actually sees.
TEST_F(ClientFixture, ExecAllowsForABootUnlessTheDistributionIsListedRunning) {
  client.Timeout = std::chrono::minutes(1);
  client.BootTimeout = std::chrono::hours(1);
  runner->on({"--help"}, wide("Usage: --exec --user\n"));
  CallLimit seen{};
  runner->otherwise(testing::noteLimit(client, seen));
  struct Case {
    State state;
    CallLimit want;
  } cases[] = {
      {State::Running, CallLimit::Timed},
      {State::Stopped, CallLimit::Boot},
      {State::Transition, CallLimit::Boot},
      {State::Unknown, CallLimit::Boot},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExecLimit(c.state), c.want) << static_cast<int>(c.state);
    ASSERT_TRUE(client.Exec(ctx, {.Name = "Ubuntu", .State = c.state}, ExecUser::Root, "", {"id"}));
    EXPECT_EQ(seen, c.want) << static_cast<int>(c.state);
  }
}

}  // namespace
}  // namespace quill::wsl
