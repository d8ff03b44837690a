// Downloading one source, and falling back across the ranked sources.
#include <optional>

#include "core/files.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/strings.h"
#include "mirror/downloader.h"
#include "platform/sha256.h"

namespace quill::mirror {

namespace fs = std::filesystem;

namespace {

// Throttle for ProgressWriter: with writes at 0, 40, 90 and 130 ms, reports go out at 0 and 130
// ms, since 130 − 0 ≥ 100.
constexpr auto kReportEvery = std::chrono::milliseconds(100);

// Why one download attempt failed. `Local` marks failures of our own file
// (creating, writing, closing), which would recur with every other source.
struct AttemptFailure {
  // The cause handed back to the caller; Download prefixes it with the source's name unless Local
  // stops the loop.
  quill::Error Error;
  bool Local = false;
  bool CreatedFile = false;  // the partial file is ours to delete
};

// The archive file and the digest, fed the same bytes.
class ArchiveSink {
 public:
  ArchiveSink(core::File file, platform::Sha256 digest)
      : file_(std::move(file)), digest_(std::move(digest)) {}

  // The hash is updated only after the file write succeeds, so the digest covers exactly the bytes
  // on disk.
  Status write(std::string_view bytes) {
    QUILL_TRY(file_.write(bytes));
    digest_.Update(bytes);
    return ok();
  }

  Status close() { return file_.close(); }

  std::string digestHex() { return digest_.FinalHex(); }

 private:
  core::File file_;
  platform::Sha256 digest_;
};

// Advances a Progress record with every write and reports it at most once
// per 100 ms; the first write always reports.
class ProgressWriter {
 public:
  // Holds references only: the sink, record, callback and clock must outlive the writer, as the
  // locals and parameters of downloadOnce do.
  ProgressWriter(ArchiveSink& dest, Progress& progress, const ProgressCallback& report,
                 const std::function<Downloader::Clock::time_point()>& now)
      : dest_(dest), progress_(progress), report_(report), now_(now) {}

  Result<size_t> Write(std::string_view bytes) {
    QUILL_TRY(dest_.write(bytes));
    progress_.Done += static_cast<int64_t>(bytes.size());
    if (report_) {
      auto t = now_();
      if (!last_ || t - *last_ >= kReportEvery) {
        report_(progress_);
        last_ = t;
      }
    }
    return bytes.size();
  }

