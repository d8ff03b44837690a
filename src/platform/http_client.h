// The HTTP(S) client: one GET at a time per response object, cancelled
// through the caller's Context, with a response-header time-out, a TLS
// handshake time-out, redirects followed (custom headers carried along) and
// certificates verified. Get returns once the final response's headers are
// in; the body is then streamed chunk by chunk into a sink, so an image of any
// size passes through a fixed-size buffer.
//
// It does not decode content encodings (the caller asks for "identity"),
// does not retry, keeps no connection pool between requests and sets no
// overall request time-out: a request ends early only through the Context or
// one of the two time-outs above.
//
// THREAD-SAFETY: an HttpClient is immutable; Get may be called from many
// threads at once. An HttpResponse belongs to one thread at a time; the
// Context it was opened with may be cancelled from any thread, which wakes a
// waiting Get or ReadBody at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "core/result.h"

namespace quill::platform {

struct HttpClientOptions {
  // From the moment the request is sent until the final response's headers
  // have arrived, per redirect hop.
  std::chrono::milliseconds ResponseHeaderTimeout{20'000};
  // From the start of the TLS handshake until it completes.
  std::chrono::milliseconds TlsHandshakeTimeout{10'000};
  // Name resolution and TCP connect.
  std::chrono::milliseconds ConnectTimeout{30'000};
  // When positive, a transfer that receives nothing for this long (rounded up
  // to whole seconds) fails with "transfer stalled"; zero leaves a stalled
  // body to the caller's token. Not counted while the body waits for ReadBody.
  std::chrono::milliseconds StallTimeout{0};
  int MaxRedirects = 10;
  // PEM file of certificates trusted in addition to the system's; empty for
  // the system store alone. On Windows (Schannel) a file is trusted instead
  // of the Windows certificate store, not beside it.
  std::string CaFile;
};

struct HttpHeader {
  std::string Name;
  std::string Value;
};

struct HttpRequest {
  std::string Url;
  std::vector<HttpHeader> Headers;  // sent on every hop of a redirect chain
};

// An open response: status and headers of the final hop, body not yet read.
// Move-only; destroying it closes the connection.
class HttpResponse {
 public:
  // Called with each piece of the body in order; an error stops the
  // transfer and is returned by ReadBody unchanged.
  using BodySink = std::function<Status(std::string_view chunk)>;
  static constexpr int64_t NoLimit = -1;

  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  HttpResponse(const HttpResponse&) = delete;
  HttpResponse& operator=(const HttpResponse&) = delete;
  ~HttpResponse();

  int StatusCode() const;
  // Headers of the final response in arrival order, names as sent.
  const std::vector<HttpHeader>& Headers() const;
  // The first header with this name (ASCII case ignored).
  std::optional<std::string_view> Header(std::string_view name) const;
  // The declared body length; -1 when the server declared none.
  int64_t ContentLength() const;
  // The address of the final hop.
  const std::string& Url() const;

  // Streams the body into `sink` until it ends or `limit` bytes have been
  // delivered (NoLimit: no bound); stopping at the limit closes the
  // connection. Returns the count delivered. Callable once.
  [[nodiscard]] quill::Result<int64_t> ReadBody(int64_t limit, const BodySink& sink);
  // Ends the transfer and releases the connection; idempotent.
  void Close();

 private:
  struct Transfer;
  friend class HttpClient;
  explicit HttpResponse(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> transfer_;
};

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});

  // Sends a GET and waits for the final response's headers. Transport
  // failures, time-outs and TLS failures are errors carrying only the cause
  // (no method or address); a cancelled or expired `ctx` returns ctx.err().
  // Any status is a successful response here; the caller judges it.
  [[nodiscard]] quill::Result<HttpResponse> Get(const Context& ctx,
                                                const HttpRequest& request) const;

  const HttpClientOptions& Options() const { return options_; }

 private:
  HttpClientOptions options_;
};

// The parts of an absolute URL that decide whether we may fetch it.
struct UrlParts {
  std::string Scheme;  // lower case
  std::string Host;    // empty when the authority names none
  std::string Port;
  bool HasUserInfo = false;  // "user@" or "user:password@", even empty
  bool HasFragment = false;  // any "#", even with nothing after it
};

// Parses an absolute URL ("scheme://authority/..."); a URL without "//"
// after the scheme, or malformed in a way the transfer would refuse, fails.
[[nodiscard]] quill::Result<UrlParts> ParseUrl(std::string_view url);

}  // namespace quill::platform
