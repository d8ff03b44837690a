// HttpClient over libcurl (OpenSSL on Linux, Schannel and the Windows
// certificate store on Windows). Each response owns one easy handle inside
// its own multi handle, so cancelling the Context can wake the waiting loop
// with curl_multi_wakeup and the loop returns at once, even while the server
// sends nothing. The two time-outs curl lacks are kept here: the TLS clock
// starts when curl hands us the TLS context of a new connection (TLS
// libraries that offer none, such as Schannel, leave the handshake to the
// connect time-out), the header clock when curl is about to send the
// request.
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>

#include "core/format.h"
#include "core/strings.h"
#include "platform/http_client.h"
#include "platform/http_url_syntax.h"

namespace quill::platform {

namespace {

using Clock = std::chrono::steady_clock;

Status initCurl() {
  // Thread-safe static initialisation runs curl_global_init exactly once.
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) {
    return fail(Error(std::string("initialise libcurl: ") + curl_easy_strerror(rc), ErrorKind::Io));
  }
  return ok();
}

// Wakes a transfer's poll from the cancelling thread. The Context callback
// holds its own reference and may run after the transfer has ended, so the
// transfer detaches its multi handle before cleaning it up.
class Waker {
 public:
  explicit Waker(CURLM* multi) : multi_(multi) {}
  void signal() {
    std::lock_guard lock(mu_);
    // Also wakes a poll that starts later, so no cancellation is missed.
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }
  void detach() {
    std::lock_guard lock(mu_);
    multi_ = nullptr;
  }

 private:
  std::mutex mu_;
  CURLM* multi_;
};

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::optional<int64_t> parseDecimal(std::string_view s) {
  s = core::trimSpace(s);
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
  return value;
}

}  // namespace

struct HttpResponse::Transfer {
  enum class Goal { Headers, BodyEnd };

  Transfer(Context context, HttpClientOptions opts)
      : ctx(std::move(context)), options(std::move(opts)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() { release(); }

  Context ctx;
  HttpClientOptions options;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* requestHeaders = nullptr;
  std::shared_ptr<Waker> waker;
  Context::Callback cancelHook;
  char errorText[CURL_ERROR_SIZE] = {};

  // The head of the response currently being received; reset by every
  // status line so that only the final hop's headers remain.
  std::vector<HttpHeader> headers;
  int blockStatus = 0;
  bool blockHasLocation = false;
  bool headersDone = false;
  int status = 0;
  int64_t contentLength = -1;
  std::string url;

  std::optional<Clock::time_point> tlsDeadline;
  bool tlsClockFromTimings = false;
  std::optional<Clock::time_point> headerDeadline;

  const BodySink* sink = nullptr;
  int64_t remaining = NoLimit;
  int64_t delivered = 0;
  bool bodyRead = false;
  bool limitReached = false;
  bool paused = false;
  std::optional<Error> sinkError;

  bool finished = false;
  CURLcode result = CURLE_OK;

  Status setup(const HttpRequest& request);
  Status drive(Goal goal);
  bool handshaking() const;
  void completeHead();
  void release();
  Error transferError() const;
  bool reached(Goal goal) const {
    return goal == Goal::Headers ? headersDone : (finished || limitReached || sinkError);
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static size_t onBody(char* data, size_t size, size_t count, void* user);
  static int onRequestReady(void* user, char*, char*, int, int);
  static CURLcode onTlsStart(CURL*, void*, void* user);
  void endOfHeaderBlock();
};

Status HttpResponse::Transfer::setup(const HttpRequest& request) {
  for (const auto& h : request.Headers) {
    if (h.Name.empty() || hasLineBreak(h.Name) || hasLineBreak(h.Value) ||
        h.Name.find(':') != std::string::npos) {
      return fail(Error("invalid request header " + quote(h.Name), ErrorKind::InvalidArgument));
    }
    // "Name;" is curl's way to send a header with an empty value.
    std::string line = h.Value.empty() ? h.Name + ";" : h.Name + ": " + h.Value;
    curl_slist* next = curl_slist_append(requestHeaders, line.c_str());
    if (next == nullptr) return fail(Error("out of memory", ErrorKind::Io));
    requestHeaders = next;
  }
  if (core::containsNul(request.Url)) {
    return fail(Error("URL contains a NUL byte", ErrorKind::InvalidArgument));
  }

  easy = curl_easy_init();
  multi = curl_multi_init();
  if (easy == nullptr || multi == nullptr) return fail(Error("initialise transfer", ErrorKind::Io));

  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, request.Url.c_str());
  set(CURLOPT_ERRORBUFFER, errorText);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, options.MaxRedirects > 0 ? 1L : 0L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(std::max(options.MaxRedirects, 0)));
  set(CURLOPT_HTTPHEADER, requestHeaders);
  set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_PREREQFUNCTION, &Transfer::onRequestReady);
  set(CURLOPT_PREREQDATA, this);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  // One stream per connection gains nothing from HTTP/2, and HTTP/1.1 keeps
  // the pause-until-ReadBody hand-over on curl's simplest path.
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Chunks of up to 64 KiB reach the body sink.
  set(CURLOPT_BUFFERSIZE, 65'536L);
  if (!options.CaFile.empty()) set(CURLOPT_CAINFO, options.CaFile.c_str());
#ifdef _WIN32
  // Schannel checks revocation too; a mirror whose CA publishes no
  // reachable list (or a network that blocks it) must not fail for that.
  set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
#endif
  // curl's connect time-out covers resolving, TCP and TLS together; our own
  // TLS clock is the tighter bound on the handshake.
  auto connectLimit =
      options.ConnectTimeout + std::max(options.TlsHandshakeTimeout, std::chrono::milliseconds(0));
  if (connectLimit.count() > 0)
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
  if (options.StallTimeout.count() > 0) {
    // curl skips this check while the transfer is paused for ReadBody.
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>((options.StallTimeout.count() + 999) / 1000));
  }
  if (rc != CURLE_OK) {
    return fail(Error(std::string("configure transfer: ") + curl_easy_strerror(rc), ErrorKind::Io));
  }
  // Without TLS context callbacks (Schannel) the clock starts when the
  // transfer's timings show a TCP connection whose TLS is not done yet.
  if (options.TlsHandshakeTimeout.count() > 0) {
    if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Transfer::onTlsStart) == CURLE_OK) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    } else {
      tlsClockFromTimings = true;
    }
  }

  waker = std::make_shared<Waker>(multi);
  if (CURLMcode mc = curl_multi_add_handle(multi, easy); mc != CURLM_OK) {
    return fail(Error(std::string("start transfer: ") + curl_multi_strerror(mc), ErrorKind::Io));
  }
  cancelHook = ctx.onDone([w = waker] { w->signal(); });
  return ok();
}

