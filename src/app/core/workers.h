// Two small pieces of thread plumbing App needs: the set of background
// workers started by asynchronous calls (so App can wait for them before it
// goes away), and a gate that lets callbacks running on other threads reach
// App only while it exists.
//
// Neither queues, limits or cancels work: every worker runs to its end, and
// cancellation is the job of the token each work function receives.
//
// THREAD-SAFETY: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quill::app {

// One std::jthread per started function. Finished workers are joined on the
// next start (or by joinAll), never by themselves.
class WorkerSet {
 public:
  WorkerSet() = default;
  WorkerSet(const WorkerSet&) = delete;
  WorkerSet& operator=(const WorkerSet&) = delete;
  // Joins every worker.
  ~WorkerSet();

  void spawn(std::function<void()> fn);
  // Blocks until every worker started so far, and any they started, has
  // returned. Must not be called from a worker.
  void joinAll();

 private:
  struct Shared {
    std::mutex mu;
    std::vector<uint64_t> exited;
  };
  void reap();

  std::mutex mu_;
  uint64_t seq_ = 0;                          // guarded by mu_
  std::map<uint64_t, std::jthread> threads_;  // guarded by mu_
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Admits calls while open; close() shuts it and waits for the calls already
// inside to leave. Callbacks hold the gate by shared_ptr, so a late callback
// finds it closed instead of touching a destroyed owner.
class CallGate {
 public:
  // Runs fn unless closed; true when it ran. No lock is held while fn runs.
  bool run(const std::function<void()>& fn);
  // Closes the gate and waits for calls in progress. Must not be called from
  // inside run().
  void close();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;  // guarded by mu_
  int inside_ = 0;       // guarded by mu_
};

}  // namespace quill::app
