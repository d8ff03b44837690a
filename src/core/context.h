// Context: a cancellation token with an optional deadline, shared by copies
// and chained parent -> child. Cancelling a context cancels all of its
// children; a child's deadline never outlives its parent's.
//
// THREAD-SAFETY: every method may be called from any thread. Callbacks
// registered with onDone run exactly once, on the thread that cancels (or the
// internal deadline timer thread), and never while an internal lock is held;
// a callback registered on an already finished context runs at once on the
// registering thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/error.h"

namespace quill {

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that is never cancelled and has no deadline.
  static Context background();

  // A new child: cancelled with this context, and also on its own cancel().
  Context withCancel() const;
  Context withDeadline(Clock::time_point deadline) const;
  Context withTimeout(Clock::duration timeout) const;

  // Cancels this context (and its children) with ErrorKind::Canceled.
  // Has no effect on a context that is already done. background() ignores it.
  void cancel() const;

  // Canceled / DeadlineExceeded once done; empty before.
  std::optional<Error> err() const;
  bool done() const { return err().has_value(); }
  std::optional<Clock::time_point> deadline() const;

  // Blocks until done.
  void wait() const;
  // Blocks until done or `timeout` passes; true when done.
  bool waitFor(Clock::duration timeout) const;

  // Registration of a done-callback; destroying it (or calling reset) removes
  // the callback if it has not run yet. Move-only.
  class Callback {
   public:
    Callback() = default;
    Callback(Callback&&) noexcept = default;
    Callback& operator=(Callback&&) noexcept;
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;
    ~Callback();
    void reset();

   private:
    friend class Context;
    struct Impl;
    std::shared_ptr<Impl> impl_;
  };
  [[nodiscard]] Callback onDone(std::function<void()> fn) const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace quill
