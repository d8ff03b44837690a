// The network seams on Windows: SHA-256 over BCrypt, and the HTTP client
// over libcurl with Schannel against a plain-HTTP server on 127.0.0.1 that
// this test runs itself (Winsock, one thread per connection). Verified TLS
// is not tested here: wine's Schannel accepts an untrusted server without a
// CA file and refuses the root of one that is given, so only real Windows
// can show it; the Linux tests cover verification against nginx.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "platform/sha256.h"

namespace quill::platform {
namespace {

using namespace std::chrono_literals;

// Cycles the alphabet, e.g. n = 28 gives "abc…zab", so the body is not one repeated byte.
std::string patternBody(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Each digest is checked in one call and again fed in pieces; for the empty input no Update runs
// at all, so FinalHex must work on a fresh hasher.
TEST(WindowsSha256, KnownVectorsAndIncrementalUpdates) {
  struct Case {
    std::string data;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Sha256::HexOf(c.data).value(), c.hex);
    // Pieces that straddle the 64-byte blocks in every way.
    for (size_t piece : {1u, 63u, 64u, 65u, 4096u}) {
      auto h = Sha256::create().value();
      for (size_t i = 0; i < c.data.size(); i += piece) {
        // substr clamps the last piece: a million bytes in 4096-byte pieces ends with an Update of
        // 1,000,000 − 244 × 4096 = 576 bytes.
        h.Update(std::string_view(c.data).substr(i, piece));
      }
      EXPECT_EQ(h.FinalHex(), c.hex) << "pieces of " << piece;
    }
  }
}

// What a route sends: `head` at once (status line, headers, blank line and
// any body bytes), then, when `stall`, nothing more until Release(), then
// `rest`. The connection closes after.
struct Reply {
  std::string head;
  std::string rest;
  bool stall = false;
};

class LoopbackServer {
 public:
  LoopbackServer() {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      // The test is marked failed but construction goes on, so later calls fail on their own
      // rather than hang here.
      ADD_FAILURE() << "loopback server: " << ::WSAGetLastError();
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~LoopbackServer() {
    // Release comes first so any reply still stalled finishes; otherwise joining its serving
    // thread would block forever.
    Release();
    ::closesocket(listener_);  // ends accept()
    acceptor_.join();
    // The serving threads are joined only after the acceptor has ended, since the acceptor adds to
    // this list without the lock.
    for (auto& t : connections_) t.join();
    ::WSACleanup();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  void Add(const std::string& path, Reply reply) {
    std::lock_guard lock(mu_);
    // Adding the same path again replaces its reply.
    routes_[path] = std::move(reply);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  uint16_t Port() const { return port_; }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }
  // Blocks until `count` replies have stalled; false after a generous guard
  // (a failing test, not a timing assertion).
  bool WaitStalled(int count) {
    std::unique_lock lock(mu_);
    // The predicate also covers stalls reached before this call: stalled_ only grows, so
    // WaitStalled(2) counts a stall left from an earlier request.
    return cv_.wait_for(lock, 120s, [&] { return stalled_ >= count; });
  }

 private:
  void acceptLoop() {
    for (;;) {
      SOCKET s = ::accept(listener_, nullptr, nullptr);
      // Closing the listener in the destructor makes accept fail here, which ends the loop.
      if (s == INVALID_SOCKET) return;
      connections_.emplace_back([this, s] { serve(s); });
    }
  }
  static void sendAll(SOCKET s, std::string_view data) {
    while (!data.empty()) {
      // At most 64 KiB per send keeps the size within int; a partial send continues with the rest,
      // and an error or zero gives up silently.
      int n = ::send(s, data.data(), static_cast<int>(std::min<size_t>(data.size(), 65536)), 0);
      if (n <= 0) return;
      data.remove_prefix(static_cast<size_t>(n));
    }
  }
  void serve(SOCKET s) {
    std::string request;
    char buf[4096];
    // Reads only up to the blank line after the headers; a request body is never read.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = ::recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    size_t start = request.find(' ');
    size_t end = request.find(' ', start + 1);
    // The request line's second word: "GET /a?v=1 HTTP/1.1" gives "/a?v=1"; without a space the
    // path is empty and falls to the 404.
    std::string path = start == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    Reply reply{.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    {
      std::lock_guard lock(mu_);
      requests_.push_back(request);
      // The query is dropped for the lookup, so "/a?v=1" is served by route "/a", while requests_
      // keeps the full text.
      if (auto it = routes_.find(path.substr(0, path.find('?'))); it != routes_.end()) {
        // The reply is copied under the lock, so a later Add cannot change a reply already being
        // sent.
        reply = it->second;
      }
    }
    sendAll(s, reply.head);
    // Counts the stall and notifies so WaitStalled can see it, then holds the connection until
    // Release.
    if (reply.stall) {
      std::unique_lock lock(mu_);
      ++stalled_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return released_; });
    }
    sendAll(s, reply.rest);
    ::shutdown(s, SD_SEND);
    // After the send side is shut, reads until the client closes, so the socket is not closed with
    // input still unread.
    while (::recv(s, buf, sizeof buf, 0) > 0) {
    }
    ::closesocket(s);
  }

  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // touched by the acceptor only until joined
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Reply> routes_;
  std::vector<std::string> requests_;
  int stalled_ = 0;
  bool released_ = false;
};

// extra must end each header with "\r\n": ok200("x") gives "HTTP/1.1 200 OK\r\nContent-Length:
// 1\r\n\r\nx".
std::string ok200(std::string_view body, std::string_view extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(extra) + "\r\n" + std::string(body);
}

// Collects the whole body with no size limit; a ReadBody failure is returned in place of the
// partial body.
Result<std::string> readAll(HttpResponse& resp) {
  std::string body;
  QUILL_TRY(resp.ReadBody(HttpResponse::NoLimit, [&](std::string_view chunk) {
    body.append(chunk);
    return ok();
  }));
  return body;
}

class WindowsHttpClientTest : public ::testing::Test {
 protected:
  HttpClient client_;
  LoopbackServer server_;
  Context ctx_ = Context::background();
};

// "/a?v=1" is redirected to "/img": the response must report the final URL and only the final
// hop's headers, looked up regardless of case, and the request headers must be sent on both hops.
TEST_F(WindowsHttpClientTest, FollowsRedirectsAndStreamsTheFinalBody) {
  std::string body = patternBody(300'000);
  server_.Add("/a", {.head = "HTTP/1.1 302 Found\r\nLocation: /img\r\nX-Hop: a\r\n"
                             "Content-Length: 0\r\n\r\n"});
  server_.Add("/img", {.head = ok200(body, "X-Test: yes\r\n")});
  auto resp = client_.Get(ctx_, {server_.Url("/a?v=1"), {{"User-Agent", "QuillWSL-test"}}});
  ASSERT_TRUE(resp) << resp.error().message();
  EXPECT_EQ(resp->StatusCode(), 200);
  EXPECT_EQ(resp->Url(), server_.Url("/img"));
  EXPECT_EQ(resp->Header("x-test").value_or(""), "yes");
  EXPECT_FALSE(resp->Header("X-Hop"));
  EXPECT_EQ(resp->ContentLength(), 300'000);
  auto got = readAll(*resp);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(*got == body) << "body size " << got->size();
  auto seen = server_.Requests();
  ASSERT_EQ(seen.size(), 2u);
  for (const std::string& r : seen) {
    EXPECT_NE(r.find("\r\nUser-Agent: QuillWSL-test\r\n"), std::string::npos) << r;
  }
}

TEST_F(WindowsHttpClientTest, CancelWakesAStalledBodyAndAStalledHead) {
  std::string body = patternBody(100'000);
  std::string full = ok200(body);
  // The index just past the blank line; the head reply also carries the first 10,000 body bytes,
  // so the client stalls mid-body.
  size_t headEnd = full.find("\r\n\r\n") + 4;
  server_.Add("/body", {.head = full.substr(0, headEnd + 10'000),
                        .rest = full.substr(headEnd + 10'000),
                        .stall = true});
  // This route sends nothing before stalling, so the client is left waiting for the status line.
  server_.Add("/head", {.head = "", .rest = ok200("x"), .stall = true});

  Context ctx = ctx_.withCancel();
  auto resp = client_.Get(ctx, {server_.Url("/body"), {}});
  ASSERT_TRUE(resp) << resp.error().message();
  std::thread canceller([&] {
    // Cancels only once the server has reached the stall, so the read is blocked when the cancel
    // arrives.
    if (server_.WaitStalled(1)) ctx.cancel();
  });
  auto n = readAll(*resp);
  canceller.join();
  ASSERT_FALSE(n);
  EXPECT_TRUE(n.error().is(ErrorKind::Canceled)) << n.error().message();

  Context ctx2 = ctx_.withCancel();
  std::thread canceller2([&] {
    // Two, since the stall from the "/body" request is still counted.
    if (server_.WaitStalled(2)) ctx2.cancel();
  });
  auto head = client_.Get(ctx2, {server_.Url("/head"), {}});
  canceller2.join();
  ASSERT_FALSE(head);
  EXPECT_TRUE(head.error().is(ErrorKind::Canceled)) << head.error().message();
}

TEST_F(WindowsHttpClientTest, ResponseHeaderAndTlsHandshakeTimeouts) {
  server_.Add("/head", {.head = "", .rest = ok200("x"), .stall = true});
  // Both timeouts are short because the stalled route never answers within them, which keeps the
  // test quick.
  HttpClient quick(HttpClientOptions{.ResponseHeaderTimeout = 100ms, .TlsHandshakeTimeout = 100ms});
  auto head = quick.Get(ctx_, {server_.Url("/head"), {}});
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().message(), "timeout awaiting response headers");

  // Our plain server never answers a TLS client hello.
  auto tls = quick.Get(ctx_, {"https://127.0.0.1:" + std::to_string(server_.Port()) + "/", {}});
  ASSERT_FALSE(tls);
  EXPECT_EQ(tls.error().message(), "TLS handshake timeout");
}

TEST_F(WindowsHttpClientTest, ConnectionRefusedIsAnIoError) {
  uint16_t port;
  {
    LoopbackServer gone;
    // The port comes from a server that has already been destroyed, so nothing listens on it when
    // the request is made.
    port = gone.Port();
  }
  auto resp = client_.Get(ctx_, {"http://127.0.0.1:" + std::to_string(port) + "/x", {}});
  ASSERT_FALSE(resp);
  EXPECT_TRUE(resp.error().is(ErrorKind::Io)) << resp.error().message();
}

}  // namespace
}  // namespace quill::platform
