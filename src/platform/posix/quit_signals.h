// SIGTERM and SIGINT as requests to quit: how a session or service manager
// ends a program on POSIX (and Ctrl+C in a terminal). The handler itself only
// writes the signal's number to a pipe; a watcher thread reads it and runs
// the callback, where code that is not async-signal-safe may run (waking the
// event loop). A second signal, once one has been taken, ends the program at
// once, as if no handler were there: the way out when a quit hangs. A signal
// the program was started with ignored stays ignored.
//
// THREAD-SAFETY: one instance in a process at a time, created and destroyed
// on one thread; the callback runs on the watcher thread.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "core/result.h"
#include "platform/posix/fd.h"

namespace quill::platform::posix {

class QuitSignals {
 public:
  // Installs the handlers; `onSignal` gets the signal's number. Fails when
  // another instance is installed.
  [[nodiscard]] static quill::Result<std::unique_ptr<QuitSignals>> install(
      std::function<void(int signal)> onSignal);
  // Puts back the handlers that were there before and stops the watcher.
  ~QuitSignals();

  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

 private:
  QuitSignals() = default;
  void watch(const std::function<void(int signal)>& onSignal);

  Pipe pipe_;
  std::thread watcher_;
};

}  // namespace quill::platform::posix