Status HttpResponse::Transfer::drive(Goal goal) {
  for (;;) {
    if (auto err = ctx.err()) return fail(*err);
    int running = 0;
    if (CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
      return fail(Error(curl_multi_strerror(mc), ErrorKind::Io));
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        finished = true;
        result = msg->data.result;
      }
    }
    if (reached(goal)) return ok();
    if (finished) {
      if (result != CURLE_OK) return fail(transferError());
      // A response that ended without a blank line after its head (an
      // HTTP/0.9 style answer): what we have is the whole head.
      headersDone = true;
      return ok();
    }

    auto now = Clock::now();
    if (tlsClockFromTimings && !tlsDeadline && !headerDeadline && handshaking()) {
      tlsDeadline = now + options.TlsHandshakeTimeout;
    }
    if (tlsDeadline && now >= *tlsDeadline) {
      return fail(Error("TLS handshake timeout", ErrorKind::Io));
    }
    if (headerDeadline && now >= *headerDeadline) {
      return fail(Error("timeout awaiting response headers", ErrorKind::Io));
    }
    long waitMs = -1;
    curl_multi_timeout(multi, &waitMs);
    // Also bounds the wait when curl has nothing scheduled, so a missed
    // wake-up can never hang the loop.
    if (waitMs < 0 || waitMs > 1000) waitMs = 1000;
    for (const auto& deadline : {tlsDeadline, headerDeadline}) {
      if (!deadline) continue;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count();
      waitMs = std::min<long>(waitMs, static_cast<long>(std::max<int64_t>(left, 0)));
    }
    if (CURLMcode mc = curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
        mc != CURLM_OK) {
      return fail(Error(curl_multi_strerror(mc), ErrorKind::Io));
    }
  }
}

