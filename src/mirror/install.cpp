// The whole installation: validate, settle the digest, probe, download with
// fallback, import once.
#include "core/files.h"
#include "core/format.h"
#include "core/paths.h"
#include "mirror/downloader.h"

namespace quill::mirror {

namespace fs = std::filesystem;

namespace {

// Removes the download folder on every way out unless told to keep it.
class TempFolder {
 public:
  explicit TempFolder(fs::path path) : path_(std::move(path)) {}
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    if (keep_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

Progress phaseOnly(std::string_view name) {
  Progress p;
  p.Phase = name;
  return p;
}

}  // namespace

Status Downloader::Install(const Context& ctx, const Config& config, const fs::path& tempParent,
                           const ImportArchive& importArchive, const ResultCallback& result,
                           const ProgressCallback& progress) const {
  QUILL_TRY(config.Validate());
  if (!importArchive) return fail("an import function is required", ErrorKind::InvalidArgument);
  // Known before the first request for the image: a digest that cannot be
  // had means nothing is downloaded at all.
  std::string expected = config.SHA256;
  if (expected.empty()) {
    QUILL_ASSIGN_OR_RETURN(expected, publishedDigest(ctx));
  }
  if (progress) progress(phaseOnly(phase::Probing));

  std::vector<ProbeResult> results = Probe(ctx, config.Sources, result);
  if (auto err = ctx.err()) return fail(*err);
  if (Rank(results).empty()) return fail("no reachable mirror; check probe results");

  QUILL_ASSIGN_OR_RETURN(fs::path dir, core::makeTempDir("quill-wsl-rootfs-", tempParent));
  TempFolder folder(dir);

  // Remembers the last byte counts and source seen, for the "done" report.
  Progress last;
  ProgressCallback recorder = [&](const Progress& p) {
    if (p.Done > 0 || p.Total > 0) {
      last.Done = p.Done;
      last.Total = p.Total;
      if (!p.Source.empty()) last.Source = p.Source;
    }
    if (progress) progress(p);
  };
  QUILL_ASSIGN_OR_RETURN(fs::path archive, Download(ctx, results, expected, dir, recorder));

  if (progress) progress(phaseOnly(phase::Importing));
  if (Status imported = importArchive(ctx, archive); !imported) {
    if (auto err = ctx.err()) {
      folder.keep();
      return fail(errorf("client canceled; WSL import may continue; archive retained at %s: %w",
                         core::utf8FromPath(archive), *err));
    }
    return fail(
        errorf("import failed; not retrying another source; inspect the target directory and WSL "
               "registration: %w",
               imported.error()));
  }

  if (progress) {
    Progress done = phaseOnly(phase::Done);
    done.Source = last.Source;
    done.Done = last.Done;
    done.Total = last.Total;
    progress(done);
  }
  return ok();
}

}  // namespace quill::mirror
