// Kills save_loop (SIGKILL) at random moments while it saves one of the
// files, then checks that the file holds exactly the last generation saved
// or the one in flight, and that the next save leaves nothing but the file
// and its backups. The moments come from a seed printed with each test
// (QUILL_CRASH_SEED repeats a run); QUILL_CRASH_TRIALS sets the kills per
// file (default 30).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "crash/saves.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quill::crash {
namespace {

namespace fs = std::filesystem;

long envNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

// A running save_loop whose progress lines come through a pipe.
class Saver {
 public:
  Saver(Kind kind, const fs::path& dir, long first) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string kindArg(kindName(kind)), dirArg = dir.string(), firstArg = std::to_string(first);
    char* argv[] = {const_cast<char*>(QUILL_SAVE_LOOP), kindArg.data(), dirArg.data(),
                    firstArg.data(), nullptr};
    int rc = posix_spawn(&pid_, QUILL_SAVE_LOOP, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    read_ = fds[0];
    if (rc != 0) throw std::runtime_error("posix_spawn");
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;
  ~Saver() {
    if (pid_ > 0) kill();
    close(read_);
  }

  // Waits for `lines` more progress lines; false when the helper ended.
  bool await(int lines) {
    while (complete_ < lines) {
      if (!readSome()) return false;
    }
    complete_ = 0;
    return true;
  }

  // SIGKILL, reaped; then every line it wrote is read. Returns how it ended.
  int kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    while (readSome()) {
    }
    return status;
  }

  // The last generation the helper reported saved; -1 for none.
  long last() const { return last_; }

 private:
  bool readSome() {
    char buf[256];
    ssize_t n = read(read_, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\n') {
        last_ = std::stol(partial_);
        partial_.clear();
        ++complete_;
      } else {
        partial_ += buf[i];
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int read_ = -1;
  std::string partial_;
  int complete_ = 0;
  long last_ = -1;
};

std::vector<std::string> strays(Kind kind, const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!mayStay(kind, name)) out.push_back(name);
  }
  return out;
}

class CrashTest : public ::testing::TestWithParam<Kind> {};

TEST_P(CrashTest, KilledSavesLeaveTheOldOrTheNewFileAndTheNextSaveCleansUp) {
  const Kind kind = GetParam();
  const long trials = envNumber("QUILL_CRASH_TRIALS", 30);
  const auto seed = static_cast<unsigned>(envNumber("QUILL_CRASH_SEED", std::random_device{}()));
  std::cout << "QUILL_CRASH_SEED=" << seed << " QUILL_CRASH_TRIALS=" << trials << "\n";
  std::mt19937 rng(seed);

  test::TempDir dir;
  const fs::path path = target(kind, dir.path());
  long current = 0;
  ASSERT_TRUE(save(kind, dir.path(), current));
  int midSave = 0;
  for (long trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial) + ", seed " + std::to_string(seed));
    {
      Saver saver(kind, dir.path(), current + 1);
      ASSERT_TRUE(saver.await(static_cast<int>(rng() % 4))) << "save_loop ended by itself";
      // A random extra moment, so the kill lands anywhere inside a save.
      const unsigned spin = rng() % 3'000'000;
      volatile unsigned counter = 0;
      while (counter < spin) counter = counter + 1;
      int status = saver.kill();
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
      current = std::max(current, saver.last());
    }
    auto bytes = core::readFile(path);
    ASSERT_TRUE(bytes) << bytes.error().message();
    ASSERT_TRUE(*bytes == contentOf(kind, current) || *bytes == contentOf(kind, current + 1))
        << "generation " << current << " or the next; the file holds:\n"
        << *bytes;

    // What the kill left is cleaned up by the next save once it is old
    // enough to be no live writer's (a minute): it is aged, not waited for.
    std::vector<std::string> left = strays(kind, dir.path());
    midSave += !left.empty();
    for (const std::string& name : left) {
      fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    current += 2;
    ASSERT_TRUE(save(kind, dir.path(), current));
    EXPECT_EQ(core::readFile(path).value(), contentOf(kind, current));
    EXPECT_EQ(strays(kind, dir.path()), std::vector<std::string>{})
        << "left by the kill: " << ::testing::PrintToString(left);
  }
  std::cout << kindName(kind) << ": " << trials << " kills, " << midSave
            << " left a temporary file\n";
}

INSTANTIATE_TEST_SUITE_P(Files, CrashTest, ::testing::ValuesIn(AllKinds),
                         [](const ::testing::TestParamInfo<Kind>& kind) {
                           return std::string(kindName(kind.param));
                         });

}  // namespace
}  // namespace quill::crash
