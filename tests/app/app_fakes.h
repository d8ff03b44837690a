// Test doubles for App: a backend that offers only the Backend interface and
// records its calls, a variant that adds the batch-resources extension, and
// a dispatcher whose queue the test drains by hand (or closes, as a closed
// window does), and a reader of page notices. Gate, Counter and Guard come
// from support/sync.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/backend.h"
#include "support/sync.h"

namespace quill::app::test {

using namespace std::chrono_literals;

// The shared hand-offs (support/sync.h), named here because inside
// quill::app `test::` finds this namespace first.
using quill::test::Counter;
using quill::test::Gate;
using quill::test::Guard;

inline wsl::Distro distro(std::string name, wsl::State state = wsl::State::Running,
                          std::string id = "", std::string path = "") {
  return wsl::Distro{.Name = std::move(name),
                     .ID = std::move(id),
                     .Path = std::move(path),
                     .State = state,
                     .Version = 2};
}

// Configure the public members before the backend is shared with other
// threads; the call log is safe from any thread.
class FakeBackend : public Backend {
 public:
  Result<std::vector<wsl::Distro>> list = std::vector<wsl::Distro>{};
  Result<std::vector<wsl::Online>> online = std::vector<wsl::Online>{};
  std::map<std::string, Result<wsl::Resources>> resources;  // by name; missing = error
  Status launchResult = ok();
  // Lifecycle answers through this when set (it may block); ok() otherwise.
  std::function<Status(const Context&, std::string_view op, const wsl::Distro&)> lifecycle;
  // Called first by List (it may block).
  std::function<void()> onList;

  std::vector<std::string> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  int count(std::string_view prefix) const {
    int n = 0;
    for (const auto& c : calls()) n += c.starts_with(prefix) ? 1 : 0;
    return n;
  }

  Status Clone(const Context&, const wsl::Distro& d, std::string_view name,
               const std::string&) override {
    record("Clone " + d.Name + " " + std::string(name));
    return ok();
  }
  Status Export(const Context&, const wsl::Distro& d, const std::string&,
                wsl::ExistingFile) override {
    record("Export " + d.Name);
    return ok();
  }
  Status Import(const Context&, std::string_view name, const std::string&,
                const std::string&) override {
    record("Import " + std::string(name));
    return ok();
  }
  Status Install(const Context&, std::string_view name) override {
    record("Install " + std::string(name));
    return ok();
  }
  Status Launch(const Context&, std::string_view kind, const wsl::Distro& d,
                std::string_view cmd) override {
    record("Launch " + std::string(kind) + " " + d.Name + " " + std::string(cmd));
    return launchResult;
  }
  Status Lifecycle(const Context& ctx, std::string_view op, const wsl::Distro& d) override {
    record("Lifecycle " + std::string(op) + " " + d.Name);
    return lifecycle ? lifecycle(ctx, op, d) : ok();
  }
  Result<std::vector<wsl::Distro>> List(const Context&) override {
    if (onList) onList();
    record("List");
    return list;
  }
  Result<std::vector<wsl::Online>> Online(const Context&) override {
    record("Online");
    return online;
  }
  Result<std::string> ReadDistroConfig(const Context&, const wsl::Distro& d) override {
    record("ReadDistroConfig " + d.Name);
    return std::string();
  }
  Result<wsl::Resources> Resources(const Context&, const wsl::Distro& d) override {
    record("Resources " + d.Name);
    auto it = resources.find(d.Name);
    if (it == resources.end()) return fail("no sample");
    return it->second;
  }
  Result<std::string> RunAction(const Context&, const actions::Action& a,
                                const wsl::Distro& d) override {
    record("RunAction " + a.ID + " " + d.Name);
    return std::string();
  }
  Result<std::string> WriteDistroConfig(const Context&, const wsl::Distro& d,
                                        std::string_view) override {
    record("WriteDistroConfig " + d.Name);
    return std::string();
  }

 protected:
  void record(std::string call) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(call));
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

class BatchFakeBackend : public FakeBackend, public BatchResourcesBackend {
 public:
  wsl::ResourceBatch batch;
  wsl::ResourceBatch BatchResources(const Context&, const std::vector<wsl::Distro>& ds) override {
    record("BatchResources " + std::to_string(ds.size()));
    return batch;
  }
};

// Dispatch into a queue that the test runs on its own thread, standing in for
// the UI thread. After close() everything dispatched is dropped, like the
// entry's Dispatch once the window is gone.
class ManualDispatcher {
 public:
  std::function<void(std::function<void()>)> hook() {
    return [this](std::function<void()> fn) {
      {
        std::lock_guard lock(mu_);
        if (closed_) return;
        queue_.push_back(std::move(fn));
      }
      cv_.notify_all();
    };
  }
  // Runs what is queued; returns how many ran.
  int runAll() {
    int n = 0;
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mu_);
        if (queue_.empty()) return n;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
      ++n;
    }
  }
  // Waits until something is queued (false after the guard time).
  bool waitQueued() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, Guard, [&] { return !queue_.empty(); });
  }
  size_t queued() const {
    std::lock_guard lock(mu_);
    return queue_.size();
  }
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    queue_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

// The text of the notice at `place`; empty for none.
inline std::string noticeAt(const App& app, std::string_view place) {
  const PageNotice* n = app.Notices.find(place);
  return n ? n->Text : std::string();
}

}  // namespace quill::app::test
