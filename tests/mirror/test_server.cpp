#include "test_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "core/strings.h"

namespace quill::mirror::testing {

namespace {

// Upper bound for WaitStalled, so a broken test fails instead of hanging.
constexpr auto kGuard = std::chrono::seconds(60);

// The few calls that differ between POSIX sockets and Winsock.
#ifdef _WIN32
constexpr SocketHandle kNoSocket = INVALID_SOCKET;
constexpr int kShutBoth = SD_BOTH;
constexpr int kShutWrite = SD_SEND;
using socklen_t = int;

std::string lastSocketError() { return "Winsock error " + std::to_string(::WSAGetLastError()); }
bool interrupted() { return false; }
void closeSocket(SocketHandle s) { ::closesocket(s); }
SocketHandle openListener() {
  // WSAStartup runs once, on the first listener; if it failed, every later call returns kNoSocket.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : kNoSocket;
}
SocketHandle acceptOne(SocketHandle listener) { return ::accept(listener, nullptr, nullptr); }
int sendSome(SocketHandle s, std::string_view data) {
  // send takes an int length, so one call writes at most 1 GiB, and sendAll loops for the rest.
  const int chunk = data.size() > (1u << 30) ? (1 << 30) : static_cast<int>(data.size());
  return ::send(s, data.data(), chunk, 0);
}
int receiveSome(SocketHandle s, char* buffer, int size) { return ::recv(s, buffer, size, 0); }
#else
constexpr SocketHandle kNoSocket = -1;
constexpr int kShutBoth = SHUT_RDWR;
constexpr int kShutWrite = SHUT_WR;

std::string lastSocketError() { return std::strerror(errno); }
bool interrupted() { return errno == EINTR; }
void closeSocket(SocketHandle s) { ::close(s); }
SocketHandle openListener() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
SocketHandle acceptOne(SocketHandle listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
ssize_t sendSome(SocketHandle s, std::string_view data) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
  return ::send(s, data.data(), data.size(), MSG_NOSIGNAL);
}
ssize_t receiveSome(SocketHandle s, char* buffer, size_t size) {
  return ::recv(s, buffer, size, 0);
}
#endif

// A partial send advances the view and loops. It retries after EINTR on POSIX and returns false on
// any other send error.
bool sendAll(SocketHandle fd, std::string_view data) {
  while (!data.empty()) {
    auto n = sendSome(fd, data);
    if (n < 0) {
      if (interrupted()) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    // Any other status gets a generic reason phrase.
    default: return "Status";
  }
}

// "bytes=A-B" -> [A, B]
std::optional<std::pair<size_t, size_t>> parseRange(std::string_view v) {
  // Both bounds are required: "bytes=100-" fails because stoull throws on the empty text, and a B
  // below A is refused.
  if (!v.starts_with("bytes=")) return std::nullopt;
  v.remove_prefix(6);
  size_t dash = v.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  try {
    size_t a = std::stoull(std::string(v.substr(0, dash)));
    size_t b = std::stoull(std::string(v.substr(dash + 1)));
    if (b < a) return std::nullopt;
    return std::make_pair(a, b);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Names compare case-insensitively in ASCII, and the first matching header wins.
std::optional<std::string> SeenRequest::header(std::string_view name) const {
  for (const auto& [k, v] : Headers) {
    if (core::equalFoldAscii(k, name)) return v;
  }
  return std::nullopt;
}

std::string patternBody(size_t size, unsigned seed) {
  std::string out(size, '\0');
  // A linear congruential sequence whose top byte becomes each output byte. It depends only on the
  // seed, never on size, so patternBody(n) is a prefix of any longer body with the same seed,
  // which tests rely on to compare truncated reads.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

TestServer::TestServer() {
  listenFd_ = openListener();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 in addr lets the system pick a free port, and getsockname then reads it back.
  if (listenFd_ == kNoSocket ||
      ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 64) != 0) {
    throw std::runtime_error("test server: " + lastSocketError());
  }
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mu_);
    // Under the lock: stopping_ makes acceptLoop quit, released_ frees handlers stalled now or
    // later, and shutting down each open client socket wakes handlers blocked in recv or send.
    stopping_ = true;
    released_ = true;
    for (SocketHandle fd : openFds_) ::shutdown(fd, kShutBoth);
  }
  cv_.notify_all();
  ::shutdown(listenFd_, kShutBoth);
#ifdef _WIN32
  // Winsock's accept does not return for a shutdown; closing the socket ends it.
  closeSocket(listenFd_);
#endif
  // The acceptor is joined before handlers_ is taken, so no new handler thread can be added
  // afterwards.
  acceptor_.join();
  std::vector<std::thread> handlers;
  {
    std::lock_guard lock(mu_);
    handlers.swap(handlers_);
  }
  for (auto& t : handlers) t.join();
#ifndef _WIN32
  // On POSIX the listener is closed only after every thread is done with it.
  closeSocket(listenFd_);
#endif
}

void TestServer::Add(const std::string& path, Route route) {
  std::lock_guard lock(mu_);
  // Adding a path again replaces its route. Handlers copy the route under the lock, so a change
  // affects only later requests.
  routes_[path] = std::move(route);
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestServer::Release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

// Returns false if fewer than count handlers have stalled within 60 s. The count never goes down,
// so a caller waiting for a second stall passes 2.
bool TestServer::WaitStalled(int count) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, kGuard, [&] { return stalled_ >= count; });
}

std::vector<SeenRequest> TestServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

int TestServer::RequestsFor(const std::string& path) const {
  std::lock_guard lock(mu_);
  return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                        [&](const SeenRequest& r) { return r.Path == path; }));
}