 private:
  ArchiveSink& dest_;
  Progress& progress_;
  const ProgressCallback& report_;
  const std::function<Downloader::Clock::time_point()>& now_;
  std::optional<Downloader::Clock::time_point> last_;
};

// One attempt on one source, tagging each failure as remote or local and with whether the file was
// created, so Download knows whether to delete it and whether to try the next source.
std::expected<void, AttemptFailure> downloadOnce(const Downloader& d, const Context& ctx,
                                                 const Source& source, const std::string& expected,
                                                 const fs::path& path, Progress progress,
                                                 const ProgressCallback& report) {
  bool created = false;
  auto remote = [&created](quill::Error e) {
    return std::unexpected(AttemptFailure{std::move(e), false, created});
  };
  auto local = [&created](quill::Error e) {
    return std::unexpected(AttemptFailure{std::move(e), true, created});
  };

  if (!d.Client) return remote(quill::Error("no HTTP client"));
  auto resp = d.request(ctx, *d.Client, 0, source);
  if (!resp) return remote(resp.error());
  int64_t declared = resp->ContentLength();
  // A declared length over the cap is refused before any file exists; -1 or 0 (undeclared) passes
  // and is checked after reading.
  if (declared > d.MaxBytes) return remote(quill::Error("image exceeds maximum download size"));

  // An existing file at `path` makes this a local failure with `created` still false, so Download
  // leaves that file alone.
  auto file = core::createExclusive(path, 0600);
  if (!file) return local(file.error());
  created = true;
  auto digest = platform::Sha256::create();
  if (!digest) return local(digest.error());
  ArchiveSink sink(std::move(*file), std::move(*digest));

  progress.Total = declared;
  ProgressWriter writer(sink, progress, report, d.Now);
  std::optional<quill::Error> writeError;
  // Reading up to one byte past MaxBytes lets an oversized body show up as received > MaxBytes
  // below.
  auto copied = resp->ReadBody(d.MaxBytes + 1, [&](std::string_view chunk) -> Status {
    if (auto n = writer.Write(chunk); !n) {
      // Kept aside because ReadBody also fails when the callback fails; checked first, a disk
      // error is reported as local rather than as a fault of the source.
      writeError = n.error();
      return fail(n.error());
    }
    return ok();
  });
  resp->Close();
  Status closed = sink.close();
  if (writeError) return local(*writeError);
  if (!copied) return remote(copied.error());
  if (!closed) return local(closed.error());

  int64_t received = *copied;
  if (received > d.MaxBytes) return remote(quill::Error("image exceeds maximum download size"));
  if (received == 0) return remote(quill::Error("empty image"));
  // Sends the final byte count, which the 100 ms throttle may have held back.
  if (report) report(progress);

  std::string got = sink.digestHex();
  // Compared ignoring case, so the digests match whichever case each hex string is written in.
  if (!core::equalFoldAscii(got, expected)) {
    return remote(quill::Error(format("SHA-256 mismatch: expected %s, got %s", expected, got)));
  }
  if (report) {
    // A fresh record: Message is empty and Total equals the bytes received even when the server
    // declared no length.
    Progress verified;
    verified.Phase = phase::Verified;
    verified.Source = source.Name;
    verified.Attempt = progress.Attempt;
    verified.Done = received;
    verified.Total = received;
    report(verified);
  }
  return {};
}

}  // namespace

Status Downloader::download(const Context& ctx, const Source& source, const std::string& expected,
                            const fs::path& path, Progress progress,
                            const ProgressCallback& report) const {
  auto done = downloadOnce(*this, ctx, source, expected, path, std::move(progress), report);
  if (!done) return fail(std::move(done.error().Error));
  return ok();
}

Result<fs::path> Downloader::Download(const Context& ctx, const std::vector<ProbeResult>& results,
                                      const std::string& expected, const fs::path& dir,
                                      const ProgressCallback& report) const {
  // Anything that does not decode to 32 bytes, i.e. 64 hex characters, fails before any request is
  // made.
  auto bytes = platform::decodeHex(expected);
  if (!bytes || bytes->size() != 32) return fail("a valid SHA-256 digest is required");
  std::vector<ProbeResult> ranked = Rank(results);
  if (ranked.empty()) return fail("no reachable mirror; check probe results");

  std::vector<std::string> failures;
  for (size_t i = 0; i < ranked.size(); ++i) {
    const Source& source = ranked[i].Source;
    // The 1-based rank also names the file, so attempts write rootfs-1.tar.gz, rootfs-2.tar.gz and
    // so on, never a name an earlier attempt used.
    int attempt = static_cast<int>(i) + 1;
    if (auto err = ctx.err()) return fail(*err);

    Progress progress;
    progress.Phase = phase::Downloading;
    progress.Source = source.Name;
    progress.Attempt = attempt;
    if (report) report(progress);

    fs::path path = dir / core::pathFromUtf8(format("rootfs-%d.tar.gz", attempt));
    auto done = downloadOnce(*this, ctx, source, expected, path, progress, report);
    if (done) return path;

    AttemptFailure& failure = done.error();
    // Only a file this attempt created is removed: an existing file of the
    // same name belongs to someone else.
    if (failure.CreatedFile) {
      std::error_code ec;
      fs::remove(path, ec);
    }
    // Cancellation outranks the attempt's own error, so a cancelled download is not reported as a
    // mirror failure.
    if (auto err = ctx.err()) return fail(*err);
    if (failure.Local) return fail(std::move(failure.Error));

    std::string text = format("%s: %w", source.Name, failure.Error);
    failures.push_back(text);
    Progress fallback;
    fallback.Phase = phase::Fallback;
    fallback.Source = source.Name;
    fallback.Message = text;
    fallback.Attempt = attempt;
    if (report) report(fallback);
  }
  return fail(Error(format("all mirror downloads failed: %s", core::join(failures, "\n"))));
}

}  // namespace quill::mirror
