// Probing and ranking of sources.
#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/format.h"
#include "core/strings.h"
#include "mirror/downloader.h"

namespace quill::mirror {

namespace {

// At most four probes run at once; the other workers' threads exist but wait in Slots::acquire.
constexpr int kProbeSlots = 4;
constexpr double kUnknownSize = 33'554'432;  // 32 MiB stands in for an unknown size

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// Reads one decimal integer (optional sign, leading blanks skipped) the way a
// scanf-style "%d" does; advances `s` past it.
std::optional<int64_t> scanInt(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  // Parsed as unsigned, so a second sign as in "+-5" or a missing digit fails, and values over
  // UINT64_MAX give an error code.
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end == digits.data()) return std::nullopt;
  if (magnitude > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  int64_t value = static_cast<int64_t>(magnitude);
  return negative ? -value : value;
}

bool expect(std::string_view& s, std::string_view literal) {
  if (!s.starts_with(literal)) return false;
  s.remove_prefix(literal.size());
  return true;
}

// "bytes FIRST-LAST/TOTAL"; text after TOTAL is ignored, as a scanf-style
// reader would.
struct ContentRange {
  int64_t first, last, total;
};
// Blanks are skipped only before numbers: "bytes 0-262143/8000000" gives {0, 262143, 8000000},
// while "bytes 0 -99/100" and a "*" total fail.
std::optional<ContentRange> parseContentRange(std::string_view s) {
  if (!expect(s, "bytes")) return std::nullopt;
  auto first = scanInt(s);
  if (!first || !expect(s, "-")) return std::nullopt;
  auto last = scanInt(s);
  if (!last || !expect(s, "/")) return std::nullopt;
  auto total = scanInt(s);
  if (!total) return std::nullopt;
  return ContentRange{*first, *last, *total};
}

// Turns for the probe workers; a waiter gives up when the token ends.
class Slots {
 public:
  explicit Slots(int count) : free_(count) {}
  bool acquire(const Context& ctx) {
    std::unique_lock lock(mu_);
    // Wakes on a free slot or a finished token; the done check comes first, so a cancelled waiter
    // takes no slot even when one is free.
    cv_.wait(lock, [&] { return free_ > 0 || ctx.done(); });
    if (ctx.done()) return false;
    --free_;
    return true;
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      ++free_;
    }
    cv_.notify_one();
  }
  void wakeAll() {
    // Taking the lock orders this with a waiter between its check and wait.
    { std::lock_guard lock(mu_); }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int free_;
};

}  // namespace

// Example: 10,000,000 bytes at 2,000,000 B/s with 0.2 s latency scores 5.2; an unknown size at
// 1,048,576 B/s scores 32 plus the latency.
double ProbeResult::score() const {
  if (BytesPerSecond <= 0) return 1e30;
  double size = Size > 0 ? static_cast<double>(Size) : kUnknownSize;
  return size / BytesPerSecond + seconds(Latency);
}

std::vector<ProbeResult> Rank(const std::vector<ProbeResult>& results) {
  std::vector<ProbeResult> usable;
  for (const auto& r : results) {
    if (r.Error.empty() && r.BytesPerSecond > 0) usable.push_back(r);
  }
  // Stable, so equal scores keep the input order, which for Probe's output is completion order.
  std::stable_sort(usable.begin(), usable.end(), [](const ProbeResult& a, const ProbeResult& b) {
    return a.score() < b.score();
  });
  return usable;
}

Downloader Downloader::New(std::shared_ptr<const platform::HttpClient> client) {
  Downloader d;
  d.Client = client ? std::move(client)
                    : std::make_shared<const platform::HttpClient>(
                          platform::HttpClientOptions{.StallTimeout = StallTimeout});
  return d;
}

Result<platform::HttpResponse> Downloader::request(const Context& ctx,
                                                   const platform::HttpClient& client,
                                                   int64_t sample, const Source& source) const {
  platform::HttpRequest req;
  req.Url = source.URL;
  req.Headers = {{"User-Agent", std::string(UserAgent)}, {"Accept-Encoding", "identity"}};
  // The end is inclusive: a sample of 262,144 asks for "bytes=0-262143".
  if (sample > 0) req.Headers.push_back({"Range", format("bytes=0-%d", sample - 1)});

  QUILL_ASSIGN_OR_RETURN(platform::HttpResponse resp, client.Get(ctx, req));
  int status = resp.StatusCode();
  // 206 counts only when a range was asked for; a sampled request answered with a full 200 is
  // still accepted.
  if (status != 200 && !(status == 206 && sample > 0)) {
    resp.Close();
    return fail(format("HTTP %d", status));
  }
  // Matched ignoring case anywhere in the value, so "Text/HTML; charset=utf-8" is refused; a
  // missing header passes.
  if (auto type = resp.Header("Content-Type");
      type && core::toLowerAscii(*type).find("text/html") != std::string::npos) {
    resp.Close();
    return fail("HTML page returned instead of a rootfs image");
  }
  return resp;
}

ProbeResult Downloader::probe(const Context& ctx, const Source& source) const {
  ProbeResult r;
  r.Source = source;
  // Every request and read of this probe runs under this token, bounded by ProbeTimeout.
  Context probeCtx = ctx.withTimeout(ProbeTimeout);
  // Ends the child token (and its timer entry) on every way out.
  struct Release {
    const Context& c;
    ~Release() { c.cancel(); }
  } release{probeCtx};

  if (!Client) {
    r.Error = "no HTTP client";
    return r;
  }
  auto started = Now();
  auto resp = request(probeCtx, *Client, ProbeBytes, source);
  r.Latency = Now() - started;
  if (!resp) {
    r.Error = resp.error().message();
    return r;
  }
  // Under 206 Content-Length is only the slice's length, so it is replaced below by the total from
  // Content-Range.
  r.Size = resp->ContentLength();
  if (resp->StatusCode() == 206) {
    auto range = parseContentRange(resp->Header("Content-Range").value_or(""));
    // The range must start at 0 and end inside the total: "bytes 0-262143/1000" is refused because
    // 262143 ≥ 1000.
    if (!range || range->first != 0 || range->last < 0 || range->last >= range->total) {
      r.Error = "invalid Content-Range";
      return r;
    }
    r.Size = range->total;
  }

  auto readStarted = Now();
  auto read = resp->ReadBody(ProbeBytes, [](std::string_view) { return ok(); });
  if (!read) {
    r.Error = read.error().message();
    return r;
  }
  if (*read == 0) {
    r.Error = "empty response";
    return r;
  }
  // Clamped to 1 ms, so 262,144 bytes that arrived with the headers give at most 262,144,000 B/s
  // instead of a division by zero.
  double elapsed = std::max(seconds(Now() - readStarted), 0.001);
  r.BytesPerSecond = static_cast<double>(*read) / elapsed;
  return r;
}

std::vector<ProbeResult> Downloader::Probe(const Context& ctx, const std::vector<Source>& sources,
                                           const ResultCallback& report) const {
  // Shared with the cancellation hook, which may still be running on the
  // cancelling thread when this call returns.
  auto slots = std::make_shared<Slots>(kProbeSlots);
  // The hook wakes workers blocked in acquire once the token ends; it is held in `wake` for the
  // rest of the call.
  Context::Callback wake = ctx.onDone([slots] { slots->wakeAll(); });

  std::mutex mu;  // guards `results` and serialises `report`
  std::vector<ProbeResult> results;
  {
    std::vector<std::jthread> workers;
    for (const Source& source : sources) {
      if (!source.Enabled) continue;
      // `source` is copied per worker; the rest is captured by reference, which holds because
      // every jthread joins at the closing brace before these locals end.
      workers.emplace_back([&, source] {
        // A worker refused a turn after cancellation adds no result.
        if (!slots->acquire(ctx)) return;
        ProbeResult r = probe(ctx, source);
        {
          std::lock_guard lock(mu);
          results.push_back(std::move(r));
          // Push and report happen under one lock, so back() is this worker's result and reports
          // never overlap.
          if (report) report(results.back());
        }
        slots->release();
      });
    }
  }  // joins every worker
  return results;
}

}  // namespace quill::mirror
