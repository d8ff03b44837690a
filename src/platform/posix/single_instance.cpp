// Single instance on Linux: a Unix stream socket in the abstract namespace,
// "\0<name>-<uid>", says who the first instance is and is how a later start
// reaches it.
//
// Why abstract and not a socket file in the data folder: binding the name is
// atomic, so the bind alone decides who is first (no lock file, no take-over
// race), and the kernel drops the name with the last descriptor, so a holder
// that crashed or was killed leaves nothing stale behind. The name is short
// whatever the folder's path (a file would meet sun_path's 108 bytes). The
// namespace is shared by all users of the network namespace: the uid in the
// name keeps users apart and both ends check the peer's uid, so another
// user's process is neither obeyed nor trusted.
//
// Protocol: the later start sends "show\n"; the holder answers "yes\n" when
// its handler agrees, "no\n" otherwise, and closes.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "core/paths.h"
#include "core/unique_fd.h"
#include "platform/single_instance.h"

namespace quill::platform {
namespace {

using core::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::string_view Request = "show\n";
constexpr std::string_view Yes = "yes\n";
constexpr std::string_view No = "no\n";
// How long the holder waits for a connected start to say what it wants; a
// start sends at once, so only a stray connection ever waits this long.
constexpr std::chrono::milliseconds RequestTimeLimit{1000};
// Connection refused means a holder has bound the name but not yet started
// listening; it is asked again this many times before giving up.
constexpr int ClaimRounds = 20;

struct Address {
  sockaddr_un addr{};
  socklen_t len = 0;
};

Address abstractAddress(std::string_view name) {
  Address a;
  a.addr.sun_family = AF_UNIX;
  const std::string text = std::string(name) + "-" + std::to_string(::getuid());
  // sun_path[0] stays 0: the abstract namespace. Names are far shorter than
  // the field; a longer one is cut, which still names one folder per name.
  const std::size_t n = std::min(text.size(), sizeof a.addr.sun_path - 1);
  std::memcpy(a.addr.sun_path + 1, text.data(), n);
  a.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

bool peerIsThisUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

// Waits for `events` on fd until `deadline`; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{.fd = fd, .events = events, .revents = 0};
    const int r = ::poll(&p, 1, static_cast<int>(left));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Reads up to a newline (or `max` bytes) before `deadline`.
std::string readLine(int fd, Clock::time_point deadline, std::size_t max = 16) {
  std::string got;
  while (got.size() < max && (got.empty() || got.back() != '\n')) {
    if (!waitFor(fd, POLLIN, deadline)) break;
    char buf[16];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

enum class HandOver : std::uint8_t { Accepted, Refused, NotListening };

}  // namespace

struct SingleInstance::State {
  Outcome outcome = Outcome::Alone;
  std::optional<Error> problem;

  ActivationHandler onActivate;
  UniqueFd listening;
  // Written to end the listener thread.
  UniqueFd stopRead, stopWrite;
  std::thread listener;

  ~State() { stopListening(); }

  void serve();
  void answer(int conn);
  std::optional<Error> startListening();
  void stopListening();
  static HandOver handOver(const Address& to, std::chrono::milliseconds timeLimit);
};

void SingleInstance::State::serve() {
  for (;;) {
    pollfd p[2] = {{.fd = listening.get(), .events = POLLIN, .revents = 0},
                   {.fd = stopRead.get(), .events = POLLIN, .revents = 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents != 0) return;
    if (p[0].revents == 0) continue;
    UniqueFd conn(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn) answer(conn.get());
  }
}

void SingleInstance::State::answer(int conn) {
  if (!peerIsThisUser(conn)) return;
  if (readLine(conn, Clock::now() + RequestTimeLimit) != Request) return;
  const bool yes = onActivate && onActivate();
  sendAll(conn, yes ? Yes : No);
}

std::optional<Error> SingleInstance::State::startListening() {
  if (::listen(listening.get(), 8) != 0) return systemError("listen", errno);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return systemError("pipe2", errno);
  stopRead.reset(fds[0]);
  stopWrite.reset(fds[1]);
  try {
    listener = std::thread([this] { serve(); });
  } catch (const std::system_error& e) {
    return systemError("std::thread", e.code());
  }
  return std::nullopt;
}

void SingleInstance::State::stopListening() {
  if (listener.joinable()) {
    const char byte = 0;
    while (::write(stopWrite.get(), &byte, 1) < 0 && errno == EINTR) {
    }
    listener.join();
  }
  // Closing the socket frees the name.
  listening.reset();
}

HandOver SingleInstance::State::handOver(const Address& to, std::chrono::milliseconds timeLimit) {
  const auto deadline = Clock::now() + timeLimit;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return HandOver::Refused;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to.addr), to.len) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT) return HandOver::NotListening;
    // A full backlog: wait for room.
    if (errno != EAGAIN && errno != EINPROGRESS) return HandOver::Refused;
    if (!waitFor(fd.get(), POLLOUT, deadline)) return HandOver::Refused;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
      return HandOver::Refused;
  }
  if (!peerIsThisUser(fd.get()) || !sendAll(fd.get(), Request)) return HandOver::Refused;
  return readLine(fd.get(), deadline) == Yes ? HandOver::Accepted : HandOver::Refused;
}

std::string instanceFolderKey(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(folder, ec);
  if (ec) p = folder;
  p = p.lexically_normal();
  std::string key = core::utf8FromPath(p);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

SingleInstance SingleInstance::claim(std::string_view name, ActivationHandler onActivate,
                                     std::chrono::milliseconds timeLimit) {
  auto s = std::make_unique<State>();
  s->onActivate = std::move(onActivate);
  const Address address = abstractAddress(name);
  for (int round = 0; round < ClaimRounds; ++round) {
    s->listening.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s->listening) {
      s->problem = Error::wrap("单实例检查不可用", systemError("socket", errno));
      return SingleInstance(std::move(s));
    }
    if (::bind(s->listening.get(), reinterpret_cast<const sockaddr*>(&address.addr), address.len) ==
        0) {
      s->outcome = Outcome::First;
      // Without a listener this process still holds the name; it just cannot
      // be asked to show itself.
      if (std::optional<Error> deaf = s->startListening())
        s->problem = Error::wrap("无法接收再次启动的请求", *deaf);
      return SingleInstance(std::move(s));
    }
    const int bindErr = errno;
    s->listening.reset();
    if (bindErr != EADDRINUSE) {
      s->problem = Error::wrap("单实例检查不可用", systemError("bind", bindErr));
      return SingleInstance(std::move(s));
    }
    switch (State::handOver(address, timeLimit)) {
      case HandOver::Accepted:
        s->outcome = Outcome::HandedOver;
        return SingleInstance(std::move(s));
      case HandOver::Refused:
        s->problem = Error("无法唤起已在运行的实例: 它没有响应");
        return SingleInstance(std::move(s));
      case HandOver::NotListening:
        // Bound but not yet listening, or gone since our bind: ask again.
        std::this_thread::yield();
        break;
    }
  }
  s->problem = Error("无法唤起已在运行的实例: 它没有响应");
  return SingleInstance(std::move(s));
}

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::outcome() const { return state_->outcome; }
const std::optional<Error>& SingleInstance::problem() const { return state_->problem; }

}  // namespace quill::platform
