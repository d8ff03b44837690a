#include "tasks/manager.h"

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/format.h"

namespace quill::tasks {

std::string_view stateName(State state) {
  switch (state) {
    case State::Pending: return "pending";
    case State::Running: return "running";
    case State::Succeeded: return "succeeded";
    case State::Failed: return "failed";
    case State::Canceled: return "canceled";
  }
  return "pending";
}

// Everything the workers share with the manager. Workers hold it by
// shared_ptr; stage functions only by weak_ptr, so one kept by a careless work
// function past the task's end cannot reach freed state.
struct Manager::Core {
  explicit Core(Clock clock) : now(std::move(clock)) {}

  mutable std::mutex mu;
  std::map<std::string, tasks::Task, std::less<>> tasks;    // by ID
  std::vector<std::string> order;                           // IDs, oldest first
  std::map<std::string, std::string, std::less<>> running;  // key -> ID of its active task
  uint64_t seq = 0;
  std::function<void()> onChange;
  std::function<void(const tasks::Task&)> onComplete;
  int limit = 0;
  const Clock now;
  // Worker threads by sequence number. A worker records its number in
  // `exited` as its last step; the manager joins those on its own threads
  // (never from a worker, which cannot join itself).
  std::map<uint64_t, std::jthread> workers;
  std::vector<uint64_t> exited;

  tasks::Task* findLocked(std::string_view id) {
    auto it = tasks.find(id);
    return it == tasks.end() ? nullptr : &it->second;
  }

  // Drops the oldest finished tasks while more than the limit are kept.
  void pruneLocked() {
    size_t keep = static_cast<size_t>(limit > 0 ? limit : DefaultLimit);
    if (order.size() <= keep) return;
    size_t excess = order.size() - keep;
    std::vector<std::string> kept;
    kept.reserve(order.size());
    for (auto& id : order) {
      if (excess > 0) {
        auto it = tasks.find(id);
        if (it == tasks.end() || !active(it->second.State)) {
          if (it != tasks.end()) tasks.erase(it);
          --excess;
          continue;
        }
      }
      kept.push_back(std::move(id));
    }
    order = std::move(kept);
  }

  void changed() {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu);
      fn = onChange;
    }
    if (fn) fn();
  }

  void setStage(std::string_view id, std::string_view text) {
    TimePoint stamp = now();
    bool updated = false;
    {
      std::lock_guard lock(mu);
      // A stage reported after the end would hide how the task ended.
      if (auto* t = findLocked(id); t != nullptr && active(t->State)) {
        t->Stage = text;
        t->Updated = stamp;
        updated = true;
      }
    }
    if (updated) changed();
  }

  void markRunning(std::string_view id) {
    TimePoint stamp = now();
    {
      std::lock_guard lock(mu);
      if (auto* t = findLocked(id)) {
        t->State = State::Running;
        t->Stage = "执行中";
        t->Updated = stamp;
      }
    }
    changed();
  }

  // Records how the task ended, frees its key and tells the owner.
  void complete(std::string_view id, const Status& result) {
    TimePoint stamp = now();
    tasks::Task finished;
    std::function<void(const tasks::Task&)> notify;
    std::function<void()> releasedCancel;  // destroyed outside the lock
    bool found = false;
    {
      std::lock_guard lock(mu);
      if (auto* t = findLocked(id)) {
        if (auto it = running.find(t->Key); it != running.end() && it->second == id) {
          running.erase(it);
        }
        t->Updated = stamp;
        t->Finished = stamp;
        if (!result) {
          t->Err = result.error().message();
          if (result.error().is(ErrorKind::Canceled)) {
            t->State = State::Canceled;
            t->Stage = "已取消客户端等待";
          } else {
            t->State = State::Failed;
            t->Stage = "失败";
          }
        } else {
          t->State = State::Succeeded;
          t->Stage = "完成";
        }
        releasedCancel = std::exchange(t->Cancel, nullptr);
        finished = *t;
        notify = onComplete;
        found = true;
        pruneLocked();
      }
    }
    changed();
    if (found && notify) notify(finished);
  }
};

namespace {

// A throwing work function must not take the process down; its exception
// becomes the task's error.
Status runGuarded(const WorkFunc& fn, const Context& token, const StageFunc& stage) {
  try {
    return fn(token, stage);
  } catch (const std::exception& e) {
    return fail(format("任务内部错误: %v", e.what()));
  } catch (const std::string& s) {
    return fail(format("任务内部错误: %v", s));
  } catch (const char* s) {
    return fail(format("任务内部错误: %v", s));
  } catch (...) {
    return fail(format("任务内部错误: %v", "unknown exception"));
  }
}

void runWorker(std::shared_ptr<Manager::Core> core, uint64_t seq, std::string id, Context token,
               WorkFunc fn) {
  core->markRunning(id);
  std::weak_ptr<Manager::Core> weak = core;
  StageFunc stage = [weak, id](std::string_view text) {
    if (auto c = weak.lock()) c->setStage(id, text);
  };
  Status result = runGuarded(fn, token, stage);
  // Whatever the work captured is released before anyone hears it finished.
  fn = nullptr;
  token.cancel();
  core->complete(id, result);
  std::lock_guard lock(core->mu);
  core->exited.push_back(seq);
}

}  // namespace

Manager::Manager(Clock now)
    : core_(std::make_shared<Core>(now ? std::move(now)
                                       : Clock([] { return std::chrono::system_clock::now(); }))) {}

