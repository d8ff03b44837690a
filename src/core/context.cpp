/*
 * Implements Context as a State object shared by every copy. Each State holds the error once it is
 * done, an optional deadline, registered callbacks and weak links to its children. finish records
 * the error once under the lock, then runs the callbacks outside it and finishes each live child
 * with the same reason. Deadlines are enforced by one timer thread that holds only weak
 * references, and also lazily by check, which treats a passed deadline as done even if the timer
 * has not fired yet.
 */
#include "core/context.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace quill {

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  // Set at most once: finish returns early once it holds a value.
  std::optional<Error> err;
  std::optional<Clock::time_point> deadline;
  // False only for the background root, so finish ignores it, and it never stores callbacks or
  // children.
  bool cancellable = true;
  // Keyed by an increasing id, so Callback::reset can erase one and finish runs them in
  // registration order.
  std::map<uint64_t, std::function<void()>> callbacks;
  uint64_t nextCallback = 1;
  // Weak, so a parent does not keep dropped children alive; expired entries are pruned in
  // withCancel.
  std::vector<std::weak_ptr<State>> children;
  // Keeps the parent alive while a child that may be cancelled by it exists.
  std::shared_ptr<State> parent;

  void finish(const Error& reason);
  std::optional<Error> check();
};

namespace {

// One thread for all deadlines: it wakes at the earliest one and finishes the
// contexts that have run out of time. Started on first use.
class DeadlineTimer {
 public:
  static DeadlineTimer& instance() {
    // Leaked on purpose: contexts may outlive static destruction order.
    static auto* timer = new DeadlineTimer();
    return *timer;
  }

  void add(Context::Clock::time_point when, std::weak_ptr<Context::State> state) {
    {
      std::lock_guard lock(mu_);
      queue_.push(Entry{when, std::move(state)});
      if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    }
    // Wakes the loop so it can rewait if the new entry is earlier than the one it is sleeping on.
    cv_.notify_one();
  }

 private:
  struct Entry {
    Context::Clock::time_point when;
    std::weak_ptr<Context::State> state;
    // With std::greater this makes the priority queue a min-heap: top() is the earliest deadline.
    bool operator>(const Entry& o) const { return when > o.when; }
  };

  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      if (queue_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto when = queue_.top().when;
      if (Context::Clock::now() < when) {
        cv_.wait_until(lock, when);
        continue;
      }
      // The context may already be gone; its entry is then simply dropped.
      auto state = queue_.top().state.lock();
      queue_.pop();
      if (!state) continue;
      // finish runs user callbacks, which could add a deadline and take mu_ again, so the lock is
      // released first.
      lock.unlock();
      state->finish(Error::deadlineExceeded());
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue_;
  std::thread thread_;
};

}  // namespace

void Context::State::finish(const Error& reason) {
  std::map<uint64_t, std::function<void()>> toRun;
  std::vector<std::weak_ptr<State>> kids;
  {
    std::lock_guard lock(mu);
    // A second finish, or any finish on background, changes nothing.
    if (err || !cancellable) return;
    err = reason;
    toRun.swap(callbacks);
    kids.swap(children);
  }
  cv.notify_all();
  for (auto& [id, fn] : toRun) fn();
  for (auto& weak : kids) {
    // Children that were already destroyed are skipped.
    if (auto kid = weak.lock()) kid->finish(reason);
  }
}

std::optional<Error> Context::State::check() {
  std::optional<Clock::time_point> dl;
  {
    std::lock_guard lock(mu);
    if (err) return err;
    dl = deadline;
  }
  // The timer thread may lag a little; a passed deadline counts at once.
  if (dl && Clock::now() >= *dl) {
    // A concurrent cancel may win the race, so the error is read back rather than assumed to be
    // DeadlineExceeded.
    finish(Error::deadlineExceeded());
    std::lock_guard lock(mu);
    return err;
  }
  return std::nullopt;
}

Context Context::background() {
  static const auto root = [] {
    auto s = std::make_shared<State>();
    s->cancellable = false;
    return s;
  }();
  return Context(root);
}

Context Context::withCancel() const {
  auto child = std::make_shared<State>();
  std::optional<Error> parentErr;
  {
    std::lock_guard lock(state_->mu);
    // Inheriting the parent's deadline is what keeps a child from outliving it; withDeadline can
    // only shorten it.
    child->deadline = state_->deadline;
    // A parent that is already done gives a child that starts done with the same error and is
    // never registered.
    if (state_->err) {
      parentErr = state_->err;
    } else if (state_->cancellable) {
      std::erase_if(state_->children, [](const auto& w) { return w.expired(); });
      state_->children.push_back(child);
    }
  }
  if (state_->cancellable) child->parent = state_;
  if (parentErr) child->err = parentErr;
  return Context(child);
}

Context Context::withDeadline(Clock::time_point when) const {
  Context child = withCancel();
  {
    std::lock_guard lock(child.state_->mu);
    // Keeps the earlier deadline. For example, with a parent deadline of now+5s, withTimeout(10s)
    // leaves the child at now+5s and queues a timer entry for that time.
    if (!child.state_->deadline || when < *child.state_->deadline) child.state_->deadline = when;
    when = *child.state_->deadline;
  }
  // A deadline that has already passed finishes the child at once instead of queuing it.
  if (Clock::now() >= when) {
    child.state_->finish(Error::deadlineExceeded());
  } else {
    DeadlineTimer::instance().add(when, child.state_);
  }
  return child;
}

Context Context::withTimeout(Clock::duration timeout) const {
  return withDeadline(Clock::now() + timeout);
}

void Context::cancel() const { state_->finish(Error::canceled()); }

std::optional<Error> Context::err() const { return state_->check(); }

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::lock_guard lock(state_->mu);
  return state_->deadline;
}

