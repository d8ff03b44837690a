// The resource poller: one background loop that keeps the distribution list
// and the resources of running distributions current. It fetches at once
// when started, then after each wait: the interval while the window is in
// the foreground, six times it (at least 30 s) in the background. A wake-up
// (Refresh, or a return to the foreground) fetches at once; a retune (any
// other Configure change) restarts the wait without fetching.
//
// The poller knows nothing about App: the entry supplies the fetch and apply
// functions (FetchSnapshot and App::ApplySnapshot through Dispatch). At most
// one fetch runs at a time; wake-ups coalesce (one pending at most), so any
// number of Refresh calls during a fetch gives exactly one more fetch. Every
// Start and Stop begins a new generation: a fetch that finishes after a Stop
// or a restart, or after its token was cancelled, is discarded.
//
// Waits use a real one-shot timer unless a Timer is given; tests give a fake
// one and fire it themselves.
//
// THREAD-SAFETY: Start, Stop, Configure, Refresh, Active and FetchOnce may be
// called from any thread. All state is guarded by one lock, never held while
// calling Fetch, Apply, the Timer or a stop or cancel function. Fetch and
// Apply run on the loop's worker (or the caller's thread for FetchOnce), one
// pair at a time. Destroying the poller stops it and waits for its loops to
// end, so it must not be destroyed from Fetch or Apply.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "app/core/workers.h"
#include "core/context.h"
#include "wsl/resources.h"

namespace quill::app {

// Whether the window is in the foreground (the interval as set) or in the
// background (a slower one).
enum class PollPace { Foreground, Background };

class Poller {
 public:
  using Duration = std::chrono::steady_clock::duration;
  // Fetches a snapshot; returns its resources and note.
  using FetchFunc = std::function<wsl::ResourceBatch(const Context&)>;
  // Receives the result of a fetch that is still current.
  using ApplyFunc = std::function<void(const wsl::ResourceBatch&)>;
  // A one-shot timer: calls `fire` once (from any thread) after `d`, unless
  // the returned stop function runs first. Stop may run after firing, and
  // more than once.
  using Timer = std::function<std::function<void()>(Duration d, std::function<void()> fire)>;

  // `every` passes through clampInterval. Created stopped, in the foreground.
  Poller(Duration every, FetchFunc fetch, ApplyFunc apply, Timer timer = {});
  ~Poller();
  Poller(const Poller&) = delete;
  Poller& operator=(const Poller&) = delete;

  // Starts the loop with a token derived from `parent`, unless running.
  void Start(const Context& parent);
  // Stops the loop; a fetch in flight finishes but its result is dropped.
  // Does not wait for the loop to end (Join does).
  void Stop();
  // Changes the interval and the pace; nothing when both are unchanged.
  void Configure(Duration every, PollPace pace);
  // Asks a running loop for an immediate fetch.
  void Refresh();
  // Started and not stopped.
  bool Active() const;
  // One guarded fetch; false when one is already running, there is no fetch
  // function or the token is cancelled.
  bool FetchOnce(const Context& token);
  // Blocks until every loop started so far has ended (use after Stop).
  void Join();

  struct State;

 private:
  std::shared_ptr<State> s_;
  WorkerSet loops_;
};

// Zero or negative becomes 5 seconds.
Poller::Duration clampInterval(Poller::Duration every);
// The wait between fetches: `every` (clamped) in the foreground, six times
// it but at least 30 seconds in the background.
Poller::Duration pollInterval(Poller::Duration every, PollPace pace);

std::shared_ptr<Poller> NewPoller(Poller::Duration every, Poller::FetchFunc fetch,
                                  Poller::ApplyFunc apply);

}  // namespace quill::app
