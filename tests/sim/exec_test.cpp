// Running programs inside distributions: pass-through of input, output and
// status, isolation between roots, users, and the userland the client's
// scripts rely on.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "core/format.h"
#include "sim_test_util.h"
#include "support/temp_dir.h"
#include "support/text_file.h"
#include "support/wslsim_fixture.h"

// Passed to posix_spawn so children inherit this process's environment.
extern char** environ;

namespace quill::test {
namespace {

class ExecTest : public WslSimTest {
 protected:
  void SetUp() override {
    QUILL_SKIP_UNLESS_SIM_RUNS_PROGRAMS();
    // Seeds the sample distributions the tests address by name.
    sim.seed();
  }

  // Starts wsl.exe with `args` in the background, reading the returned
  // descriptor as its standard input; closing it ends a program that reads.
  std::pair<pid_t, int> spawnReading(std::vector<std::string> args) {
    int fds[2] = {-1, -1};
    // fds[0] is the read end and fds[1] the write end.
    EXPECT_EQ(::pipe(fds), 0);
    std::string exe = WslSim::wslExe().string();
    std::vector<char*> argv = {exe.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    // The read end becomes the child's standard input. The child's copy of the write end is
    // closed, so closing the parent's copy gives it end of file.
    posix_spawn_file_actions_adddup2(&io, fds[0], 0);
    posix_spawn_file_actions_addclose(&io, fds[1]);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &io, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&io);
    ::close(fds[0]);
    // The parent's read end is closed after the spawn, so the returned write end is the last one
    // open and closing it ends a reading program.
    return {pid, fds[1]};
  }

