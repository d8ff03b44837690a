// Programs inside a distribution print bytes that are neither UTF-8 nor
// UTF-16, Latin-1 most often. Through the real runner and wsl.exe they must
// come back as text with replacement characters, never as UTF-16 read into
// them, whatever the parity of their length.
//
// On Windows the stand-in prints scripted answers (`sim.answer`) carrying the
// same bytes; the Linux simulator ignores them and runs the commands.
#include <gtest/gtest.h>

#include <string>

#include "platform/exec_runner.h"
#include "support/sim_client.h"
#include "support/wslsim_fixture.h"
#include "wsl/client.h"
#include "wsl/details.h"

namespace quill::wsl {
namespace {

struct ForeignBytesTest : test::WslSimTest {
  std::shared_ptr<Client> client = New(std::make_shared<platform::ExecRunner>());
  Context ctx = Context::background();

  Distro running(std::string_view name) {
    sim.add({.name = std::string(name), .state = "running"});
    return test::listedDistro(*client, ctx, name);
  }
};

TEST_F(ForeignBytesTest, Latin1OutputOfEvenLengthIsNotReadAsUtf16) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  Distro debian = running("Debian");
  const std::string command = R"(printf 'caf\351s\351')";
  sim.answer({.command = "sh -c " + command, .out = "caf\xE9s\xE9"});
  auto out = client->Exec(ctx, debian, ExecUser::Default, "", {"sh", "-c", command});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(*out, "caf\uFFFDs\uFFFD");
}

TEST_F(ForeignBytesTest, Latin1InTheSystemSummary) {
  QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
  Distro debian = running("Debian");
  // On Linux the whole summary's length depends on the host (uptime, kernel):
  // one name of each parity makes sure an even total is met.
  for (std::string name : {"Caf\xE9 OS", "Caf\xE9 OSX"}) {
    const std::string osRelease = "PRETTY_NAME=\"" + name + "\"\nID=cafe\n";
    sim.writeFile("Debian", "/etc/os-release", osRelease);
    sim.answer({.command = "sh -c " + std::string(FastfetchScript),
                .out = "USER=quill\nHOST=pc\n" + osRelease,
                .times = 1});
    auto info = client->FetchFastfetch(ctx, debian);
    ASSERT_TRUE(info) << info.error().message();
    std::string want = name;
    want.replace(want.find('\xE9'), 1, "\uFFFD");
    EXPECT_EQ(info->OS, want);
    EXPECT_EQ(info->OSID, "cafe");
  }
}

}  // namespace
}  // namespace quill::wsl