void TestServer::acceptLoop() {
  for (;;) {
    // accept runs without the lock so Add and Requests stay usable while it waits.
    SocketHandle fd = acceptOne(listenFd_);
    std::lock_guard lock(mu_);
    // A connection accepted during shutdown is closed unserved.
    if (stopping_) {
      if (fd != kNoSocket) closeSocket(fd);
      return;
    }
    if (fd == kNoSocket) {
      // EINTR and ECONNABORTED are transient and retried, and any other failure ends the loop.
      if (interrupted() || errno == ECONNABORTED) continue;
      return;
    }
    openFds_.push_back(fd);
    // Threads are kept for the destructor to join.
    handlers_.emplace_back([this, fd] { serve(fd); });
  }
}

void TestServer::stall() {
  std::unique_lock lock(mu_);
  // released_ is never reset, so once Release has been called every later stall returns at once.
  ++stalled_;
  cv_.notify_all();
  cv_.wait(lock, [&] { return released_; });
}

void TestServer::serve(SocketHandle fd) {
  std::string head;
  char buf[4096];
  // Reads until the blank line ending the head, 64 KiB, EOF or an error, and any request body is
  // ignored.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    auto n = receiveSome(fd, buf, sizeof buf);
    if (n < 0 && interrupted()) continue;
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }

  SeenRequest req;
  std::string headText = head.substr(0, head.find("\r\n\r\n"));
  auto lines = core::split(headText, "\r\n");
  if (!lines.empty()) {
    auto parts = core::fields(lines[0]);
    if (parts.size() >= 2) {
      req.Method = std::string(parts[0]);
      // The query string is cut off, so "/img?v=1" matches the "/img" route.
      req.Path = std::string(parts[1].substr(0, parts[1].find('?')));
    }
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t colon = lines[i].find(':');
    // Lines without a colon are skipped.
    if (colon == std::string_view::npos) continue;
    req.Headers.emplace_back(std::string(core::trimSpace(lines[i].substr(0, colon))),
                             std::string(core::trimSpace(lines[i].substr(colon + 1))));
  }

  std::optional<Route> route;
  // A head whose first line has fewer than two fields leaves Method empty; it is neither recorded
  // nor answered.
  if (!req.Method.empty()) {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    // The route is copied under the lock so the reply is built without holding mu_.
    if (auto it = routes_.find(req.Path); it != routes_.end()) route = it->second;
  }

  if (route) {
    if (route->StallBeforeHead) stall();
    int status = route->Status;
    std::string body = route->Body;
    std::vector<std::pair<std::string, std::string>> headers = route->Headers;
    if (route->HonourRange) {
      auto range = parseRange(req.header("Range").value_or(""));
      if (range && !body.empty()) {
        // Both ends are clamped to the body: bytes=0-99 on a 1,000-byte body gives "bytes
        // 0-99/1000", 100 bytes and status 206.
        size_t first = std::min(range->first, body.size());
        size_t last = std::min(range->second, body.size() - 1);
        headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                  std::to_string(last) + "/" +
                                                  std::to_string(body.size()));
        body = body.substr(first, last - first + 1);
        status = 206;
      }
    }
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const auto& [k, v] : headers) out += k + ": " + v + "\r\n";
    if (!route->OmitLength) {
      // DeclaredLength may differ from the bytes sent, letting tests serve short or overlong
      // bodies.
      int64_t declared = route->DeclaredLength.value_or(static_cast<int64_t>(body.size()));
      out += "Content-Length: " + std::to_string(declared) + "\r\n";
    }
    // Connection: close marks where a body without Content-Length ends.
    out += "Connection: close\r\n\r\n";
    bool sent = sendAll(fd, out);
    auto sendBody = [&](std::string_view part) {
      if (!route->Trickle) return sendAll(fd, part);
      // Trickle sends pieces of at least one byte, with a 1 ms pause between them.
      const size_t piece = std::max<size_t>(*route->Trickle, 1);
      for (size_t at = 0; at < part.size(); at += piece) {
        if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!sendAll(fd, part.substr(at, piece))) return false;
      }
      return true;
    };
    std::string_view rest = body;
    // StallAfter sends that many bytes (or the whole body if shorter), stalls until released, then
    // sends the rest. Nothing more is sent once a write has failed.
    if (sent && route->StallAfter) {
      size_t first = std::min(*route->StallAfter, rest.size());
      sent = sendBody(rest.substr(0, first));
      rest.remove_prefix(first);
      if (sent) stall();
    }
    if (sent) sendBody(rest);
  } else if (!req.Method.empty()) {
    sendAll(fd,
            "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
  }

  ::shutdown(fd, kShutWrite);
  // Let the client read everything before the socket goes away.
  while (receiveSome(fd, buf, sizeof buf) > 0) {
  }
  // Removing the socket from openFds_ before closing it keeps the destructor from shutting down a
  // handle that is already closed.
  std::lock_guard lock(mu_);
  std::erase(openFds_, fd);
  closeSocket(fd);
}

}  // namespace quill::mirror::testing