  // Runs script through sh -c in distro, as root when asked, with input on standard input.
  SimRun sh(std::string_view distro, std::string_view script, std::string_view input = {},
            bool root = false) {
    std::vector<std::string> args = {"-d", std::string(distro)};
    if (root) args.insert(args.end(), {"-u", "root"});
    args.insert(args.end(), {"--exec", "sh", "-c", std::string(script)});
    return sim.wsl(args, input);
  }
};

TEST_F(ExecTest, PassesInputOutputAndExitStatusThrough) {
  // 18 bytes including a NUL, CR LF and a 0xff byte. Any text-mode translation or C-string
  // truncation on the way would show in the output.
  std::string input("binary\0data\r\n\xff end", 18);
  auto r = sh("Debian", "cat; echo err >&2; exit 42", input);
  EXPECT_EQ(r.exitCode, 42);
  EXPECT_EQ(r.out, input);
  EXPECT_EQ(r.err, "err\n");

  // 3 MiB flows in and out at once, so input and output must be relayed together rather than one
  // after the other.
  std::string big(3 << 20, 'x');  // larger than any pipe buffer, both ways
  auto echo = sh("Debian", "cat", big);
  EXPECT_EQ(echo.out.size(), big.size());
  EXPECT_EQ(echo.out, big);
}

TEST_F(ExecTest, RunsInsideItsOwnRoot) {
  // Written as root into Debian, then absent from Ubuntu-24.04's /etc.
  ASSERT_EQ(sh("Debian", "echo debian-only > /etc/marker", {}, true).exitCode, 0);
  EXPECT_EQ(sim.readFile("Debian", "/etc/marker"), "debian-only\n");
  EXPECT_FALSE(sim.exists("Ubuntu-24.04", "/etc/marker"));
  auto other = sh("Ubuntu-24.04", "cat /etc/marker");
  EXPECT_NE(other.exitCode, 0);
  EXPECT_EQ(sh("Debian", "cat /etc/marker").out, "debian-only\n");

  // Each sees its own identity files, not the host's.
  EXPECT_EQ(sh("Alpine", "grep ^ID= /etc/os-release").out, "ID=alpine\n");
  EXPECT_EQ(sh("Debian", "grep ^ID= /etc/os-release").out, "ID=debian\n");
}

TEST_F(ExecTest, RunsAsTheDefaultUserUnlessRootIsAsked) {
  auto user = sh("Debian", "echo $(id -u) $(whoami) $HOME $USER; pwd");
  // The default user is uid 1000, named quill, with home /home/quill, which is also where the
  // program starts.
  EXPECT_EQ(user.out, "1000 quill /home/quill quill\n/home/quill\n");
  auto root = sh("Debian", "echo $(id -u) $(whoami) $HOME", {}, true);
  EXPECT_EQ(root.out, "0 root /root\n");

  // --cd ~ resolves to the chosen user's home, /root for root.
  auto cd = sim.wsl({"-d", "Debian", "-u", "root", "--cd", "~", "--exec", "pwd"});
  EXPECT_EQ(cd.out, "/root\n");
  auto tmp = sim.wsl({"-d", "Debian", "--cd", "/tmp", "--exec", "pwd"});
  EXPECT_EQ(tmp.out, "/tmp\n");
}

// Only a simulator started by root can keep /etc from the default user: an
// unprivileged one maps every user of the distribution onto its caller.
TEST_F(ExecTest, TheDefaultUserCannotWriteWhatOnlyRootMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: an unprivileged simulator cannot protect /etc";
  EXPECT_NE(sh("Debian", "echo x > /etc/wsl.conf").exitCode, 0);
  EXPECT_EQ(sh("Debian", "echo x > /etc/wsl.conf", {}, true).exitCode, 0);
}

// Build machines run us in plain chroots, where "/" is no mount point and
// cannot be made private as it stands. A fresh mount namespace holding such a
// chroot (the host folders it needs bound into a plain folder) stands in for
// one; wsl.exe inside it still runs programs in the distribution.
TEST_F(ExecTest, RunsInAChrootWhoseRootIsNoMountPoint) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a chroot";
  // If no private mount namespace can be made, the test is skipped.
  if (std::system("unshare --mount --propagation private true 2>/dev/null") != 0) {
    GTEST_SKIP() << "already inside a chroot, where the rest of the suite shows the same";
  }
  TempDir dir;
  // Returns the first component under / of an absolute path, e.g. /tmp/x/bin gives tmp, so the
  // simulator's bin and home folders are bound into the jail.
  auto top = [](const std::filesystem::path& p) { return std::next(p.begin())->string(); };
  std::string jail = (dir / "jail").string(), out = (dir / "out").string();
  // The script binds each existing host folder into the jail, then runs wsl.exe under chroot as
  // root in Debian. set -e stops it at the first failed mount.
  writeText(dir / "enter.sh", quill::format(R"(set -e
for d in usr bin sbin lib lib64 etc proc dev %s %s; do
  [ -e /$d ] || continue
  mkdir -p %s/$d && mount --bind /$d %s/$d
done
exec chroot %s %s -d Debian -u root --exec sh -c 'grep ^ID= /etc/os-release; id -u'
)",
                                            top(WslSim::binDir()), top(sim.home()), jail, jail,
                                            jail, WslSim::wslExe().string()));
  // unshare gives the script its own mount namespace with private propagation, so its binds stay
  // out of the host's mounts.
  std::string run = "unshare --mount --propagation private sh " + (dir / "enter.sh").string() +
                    " >" + out + " 2>&1";
  int status = std::system(run.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(out);
  // ID=debian and uid 0 show wsl.exe reached the distribution from inside the jail.
  EXPECT_EQ(readText(out), "ID=debian\n0\n");
}

TEST_F(ExecTest, SelectsByGuidByNameAndByDefault) {
  sim.writeFile("Debian", "/etc/which", "debian\n");
  sim.writeFile("Ubuntu-24.04", "/etc/which", "ubuntu\n");
  std::string id = sim.get("Debian").id;
  std::string upperNoBraces;
  // Strips the braces and upper-cases the GUID, so lookup by id must accept both forms.
  for (char c : id.substr(1, id.size() - 2)) upperNoBraces += static_cast<char>(std::toupper(c));
  for (const auto& guid : {id, upperNoBraces}) {
    EXPECT_EQ(sim.wsl({"--distribution-id", guid, "--exec", "cat", "/etc/which"}).out, "debian\n");
  }
  // -d matches the name ignoring case. With neither flag, the default, Ubuntu-24.04, is used.
  EXPECT_EQ(sim.wsl({"-d", "debian", "--exec", "cat", "/etc/which"}).out, "debian\n");
  EXPECT_EQ(sim.wsl({"--exec", "cat", "/etc/which"}).out, "ubuntu\n");
}

TEST_F(ExecTest, StartsAStoppedDistribution) {
  ASSERT_EQ(sim.get("Debian").state, "stopped");
  // Running any program starts a stopped distribution. The --list lines that follow end in CRLF.
  ASSERT_EQ(sim.wsl({"-d", "Debian", "--exec", "/bin/true"}).exitCode, 0);
  EXPECT_EQ(sim.get("Debian").state, "running");
  EXPECT_EQ(sim.wsl({"--list", "--running", "--quiet"}).out,
            "Ubuntu-24.04\r\nDebian\r\nFedoraLinux-42\r\n");
}

TEST_F(ExecTest, RefusesWhatCannotRun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  };
  // A distribution still installing refuses to run programs.
  sim.add({.name = "Busy", .state = "installing"});
  const std::vector<Case> cases = {
      {"unknown name", {"-d", "Nope", "--exec", "true"}, "There is no distribution"},
      {"unknown GUID",
       {"--distribution-id", "{00000000-0000-4000-8000-000000000000}", "--exec", "true"},
       "There is no distribution"},
      {"unknown user", {"-d", "Debian", "-u", "alice", "--exec", "true"}, "alice"},
      {"missing program", {"-d", "Debian", "--exec", "no-such-program"}, "no-such-program"},
      {"installing", {"-d", "Busy", "--exec", "true"}, "installing"},
  };
  for (const auto& c : cases) {
    auto r = sim.wsl(c.args);
    EXPECT_NE(r.exitCode, 0) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
  }
}