void Context::wait() const {
  // Waits in 24-hour slices until waitFor reports done.
  while (!waitFor(std::chrono::hours(24))) {
  }
}

bool Context::waitFor(Clock::duration timeout) const {
  auto until = Clock::now() + timeout;
  std::unique_lock lock(state_->mu);
  for (;;) {
    if (state_->err) return true;
    auto limit = until;
    // The wait ends at the deadline itself, so it does not depend on the timer thread's timing.
    if (state_->deadline && *state_->deadline < limit) limit = *state_->deadline;
    if (Clock::now() >= limit) break;
    state_->cv.wait_until(lock, limit);
  }
  lock.unlock();
  // check finishes the context if the deadline was the reason the wait ended.
  return state_->check().has_value();
}

struct Context::Callback::Impl {
  // Weak, so a live Callback does not keep the context's state alive; reset does nothing once the
  // state is gone.
  std::weak_ptr<State> state;
  uint64_t id = 0;
};

Context::Callback& Context::Callback::operator=(Callback&& other) noexcept {
  if (this != &other) {
    reset();
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Context::Callback::~Callback() { reset(); }

void Context::Callback::reset() {
  if (!impl_) return;
  if (auto state = impl_->state.lock()) {
    std::lock_guard lock(state->mu);
    // After finish has run, the map was swapped out, so this erase finds nothing.
    state->callbacks.erase(impl_->id);
  }
  impl_.reset();
}

Context::Callback Context::onDone(std::function<void()> fn) const {
  Callback cb;
  if (state_->check()) {
    fn();
    return cb;
  }
  std::unique_lock lock(state_->mu);
  // A finish between check and this lock would already have swapped out the callbacks, so fn must
  // run now or it would never run.
  if (state_->err) {
    lock.unlock();
    fn();
    return cb;
  }
  if (!state_->cancellable) return cb;  // never runs
  uint64_t id = state_->nextCallback++;
  state_->callbacks.emplace(id, std::move(fn));
  // Only stored callbacks get an Impl; resetting an empty Callback is a no-op.
  cb.impl_ = std::make_shared<Callback::Impl>();
  cb.impl_->state = state_;
  cb.impl_->id = id;
  return cb;
}

}  // namespace quill
