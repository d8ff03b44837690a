#include "platform/posix/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

#include "core/error.h"

namespace quill::platform::posix {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// What the destructor writes to end the watcher; no signal has number 0.
constexpr unsigned char kStop = 0;

// What the handler reaches: lock-free atomics, safe to touch from a signal
// handler.
std::atomic<int> gWriteFd{-1};
std::atomic<bool> gTaken{false};
std::atomic<bool> gInstalled{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

struct sigaction gPrevious[std::size(kSignals)];

extern "C" void onQuitSignal(int signal) {
  const int savedErrno = errno;
  if (gTaken.exchange(true)) {
    // The signal stays blocked until this handler returns, and then meets
    // the default action.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else if (const int fd = gWriteFd.load(); fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal);
    (void)!::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

quill::Result<std::unique_ptr<QuitSignals>> QuitSignals::install(
    std::function<void(int signal)> onSignal) {
  if (gInstalled.exchange(true)) {
    return fail("quit signals: a handler is installed already", ErrorKind::AlreadyExists);
  }
  std::unique_ptr<QuitSignals> signals(new QuitSignals());
  auto pipe = makePipe();
  if (!pipe) {
    gInstalled.store(false);
    return fail(pipe.error());
  }
  signals->pipe_ = std::move(*pipe);
  // A burst of signals must never block the handler.
  if (auto st = setNonBlocking(signals->pipe_.write.get()); !st) {
    gInstalled.store(false);
    return fail(st.error());
  }
  gTaken.store(false);
  gWriteFd.store(signals->pipe_.write.get());
  signals->watcher_ = std::thread([s = signals.get(), fn = std::move(onSignal)] { s->watch(fn); });
  struct sigaction action {};
  action.sa_handler = onQuitSignal;
  ::sigemptyset(&action.sa_mask);
  // System calls the signal interrupts elsewhere in the program carry on.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    ::sigaction(kSignals[i], nullptr, &gPrevious[i]);
    // A signal the program was started with ignored (a shell's background
    // job, nohup) stays ignored, as whoever started it wanted.
    if (gPrevious[i].sa_handler != SIG_IGN) ::sigaction(kSignals[i], &action, nullptr);
  }
  return signals;
}

QuitSignals::~QuitSignals() {
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
  gWriteFd.store(-1);
  // A blocking write: the pipe may still hold a signal the watcher has not
  // read.
  const int fd = pipe_.write.get();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  while (::write(fd, &kStop, 1) < 0 && errno == EINTR) {
  }
  if (watcher_.joinable()) watcher_.join();
  gInstalled.store(false);
}

void QuitSignals::watch(const std::function<void(int signal)>& onSignal) {
  for (;;) {
    unsigned char byte = kStop;
    const ssize_t n = ::read(pipe_.read.get(), &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == kStop) return;
    if (onSignal) onSignal(byte);
  }
}

}  // namespace quill::platform::posix