TEST_F(ExecTest, GivesTheUserlandTheClientScriptsUse) {
  // The resource sampling command, verbatim.
  auto r = sh("Debian",
              "cat /proc/meminfo; printf '\\n__DISK__\\n'; df -h /; printf '\\n__LOAD__\\n'; "
              "cat /proc/loadavg");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto disk = r.out.find("__DISK__");
  auto load = r.out.find("__LOAD__");
  ASSERT_NE(disk, std::string::npos);
  ASSERT_NE(load, std::string::npos);
  EXPECT_NE(r.out.find("MemTotal:"), std::string::npos);
  EXPECT_NE(r.out.find("MemAvailable:"), std::string::npos);
  // 9 is the length of "__DISK__" plus the following newline, so df holds only the df output.
  std::string df = r.out.substr(disk + 9, load - disk - 9);
  std::vector<std::string> dfLines;
  for (const auto& l : lines(df)) {
    if (!words(l).empty()) dfLines.push_back(l);
  }
  // A header plus the line for /, which has six columns with the mount point last.
  ASSERT_EQ(dfLines.size(), 2u) << df;
  auto last = words(dfLines[1]);
  ASSERT_EQ(last.size(), 6u) << dfLines[1];
  EXPECT_EQ(last[5], "/");
  // /proc/loadavg has five fields.
  EXPECT_EQ(words(r.out.substr(load + 9)).size(), 5u);

  EXPECT_EQ(sh("Debian", "wslpath -u 'C:\\Users\\me\\My Files'").out, "/mnt/c/Users/me/My Files\n");
  EXPECT_NE(sh("Debian", "wslpath -u code").exitCode, 0);
  // Both cmd.exe forms print the Windows profile folder with a CRLF ending.
  for (const char* cmd : {"cmd.exe /c echo %USERPROFILE%", "cmd.exe /d /c 'echo %USERPROFILE%'"}) {
    EXPECT_EQ(sh("Debian", cmd).out, "C:\\Users\\quill\r\n") << cmd;
  }
  // tr removes the CR before wslpath converts the folder to /mnt/c form.
  EXPECT_EQ(sh("Debian", "wslpath -u \"$(cmd.exe /d /c 'echo %USERPROFILE%' | tr -d '\\r')\"").out,
            "/mnt/c/Users/quill\n");
  EXPECT_EQ(sh("Debian", "printf abc | sha256sum").out,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  -\n");
  // Prints 1: the folder test and the first mkdir succeed, and the second mkdir fails because
  // /tmp/l exists.
  EXPECT_EQ(
      sh("Debian", "[ -d /mnt/c/Users/quill ] && mkdir /tmp/l && mkdir /tmp/l 2>/dev/null; echo $?")
          .out,
      "1\n");
  EXPECT_EQ(sh("Ubuntu-24.04", "dpkg-query -f '.\\n' -W | wc -l").out, "598\n");
}

TEST_F(ExecTest, Sha256sumSwitchTakesTheToolAway) {
  const char* probe = "command -v sha256sum >/dev/null 2>&1 && echo yes || echo no";
  EXPECT_EQ(sh("Debian", probe).out, "yes\n");
  // Removes sha256sum only in Debian, also as a busybox applet. Other applets keep working, and
  // restore brings it back.
  sim.removeSha256sum("Debian");
  EXPECT_EQ(sh("Debian", probe).out, "no\n");
  EXPECT_NE(sh("Debian", "busybox sha256sum </dev/null").exitCode, 0);
  EXPECT_EQ(sh("Debian", "echo x | sha1sum | cut -c1-8").out, "6fcf9dfb\n") << "other applets stay";
  EXPECT_EQ(sh("Ubuntu-24.04", probe).out, "yes\n") << "only that distribution";
  sim.restoreSha256sum("Debian");
  EXPECT_EQ(sh("Debian", probe).out, "yes\n");
}

TEST_F(ExecTest, ExecFaultCanAimAtOneDistribution) {
  // The fault hits only Debian's --exec runs, which fail with exit 1 and no output.
  sim.fault({.command = "--exec",
             .distro = "Debian",
             .exit = 1,
             .err = "Error code: Wsl/Service/CreateInstance/0x80370102\n"});
  auto debian = sh("Debian", "echo hi");
  EXPECT_EQ(debian.exitCode, 1);
  EXPECT_EQ(debian.out, "");
  EXPECT_EQ(sh("Ubuntu-24.04", "echo hi").out, "hi\n");
}

TEST_F(ExecTest, KilledDuringADelayChangesNothing) {
  // The fault delays --terminate by ten minutes. Killing wsl.exe during the delay must leave
  // Ubuntu-24.04 running, and a later 1 ms delay lets the terminate complete.
  sim.fault({.command = "--terminate", .delayMs = 600000});
  std::string exe = WslSim::wslExe().string();
  std::vector<char*> argv = {exe.data(), const_cast<char*>("--terminate"),
                             const_cast<char*>("Ubuntu-24.04"), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(sim.get("Ubuntu-24.04").state, "running");

  sim.clearFaults();
  sim.fault({.command = "--terminate", .delayMs = 1});
  EXPECT_EQ(sim.wsl({"--terminate", "Ubuntu-24.04"}).exitCode, 0);
  EXPECT_EQ(sim.get("Ubuntu-24.04").state, "stopped");
}

// A program still running keeps the distribution up however long it takes;
// idle time counts from when the last one ended, or from when a killed
// wsl.exe is noticed.
TEST_F(ExecTest, IdleStopWaitsForTheLastProgram) {
  // Idle time in milliseconds; advanceClock moves the simulator's clock, not the real one.
  constexpr int kIdle = 600000;
  sim.idleStop(kIdle);
  // Two rounds: first cat ends on its own, then wsl.exe is killed and the orphaned cat ends when
  // input closes.
  for (bool kill : {false, true}) {
    ASSERT_EQ(sim.wsl({"--terminate", "Debian"}).exitCode, 0);
    auto [pid, input] = spawnReading({"-d", "Debian", "--exec", "cat"});
    // Waits until the spawned run has started Debian before moving the clock.
    sim.waitForState([&] { return sim.get("Debian").state == "running"; });
    // Twice the idle time passes while cat still reads, and the distribution stays up.
    sim.advanceClock(kIdle * 2);
    EXPECT_EQ(sim.get("Debian").state, "running") << kill;

    if (kill) ::kill(pid, SIGKILL);
    ::close(input);  // ends the program (an orphan once wsl.exe is killed)
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A killed wsl.exe ends by signal; otherwise cat exits 0 once its input closes.
    EXPECT_EQ(kill ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0, true)
        << kill;
    EXPECT_EQ(sim.get("Debian").state, "running") << kill;
    // One full idle period after the last program ends stops the distribution.
    sim.advanceClock(kIdle);
    EXPECT_EQ(sim.get("Debian").state, "stopped") << kill;
  }
}

}  // namespace
}  // namespace quill::test
