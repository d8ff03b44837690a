// A small HTTP/1.1 server on 127.0.0.1 for the mirror tests, able to
// misbehave on demand: ignore or mangle ranges, declare a wrong length, cut
// a body short, stall before or inside a response until the test releases
// it, redirect, answer with any status and headers. One thread per
// connection; every response closes its connection. POSIX sockets, or
// Winsock on Windows.
//
// THREAD-SAFETY: every method may be called from any thread, including from
// callbacks that run while a request is being served.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quill::mirror::testing {

#ifdef _WIN32
using SocketHandle = uintptr_t;  // Winsock's SOCKET
#else
using SocketHandle = int;
#endif

struct Route {
  int Status = 200;
  std::vector<std::pair<std::string, std::string>> Headers;  // sent as given
  std::string Body;
  // Answer "Range: bytes=A-B" with 206 and a correct Content-Range.
  bool HonourRange = false;
  // Content-Length to declare instead of the body's size (a larger value
  // cuts the body short, a smaller one sends more than declared).
  std::optional<int64_t> DeclaredLength;
  bool OmitLength = false;  // no Content-Length: the body ends with the connection
  // Send the head and this many body bytes, then wait for Release().
  std::optional<size_t> StallAfter;
  bool StallBeforeHead = false;  // read the request, then wait for Release()
  // Send the body in pieces of this many bytes, each on its own a
  // millisecond after the last (a slow peer; the stall above still applies).
  std::optional<size_t> Trickle;
};

struct SeenRequest {
  std::string Method;
  std::string Path;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::optional<std::string> header(std::string_view name) const;
};

class TestServer {
 public:
  TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer();

  void Add(const std::string& path, Route route);
  std::string Url(const std::string& path) const;
  uint16_t Port() const { return port_; }

  // Lets every stalled response go on (now and from now on).
  void Release();
  // Blocks until `count` responses have stalled; false after a generous
  // guard time (a failing test, not a timing assertion).
  bool WaitStalled(int count);

  std::vector<SeenRequest> Requests() const;
  int RequestsFor(const std::string& path) const;

 private:
  void acceptLoop();
  void serve(SocketHandle fd);
  void stall();

  SocketHandle listenFd_;
  uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  bool released_ = false;
  int stalled_ = 0;
  std::map<std::string, Route> routes_;
  std::vector<SeenRequest> requests_;
  std::vector<SocketHandle> openFds_;
  std::vector<std::thread> handlers_;
};

// `size` bytes of a repeating, seed-dependent pattern.
std::string patternBody(size_t size, unsigned seed = 1);

}  // namespace quill::mirror::testing
