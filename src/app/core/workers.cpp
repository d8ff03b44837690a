#include "app/core/workers.h"

#include <utility>

namespace quill::app {

WorkerSet::~WorkerSet() { joinAll(); }

void WorkerSet::spawn(std::function<void()> fn) {
  reap();
  std::lock_guard lock(mu_);
  uint64_t id = ++seq_;
  threads_.emplace(id, std::jthread([shared = shared_, id, fn = std::move(fn)]() mutable {
                     fn();
                     // What the function captured goes before the worker is
                     // reported finished.
                     fn = nullptr;
                     std::lock_guard done(shared->mu);
                     shared->exited.push_back(id);
                   }));
}

void WorkerSet::reap() {
  std::vector<uint64_t> exited;
  {
    std::lock_guard lock(shared_->mu);
    exited.swap(shared_->exited);
  }
  std::vector<std::jthread> finished;
  {
    std::lock_guard lock(mu_);
    for (uint64_t id : exited) {
      if (auto it = threads_.find(id); it != threads_.end()) {
        finished.push_back(std::move(it->second));
        threads_.erase(it);
      }
    }
  }
  // Joined here, outside the lock: they have returned or are about to.
}

void WorkerSet::joinAll() {
  for (;;) {
    std::map<uint64_t, std::jthread> all;
    {
      std::lock_guard lock(mu_);
      all.swap(threads_);
    }
    if (all.empty()) return;
    all.clear();  // joins; their IDs left in `exited` are ignored by reap
  }
}

bool CallGate::run(const std::function<void()>& fn) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    ++inside_;
  }
  struct Leave {
    CallGate& gate;
    ~Leave() {
      {
        std::lock_guard lock(gate.mu_);
        --gate.inside_;
      }
      gate.cv_.notify_all();
    }
  } leave{*this};
  fn();
  return true;
}

void CallGate::close() {
  std::unique_lock lock(mu_);
  closed_ = true;
  cv_.wait(lock, [&] { return inside_ == 0; });
}

}  // namespace quill::app