// True while an https hop has its TCP connection but no TLS session yet:
// curl records the peer's address once TCP is connected, and the TLS
// connect time once the handshake is done. After a redirect the address
// may still be the previous hop's, so the clock can start while the next
// hop is still connecting; it is then a little early, never missing.
bool HttpResponse::Transfer::handshaking() const {
  const char* scheme = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr ||
      !core::equalFoldAscii(scheme, "https")) {
    return false;
  }
  char* peer = nullptr;
  curl_off_t secured = 0;
  curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &peer);
  curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &secured);
  return peer != nullptr && *peer != '\0' && secured == 0;
}

void HttpResponse::Transfer::completeHead() {
  if (status == 0) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    status = static_cast<int>(code);
  }
  // A transfer coding (chunked) makes any declared length meaningless.
  bool coded = false;
  std::optional<int64_t> declared;
  for (const auto& h : headers) {
    if (core::equalFoldAscii(h.Name, "Transfer-Encoding")) coded = true;
    if (core::equalFoldAscii(h.Name, "Content-Length") && !declared)
      declared = parseDecimal(h.Value);
  }
  contentLength = (!coded && declared) ? *declared : -1;
  const char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    url = effective;
  }
}

void HttpResponse::Transfer::release() {
  cancelHook.reset();
  if (waker) waker->detach();
  if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (multi != nullptr) curl_multi_cleanup(multi);
  if (requestHeaders != nullptr) curl_slist_free_all(requestHeaders);
  easy = nullptr;
  multi = nullptr;
  requestHeaders = nullptr;
}

Error HttpResponse::Transfer::transferError() const {
  std::string text = errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(result);
  if (result == CURLE_OPERATION_TIMEDOUT && options.StallTimeout.count() > 0 &&
      text.starts_with("Operation too slow")) {
    text = "transfer stalled: nothing received for " +
           std::to_string((options.StallTimeout.count() + 999) / 1000) + " s";
  }
  return Error(std::move(text), ErrorKind::Io);
}

size_t HttpResponse::Transfer::onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  // Lines after the final head are trailers of a chunked body.
  if (t->headersDone) return total;
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.starts_with("HTTP/")) {
    t->headers.clear();
    t->blockHasLocation = false;
    auto parts = core::fields(line);
    t->blockStatus = parts.size() >= 2 ? static_cast<int>(parseDecimal(parts[1]).value_or(0)) : 0;
    return total;
  }
  if (line.empty()) {
    t->endOfHeaderBlock();
    return total;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded continuation of the previous header.
    if (!t->headers.empty()) {
      t->headers.back().Value += " ";
      t->headers.back().Value += core::trimSpace(line);
    }
    return total;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return total;
  HttpHeader h{std::string(core::trimSpace(line.substr(0, colon))),
               std::string(core::trimSpace(line.substr(colon + 1)))};
  if (core::equalFoldAscii(h.Name, "Location") && !h.Value.empty()) t->blockHasLocation = true;
  t->headers.push_back(std::move(h));
  return total;
}

void HttpResponse::Transfer::endOfHeaderBlock() {
  int code = blockStatus;
  if (code >= 100 && code < 200) return;  // interim answer; the real one follows
  // curl follows every 3xx that names a Location (and fails once past the
  // redirect limit), so such a head is never the final one.
  if (code >= 300 && code < 400 && blockHasLocation && options.MaxRedirects > 0) {
    headerDeadline.reset();
    return;
  }
  status = code;
  headersDone = true;
  headerDeadline.reset();
  tlsDeadline.reset();
}

size_t HttpResponse::Transfer::onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t total = size * count;
  if (t->limitReached || t->sinkError) return 0;  // ends the transfer
  if (t->sink == nullptr) {
    // Body bytes that came with the head: curl keeps them until ReadBody.
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  size_t take = total;
  if (t->remaining >= 0 && static_cast<uint64_t>(t->remaining) < take) {
    take = static_cast<size_t>(t->remaining);
  }
  if (take > 0) {
    Status st;
    try {
      st = (*t->sink)(std::string_view(data, take));
    } catch (const std::exception& e) {
      st = fail(Error(std::string("body sink: ") + e.what()));
    } catch (...) {
      st = fail(Error("body sink failed"));
    }
    if (!st) {
      t->sinkError = st.error();
      return 0;
    }
    t->delivered += static_cast<int64_t>(take);
    if (t->remaining >= 0) t->remaining -= static_cast<int64_t>(take);
  }
  if (t->remaining == 0) {
    t->limitReached = true;
    return take == total ? total : 0;
  }
  return total;
}

