// The mirror installer's network half: probe every enabled source with one
// short ranged request, rank them by estimated time to fetch the image,
// download from the best one (falling back to the next on failure) while
// hashing every byte, and hand the verified archive to an import callback
// exactly once.
//
// It does not import anything itself (the caller passes the import), keeps
// no state between calls and never resumes a download: every attempt starts
// from byte 0 and every installation probes afresh.
//
// THREAD-SAFETY: a Downloader is not changed after New, so one may serve
// several calls on several threads. Probe calls its `report` on its own
// worker threads, one call at a time, holding a lock shared by the workers
// of that call: a report must be short and must not call back into Probe.
// Download and Install report progress on the calling thread; Install's
// probe-result callback comes from the probe workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/result.h"
#include "core/version.h"
#include "mirror/config.h"
#include "mirror/digest_list.h"
#include "platform/http_client.h"

namespace quill::mirror {

// Named ProbeResult rather than Result so that quill::Result<T> stays usable
// inside this namespace.
struct ProbeResult {
  mirror::Source Source;
  std::chrono::nanoseconds Latency{0};  // until the headers came (or the request failed)
  double BytesPerSecond = 0;            // 0 when the probe failed
  int64_t Size = -1;                    // announced image size; -1 or 0 when unknown
  std::string Error;                    // empty on success

  // Estimated seconds to fetch the whole image; lower is better, 1e30 for a
  // source without measured throughput.
  double score() const;
};

// Phases of an installation as reported through Progress::Phase.
namespace phase {
inline constexpr std::string_view Probing = "probing";
inline constexpr std::string_view Downloading = "downloading";
inline constexpr std::string_view Fallback = "fallback";
inline constexpr std::string_view Verified = "verified";
inline constexpr std::string_view Importing = "importing";
inline constexpr std::string_view Done = "done";
}  // namespace phase

struct Progress {
  std::string Phase;
  std::string Source;   // the source's Name; empty when none
  std::string Message;  // the failure, in "fallback" reports
  int Attempt = 0;      // 1-based rank of the source while downloading
  int64_t Done = 0;     // bytes received so far
  int64_t Total = 0;    // bytes expected; -1 or 0 when undeclared

  friend bool operator==(const Progress&, const Progress&) = default;
};

using ResultCallback = std::function<void(const ProbeResult&)>;
using ProgressCallback = std::function<void(const Progress&)>;
// Imports the verified archive; a cancelled token may only stop the waiting.
using ImportArchive = std::function<Status(const Context&, const std::filesystem::path& archive)>;

// "QuillWSL/" and the project version.
inline constexpr std::string_view UserAgent = QUILL_PROJECT_NAME "/" QUILL_VERSION;

// The usable results (no error, throughput measured) ordered by score,
// equal scores keeping their input order. The input is not changed.
std::vector<ProbeResult> Rank(const std::vector<ProbeResult>& results);

struct Downloader {
  using Clock = std::chrono::steady_clock;

  std::shared_ptr<const platform::HttpClient> Client;
  std::chrono::nanoseconds ProbeTimeout = std::chrono::seconds(5);
  int64_t ProbeBytes = 262'144;
  int64_t MaxBytes = 8'589'934'592;
  // Where Install reads the digest of a configuration that sets none. Only
  // an https address is fetched.
  DigestList Published = PublishedDigestList();
  // The clock used for latency, throughput and progress throttling.
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };

  // A source that sends nothing for this long fails, and the next one is
  // tried, rather than holding the install for ever.
  static constexpr std::chrono::seconds StallTimeout{30};

  // A downloader over `client`, or over a new client with the default
  // time-outs (20 s for response headers, 10 s for TLS handshakes) and
  // StallTimeout when null.
  static Downloader New(std::shared_ptr<const platform::HttpClient> client = nullptr);

  // GET of the source's URL with our User-Agent and no content coding; with
  // `sample` > 0 only the first `sample` bytes are asked for. Refuses a
  // status other than 200 (or 206 when sampling) and HTML pages.
  [[nodiscard]] Result<platform::HttpResponse> request(const Context& ctx,
                                                       const platform::HttpClient& client,
                                                       int64_t sample, const Source& source) const;

  // Measures one source within ProbeTimeout; failures land in Error.
  ProbeResult probe(const Context& ctx, const Source& source) const;

  // Probes the enabled sources, at most 4 at a time, and returns the results
  // in completion order, calling `report` (may be empty) for each as it
  // arrives. After a cancellation sources still waiting for a turn give no
  // result; Probe returns only when every worker has ended.
  std::vector<ProbeResult> Probe(const Context& ctx, const std::vector<Source>& sources,
                                 const ResultCallback& report) const;

  // Downloads one source into `path` (created exclusively, 0600) and checks
  // its digest against `expected`. `progress` is the record to advance.
  [[nodiscard]] Status download(const Context& ctx, const Source& source,
                                const std::string& expected, const std::filesystem::path& path,
                                Progress progress, const ProgressCallback& report) const;

  // Downloads from the ranked results in turn into "rootfs-N.tar.gz" in
  // `dir` until one verifies; returns its path. A local file error stops at
  // once without trying other sources.
  [[nodiscard]] Result<std::filesystem::path> Download(const Context& ctx,
                                                       const std::vector<ProbeResult>& results,
                                                       const std::string& expected,
                                                       const std::filesystem::path& dir,
                                                       const ProgressCallback& report) const;

  // The digest Published lists for its file, in lower case, fetched over
  // https and verified TLS (no redirect to plain HTTP); the error names the
  // list's address and the cause. A cancelled `ctx` returns its error.
  [[nodiscard]] Result<std::string> publishedDigest(const Context& ctx) const;

  // Validates, reads the publisher's digest when the configuration has none
  // (failing before any request for the image when it cannot), probes,
  // downloads into a new "quill-wsl-rootfs-*" folder in
  // `tempParent` (the system's temporary folder when empty) and imports once.
  // The folder is removed on every way out except after an import
  // interrupted by cancellation, whose error names the archive left behind.
  [[nodiscard]] Status Install(const Context& ctx, const Config& config,
                               const std::filesystem::path& tempParent,
                               const ImportArchive& importArchive, const ResultCallback& result,
                               const ProgressCallback& progress) const;
};

}  // namespace quill::mirror
