/*
 * Runs a background loop that fetches resource batches and applies them: each pass fetches once,
 * then waits for the interval's timer, a Refresh wake-up, a Configure retune or cancellation. All
 * shared fields sit in State behind one mutex; the loop holds State through a shared pointer,
 * timer and cancel callbacks through weak ones. A generation counter, bumped by every Start and
 * Stop, lets a loop or a fetch tell whether it still belongs to the current run, and busy keeps
 * fetches from overlapping. The destructor stops and then joins the loops.
 */
#include "app/core/poller.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace quill::app {

using namespace std::chrono_literals;

struct Poller::State {
  mutable std::mutex mu;
  std::condition_variable cv;
  bool busy = false;
  // Starts true so that the first Start goes through; started tells a FetchOnce before any Start
  // apart.
  bool stopped = true;
  bool started = false;
  PollPace pace = PollPace::Foreground;
  uint64_t generation = 0;
  std::function<void()> cancel;  // cancels the running loop's token
  // Signal queues of capacity 1: a flag that is already set drops the post.
  bool wake = false;
  bool retune = false;
  Duration every{};
  FetchFunc fetch;
  ApplyFunc apply;
  Timer timer;

  Duration intervalLocked() const { return pollInterval(every, pace); }
  bool activeLocked() const { return started && !stopped; }
};

namespace {

using State = Poller::State;

enum class WaitEnd { Canceled, Wake, Retune, Tick };

// Waits for the timer of the current interval, a wake-up, a retune or the
// token's cancellation, whichever comes first.
WaitEnd waitOnce(const std::shared_ptr<State>& s, const Context& token) {
  Poller::Duration interval;
  Poller::Timer timer;
  {
    std::lock_guard lock(s->mu);
    interval = s->intervalLocked();
    timer = s->timer;
  }
  // This wait's own tick, so a late tick of an earlier wait changes nothing.
  auto ticked = std::make_shared<bool>(false);
  std::function<void()> stopTimer;
  if (timer) {
    std::weak_ptr<State> weak = s;
    // The callback sets ticked under the lock, so the waiting loop cannot miss it between checking
    // and sleeping.
    stopTimer = timer(interval, [weak, ticked] {
      if (auto st = weak.lock()) {
        {
          std::lock_guard lock(st->mu);
          *ticked = true;
        }
        st->cv.notify_all();
      }
    });
  }
  WaitEnd end;
  {
    std::unique_lock lock(s->mu);
    auto ready = [&] { return token.done() || s->wake || s->retune || *ticked; };
    if (timer) {
      // With a timer the wait has no limit; without one, a timeout of wait_for counts as a tick.
      s->cv.wait(lock, ready);
    } else if (!s->cv.wait_for(lock, interval, ready)) {
      *ticked = true;
    }
    // Cancellation wins, then wake, then retune; a signal taken here is cleared, so it counts
    // once.
    if (token.done()) {
      end = WaitEnd::Canceled;
    } else if (s->wake) {
      s->wake = false;
      end = WaitEnd::Wake;
    } else if (s->retune) {
      s->retune = false;
      end = WaitEnd::Retune;
    } else {
      end = WaitEnd::Tick;
    }
  }
  // Whatever ended the wait, this wait's timer is stopped, outside the lock.
  if (stopTimer) stopTimer();
  return end;
}

bool fetchOnce(const std::shared_ptr<State>& s, const Context& token) {
  Poller::FetchFunc fetch;
  Poller::ApplyFunc apply;
  uint64_t generation = 0;
  bool wasStarted = false;
  {
    std::lock_guard lock(s->mu);
    // No fetch while another runs, without a fetch function, or once canceled; false tells the
    // caller nothing was fetched.
    if (s->busy || !s->fetch || token.done()) return false;
    s->busy = true;
    generation = s->generation;
    fetch = s->fetch;
    apply = s->apply;
    wasStarted = s->started;
  }
  // Clears busy on every exit, exceptions included.
  struct ClearBusy {
    State& st;
    ~ClearBusy() {
      std::lock_guard lock(st.mu);
      st.busy = false;
    }
  } clearBusy{*s};
  // A throwing fetch or apply loses its result, never the poller.
  try {
    wsl::ResourceBatch result = fetch(token);
    bool current = false;
    {
      std::lock_guard lock(s->mu);
      // The result applies only if uncanceled and, for a started poller, no Stop or Start came
      // since; a FetchOnce before any Start applies as long as it is not canceled.
      current = !token.done() && (!wasStarted || (!s->stopped && s->generation == generation));
    }
    if (current && apply) apply(result);
  } catch (...) {
  }
  return true;
}

void runLoop(const std::shared_ptr<State>& s, const Context& token,
             const std::function<void()>& cancel, uint64_t generation) {
  std::weak_ptr<State> weak = s;
  // Wakes the condition variable so waitOnce sees the cancellation.
  Context::Callback onCancel = token.onDone([weak] {
    if (auto st = weak.lock()) {
      // Taking the lock orders this after the loop's last look at the token.
      { std::lock_guard lock(st->mu); }
      st->cv.notify_all();
    }
  });
  bool running = true;
  while (running) {
    fetchOnce(s, token);
    for (;;) {
      WaitEnd end = waitOnce(s, token);
      if (end == WaitEnd::Canceled) running = false;
      // A retune only restarts the wait with the new interval; a wake or tick fetches again.
      if (end != WaitEnd::Retune) break;
    }
    if (token.done()) running = false;
  }
  onCancel.reset();
  {
    std::lock_guard lock(s->mu);
    // Marks the poller stopped only if no Stop or newer Start came meanwhile, so a newer run is
    // left alone.
    if (s->generation == generation && !s->stopped) {
      s->stopped = true;
      ++s->generation;
      s->cancel = nullptr;
    }
  }
  // Cancels this run's own token, also when the loop ended for another reason.
  cancel();
}

}  // namespace