int HttpResponse::Transfer::onRequestReady(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->tlsDeadline.reset();
  if (t->options.ResponseHeaderTimeout.count() > 0) {
    t->headerDeadline = Clock::now() + t->options.ResponseHeaderTimeout;
  }
  return CURL_PREREQFUNC_OK;
}

CURLcode HttpResponse::Transfer::onTlsStart(CURL*, void*, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->tlsDeadline = Clock::now() + t->options.TlsHandshakeTimeout;
  return CURLE_OK;
}

HttpResponse::HttpResponse(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::StatusCode() const { return transfer_ ? transfer_->status : 0; }

const std::vector<HttpHeader>& HttpResponse::Headers() const {
  static const std::vector<HttpHeader> none;
  return transfer_ ? transfer_->headers : none;
}

std::optional<std::string_view> HttpResponse::Header(std::string_view name) const {
  for (const auto& h : Headers()) {
    if (core::equalFoldAscii(h.Name, name)) return std::string_view(h.Value);
  }
  return std::nullopt;
}

int64_t HttpResponse::ContentLength() const { return transfer_ ? transfer_->contentLength : -1; }

const std::string& HttpResponse::Url() const {
  static const std::string none;
  return transfer_ ? transfer_->url : none;
}

Result<int64_t> HttpResponse::ReadBody(int64_t limit, const BodySink& sink) {
  if (!transfer_ || transfer_->easy == nullptr) {
    return fail(Error("read body: response closed", ErrorKind::InvalidArgument));
  }
  Transfer& t = *transfer_;
  if (t.bodyRead) return fail(Error("read body: already read", ErrorKind::InvalidArgument));
  t.bodyRead = true;
  if (limit == 0) return int64_t{0};

  t.sink = &sink;
  t.remaining = limit < 0 ? NoLimit : limit;
  struct SinkReset {
    Transfer& t;
    ~SinkReset() { t.sink = nullptr; }
  } sinkReset{t};

  if (t.paused) {
    t.paused = false;
    // May deliver the held bytes to the sink right here; failures surface
    // through the transfer's own result below.
    curl_easy_pause(t.easy, CURLPAUSE_CONT);
  }
  Status driven = t.reached(Transfer::Goal::BodyEnd) ? ok() : t.drive(Transfer::Goal::BodyEnd);
  if (t.sinkError) return fail(*t.sinkError);
  if (t.limitReached) {
    // Nothing more is wanted: drop the connection now, not when the
    // response object goes away.
    t.release();
    return t.delivered;
  }
  if (!driven) return fail(driven.error());
  if (t.result != CURLE_OK) return fail(t.transferError());
  return t.delivered;
}

void HttpResponse::Close() {
  if (transfer_) transfer_->release();
}

Result<HttpResponse> HttpClient::Get(const Context& ctx, const HttpRequest& request) const {
  QUILL_TRY(initCurl());
  if (auto err = ctx.err()) return fail(*err);
  auto transfer = std::make_unique<HttpResponse::Transfer>(ctx, options_);
  QUILL_TRY(transfer->setup(request));
  QUILL_TRY(transfer->drive(HttpResponse::Transfer::Goal::Headers));
  transfer->completeHead();
  return HttpResponse(std::move(transfer));
}

namespace detail {

Result<std::string> checkUrlSyntax(std::string_view url) {
  QUILL_TRY(initCurl());
  if (core::containsNul(url))
    return fail(Error("URL contains a NUL byte", ErrorKind::InvalidArgument));
  CURLU* handle = curl_url();
  if (handle == nullptr) return fail(Error("out of memory", ErrorKind::Io));
  std::string text(url);
  CURLUcode rc = curl_url_set(handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(handle);
    return fail(Error(curl_url_strerror(rc), ErrorKind::InvalidArgument));
  }
  char* scheme = nullptr;
  rc = curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
  std::string lowered = (rc == CURLUE_OK && scheme) ? core::toLowerAscii(scheme) : std::string();
  curl_free(scheme);
  curl_url_cleanup(handle);
  if (lowered.empty()) return fail(Error("URL has no scheme", ErrorKind::InvalidArgument));
  return lowered;
}

}  // namespace detail

}  // namespace quill::platform
