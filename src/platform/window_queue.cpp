/*
 * mu_ guards the deque and the closed flag, while wakeMu_ spans each wake; drain and close swap
 * the deque out, so queued functions run or are destroyed without mu_ held.
 */
#include "platform/window_queue.h"

namespace quill::platform {

bool UiQueue::push(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    items_.push_back(std::move(fn));
  }
  return wake();
}

bool UiQueue::wake() {
  // Taken before the closed check and kept through wake_(), so a close() that sets closed_
  // afterwards blocks until this call has returned.
  std::shared_lock wakeLock(wakeMu_);
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
  }
  if (wake_) wake_();
  return true;
}

int UiQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mu_);
    batch.swap(items_);
  }
  int n = 0;
  for (auto& fn : batch) {
    if (fn) fn();
    ++n;
  }
  return n;
}

void UiQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    dropped.swap(items_);
  }
  // Wait for wakes already past the closed check.
  std::unique_lock wakeLock(wakeMu_);
}

bool UiQueue::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace quill::platform