Manager::~Manager() {
  std::vector<std::function<void()>> cancels;
  std::function<void()> oldChange;
  std::function<void(const tasks::Task&)> oldComplete;
  {
    std::lock_guard lock(core_->mu);
    oldChange = std::exchange(core_->onChange, nullptr);
    oldComplete = std::exchange(core_->onComplete, nullptr);
    for (auto& [id, t] : core_->tasks) {
      if (active(t.State) && t.Cancel) cancels.push_back(t.Cancel);
    }
  }
  for (auto& cancel : cancels) cancel();
  std::map<uint64_t, std::jthread> workers;
  {
    std::lock_guard lock(core_->mu);
    workers.swap(core_->workers);
    core_->exited.clear();
  }
  // A callback may drop the last owner of the manager on a worker; that
  // thread cannot join itself, and the state it still uses is shared.
  for (auto& [seq, worker] : workers) {
    if (worker.get_id() == std::this_thread::get_id()) worker.detach();
  }
  workers.clear();  // joins every other worker
}

void Manager::SetOnChange(std::function<void()> onChange) {
  std::lock_guard lock(core_->mu);
  std::swap(core_->onChange, onChange);
}

void Manager::SetOnComplete(std::function<void(const tasks::Task&)> onComplete) {
  std::lock_guard lock(core_->mu);
  std::swap(core_->onComplete, onComplete);
}

void Manager::SetLimit(int limit) {
  std::lock_guard lock(core_->mu);
  core_->limit = limit;
}

void Manager::reapExitedWorkers() {
  std::vector<std::jthread> done;
  {
    std::lock_guard lock(core_->mu);
    // A worker may exit before its submitter registered it; such a number
    // stays until the next pass.
    std::erase_if(core_->exited, [&](uint64_t seq) {
      auto it = core_->workers.find(seq);
      if (it == core_->workers.end()) return false;
      done.push_back(std::move(it->second));
      core_->workers.erase(it);
      return true;
    });
  }
  // The threads are past their last lock; joining them is immediate.
}

Result<std::string> Manager::Submit(const Context& ctx, std::string key, std::string kind,
                                    std::string title, WorkFunc fn) {
  reapExitedWorkers();
  TimePoint stamp = core_->now();
  Context token = ctx.withCancel();
  uint64_t seq = 0;
  std::string id;
  {
    std::lock_guard lock(core_->mu);
    if (auto held = core_->running.find(key); held != core_->running.end()) {
      if (const auto* holder = core_->findLocked(held->second)) {
        return fail(format("该操作正在进行中（%s）", holder->Title), ErrorKind::Conflict);
      }
      return fail("该操作正在进行中", ErrorKind::Conflict);
    }
    seq = ++core_->seq;
    id = format("task-%d", seq);
    tasks::Task t;
    t.ID = id;
    t.Key = key;
    t.Kind = std::move(kind);
    t.Title = std::move(title);
    t.Stage = "准备中";
    t.State = State::Pending;
    t.Started = stamp;
    t.Cancel = [token] { token.cancel(); };
    core_->tasks.emplace(id, std::move(t));
    core_->order.push_back(id);
    core_->running.emplace(std::move(key), id);
    core_->pruneLocked();
  }
  core_->changed();
  try {
    std::jthread worker(runWorker, core_, seq, id, token, std::move(fn));
    std::lock_guard lock(core_->mu);
    core_->workers.emplace(seq, std::move(worker));
  } catch (const std::system_error& e) {
    // Without a worker nobody would ever free the key: end the task here.
    token.cancel();
    core_->complete(id, fail(format("任务内部错误: %v", e.what())));
  }
  return id;
}

void Manager::SetBytes(std::string_view key, int64_t done, int64_t total) {
  bool updated = false;
  {
    std::lock_guard lock(core_->mu);
    auto held = core_->running.find(key);
    if (held == core_->running.end()) return;
    auto* t = core_->findLocked(held->second);
    if (t == nullptr || !active(t->State)) return;
    t->BytesDone = std::max<int64_t>(done, 0);
    t->BytesTotal = std::max<int64_t>(total, 0);
    updated = true;
  }
  if (updated) core_->changed();
}

Status Manager::Cancel(std::string_view id) {
  std::function<void()> cancel;
  {
    std::lock_guard lock(core_->mu);
    const auto* t = core_->findLocked(id);
    if (t == nullptr) return fail("任务不存在", ErrorKind::NotFound);
    if (!active(t->State)) return fail("任务已结束", ErrorKind::Conflict);
    cancel = t->Cancel;
  }
  if (cancel) cancel();
  return ok();
}

bool Manager::BusyAny() const {
  std::lock_guard lock(core_->mu);
  return !core_->running.empty();
}

bool Manager::Busy(std::string_view key) const {
  std::lock_guard lock(core_->mu);
  return core_->running.contains(key);
}

std::optional<tasks::Task> Manager::Task(std::string_view id) const {
  std::lock_guard lock(core_->mu);
  if (const auto* t = core_->findLocked(id)) return *t;
  return std::nullopt;
}

std::vector<tasks::Task> Manager::Snapshot() const {
  std::lock_guard lock(core_->mu);
  std::vector<tasks::Task> out;
  out.reserve(core_->order.size());
  for (const auto& id : core_->order) {
    if (const auto* t = core_->findLocked(id)) out.push_back(*t);
  }
  return out;
}

void Manager::ClearFinished() {
  size_t removed = 0;
  {
    std::lock_guard lock(core_->mu);
    std::erase_if(core_->order, [&](const std::string& id) {
      auto it = core_->tasks.find(id);
      if (it != core_->tasks.end() && active(it->second.State)) return false;
      if (it != core_->tasks.end()) core_->tasks.erase(it);
      ++removed;
      return true;
    });
  }
  if (removed > 0) core_->changed();
}

}  // namespace quill::tasks
