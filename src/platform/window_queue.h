// The queue of work posted to the UI thread: any thread pushes, the UI thread
// drains it once per loop turn. A wake function (the event loop's "post an
// empty event") runs after each push, outside the lock, so the loop wakes up.
// Once closed, pushes are dropped and the wake function is never called
// again, even by a push racing with close().
//
// THREAD-SAFETY: push and close from any thread; drain from one thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <shared_mutex>

namespace quill::platform {

class UiQueue {
 public:
  explicit UiQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // False when the queue is closed (the work is dropped).
  bool push(std::function<void()> fn);
  // Wakes the loop without queueing work; false once closed.
  bool wake();
  // Runs everything queued so far, in order; work pushed meanwhile waits for
  // the next drain. Returns how many ran.
  int drain();
  // Drops what is queued and refuses further pushes. Returns once no push is
  // inside the wake function any more.
  void close();
  bool closed() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> items_;
  bool closed_ = false;
  // Held shared while waking, exclusively by close(), so close() waits out
  // wakes in flight.
  mutable std::shared_mutex wakeMu_;
};

}  // namespace quill::platform
