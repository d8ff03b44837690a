// The task manager: runs long operations (unregister, install, import, export,
// clone, management, mirror probing and installation) as background tasks,
// one worker thread per task. It refuses a second task on a key while the
// first is active, lets a task report its stage and byte progress, cancels a
// task's token on request, keeps a bounded history of finished tasks and tells
// its owner when anything changed or a task finished.
//
// It does not kill work: cancelling only cancels the task's token, so a work
// function that ignores its token runs to its end. It does not queue or limit
// concurrency beyond one active task per key.
//
// THREAD-SAFETY: every method may be called from any thread. One internal lock
// guards all task state; it is never held while calling the change or
// completion callbacks, a task's cancel function or a work function. The
// callbacks run on whichever thread caused the change (a submitter, a worker,
// a canceller), so they must be safe to call from any thread, must not throw,
// and may call back into the manager. Destroying the manager cancels every
// active task and waits for all workers to return; a work function that
// ignores its token therefore delays the destructor until it returns. Once
// destruction has begun no callback is started any more. Destroying the
// manager from one of its own callbacks is safe: that worker is left to finish
// on its own with the state it shares.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/result.h"
#include "tasks/task.h"

namespace quill::tasks {

// How many tasks are kept when no limit is set.
inline constexpr int DefaultLimit = 100;

class Manager {
 public:
  using Clock = std::function<TimePoint()>;

  // `now` stamps `Started` and `Updated`; the system clock when empty.
  explicit Manager(Clock now = {});
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Called after any visible change.
  void SetOnChange(std::function<void()> onChange);
  // Called once per finished task with a copy of its final record.
  void SetOnComplete(std::function<void(const tasks::Task&)> onComplete);
  // The most tasks kept; 0 or less means DefaultLimit. Active tasks are never
  // dropped, so the history may exceed the limit while they run.
  void SetLimit(int limit);

  // Starts `fn` on its own worker with a token derived from `ctx`; returns the
  // new task's ID. Fails with "该操作正在进行中（<title>）" while an active task
  // holds `key`.
  [[nodiscard]] Result<std::string> Submit(const Context& ctx, std::string key, std::string kind,
                                           std::string title, WorkFunc fn);

  // Byte progress of the active task holding `key`; negative values count as
  // 0. Ignored when no active task holds the key, so late reports never
  // change a finished record.
  void SetBytes(std::string_view key, int64_t done, int64_t total);

  // Cancels the token of an active task; its final state is "canceled" only
  // if its work function reports the cancellation.
  [[nodiscard]] Status Cancel(std::string_view id);

  // True while any task is active.
  bool BusyAny() const;
  // True while an active task holds `key`.
  bool Busy(std::string_view key) const;

  // A copy of one kept task.
  std::optional<tasks::Task> Task(std::string_view id) const;
  // Copies of all kept tasks, oldest first.
  std::vector<tasks::Task> Snapshot() const;
  // Drops every finished task from the history.
  void ClearFinished();

  struct Core;

 private:
  void reapExitedWorkers();

  std::shared_ptr<Core> core_;
};

}  // namespace quill::tasks