// A zero or negative interval becomes 5 seconds.
Poller::Duration clampInterval(Poller::Duration every) { return every <= 0s ? 5s : every; }

Poller::Duration pollInterval(Poller::Duration every, PollPace pace) {
  every = clampInterval(every);
  if (pace == PollPace::Foreground) return every;
  // Background pace is six times the interval, at least 30 s: 5 s gives 30 s, 10 s gives 60 s.
  return std::max<Poller::Duration>(30s, every * 6);
}

Poller::Poller(Duration every, FetchFunc fetch, ApplyFunc apply, Timer timer)
    : s_(std::make_shared<State>()) {
  s_->every = clampInterval(every);
  s_->fetch = std::move(fetch);
  s_->apply = std::move(apply);
  s_->timer = std::move(timer);
}

Poller::~Poller() {
  Stop();
  loops_.joinAll();
}

std::shared_ptr<Poller> NewPoller(Poller::Duration every, Poller::FetchFunc fetch,
                                  Poller::ApplyFunc apply) {
  return std::make_shared<Poller>(every, std::move(fetch), std::move(apply));
}

void Poller::Start(const Context& parent) {
  Context token = parent.withCancel();
  std::function<void()> cancel = [token] { token.cancel(); };
  uint64_t generation = 0;
  {
    std::lock_guard lock(s_->mu);
    // Start on a running poller does nothing.
    if (!s_->stopped) return;
    s_->stopped = false;
    s_->started = true;
    generation = ++s_->generation;
    s_->every = clampInterval(s_->every);
    s_->cancel = cancel;
    // Signals left over from before this start mean nothing to it.
    s_->wake = false;
    s_->retune = false;
  }
  loops_.spawn([s = s_, token, cancel, generation] { runLoop(s, token, cancel, generation); });
}

void Poller::Stop() {
  std::function<void()> cancel;
  {
    std::lock_guard lock(s_->mu);
    // Each Stop bumps the generation, even when already stopped, so a fetch in flight drops its
    // result.
    s_->stopped = true;
    ++s_->generation;
    cancel = std::exchange(s_->cancel, nullptr);
  }
  if (cancel) cancel();
}

void Poller::Configure(Duration every, PollPace pace) {
  every = clampInterval(every);
  {
    std::lock_guard lock(s_->mu);
    if (every == s_->every && pace == s_->pace) return;
    // Returning to the foreground wakes the loop for an immediate fetch; other changes only retune
    // the wait.
    bool backToForeground = pace == PollPace::Foreground && s_->pace == PollPace::Background;
    s_->every = every;
    s_->pace = pace;
    // While inactive, the new values just wait for the next Start.
    if (!s_->activeLocked()) return;
    if (backToForeground) {
      s_->wake = true;
    } else {
      s_->retune = true;
    }
  }
  s_->cv.notify_all();
}

void Poller::Refresh() {
  {
    std::lock_guard lock(s_->mu);
    if (!s_->activeLocked()) return;
    s_->wake = true;
  }
  s_->cv.notify_all();
}

bool Poller::Active() const {
  std::lock_guard lock(s_->mu);
  return s_->activeLocked();
}

bool Poller::FetchOnce(const Context& token) { return fetchOnce(s_, token); }

void Poller::Join() { loops_.joinAll(); }

}  // namespace quill::app
