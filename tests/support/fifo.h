// A FIFO a test reads what a detached command wrote. Launches return before
// the command inside runs, so the command reports through a FIFO placed in
// the distribution's /tmp: reading blocks until it has written and closed.
//
// Use:
//   test::Fifo fifo(sim.root("Debian") / "tmp" / "launch.fifo");
//   ... launch "echo done > /tmp/launch.fifo" ...
//   EXPECT_EQ(fifo.readAll(), "done\n");
//
// THREAD-SAFETY: one thread, the test's.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace quill::test {

class Fifo {
 public:
  explicit Fifo(std::filesystem::path path) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    ::chmod(path_.c_str(), 0666);  // the distribution's user writes it
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
  }
  ~Fifo() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // Everything one writer wrote, once it closed its end. The time limit only
  // guards against a launch that never arrives.
  std::string readAll() {
    std::string got;
    auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < guard) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
      } else if (n == 0 && !got.empty()) {
        return got;
      }
    }
    ADD_FAILURE() << "nothing arrived through " << path_;
    return got;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace quill::test
