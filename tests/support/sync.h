// Hand-offs between a test and the threads it starts: a one-shot Gate and a
// Counter to wait for. Every wait gives up after Guard, which only stops a
// broken test from hanging; a correct run never comes near it, so no test
// asserts on time.
//
// Both notify under their lock, so a waiter may destroy the object as soon as
// it wakes.
//
// THREAD-SAFETY: every member may be called from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quill::test {

inline constexpr std::chrono::seconds Guard{60};

// Opens once; waiters before and after the opening pass.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  // False when the guard ran out before the gate opened.
  bool wait() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, Guard, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Counts events and lets the test wait until a number of them happened.
class Counter {
 public:
  void add() {
    std::lock_guard lock(mu_);
    ++n_;
    cv_.notify_all();
  }
  int value() const {
    std::lock_guard lock(mu_);
    return n_;
  }
  // False when the guard ran out before `n` events.
  bool waitFor(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, Guard, [&] { return n_ >= n; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

}  // namespace quill::test
