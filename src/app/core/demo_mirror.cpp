// The demo's mirror service: a probe and an installation that look like the
// real ones on the page (results one by one, a download with progress, a
// verified digest, an import) but are made up here, without any network.
// The numbers come from each source's ID, so a source keeps its figures.
#include <cstdint>
#include <string>
#include <vector>

#include "app/core/demo.h"

namespace quill::app {

namespace {

// The simulated image: about the size of an Ubuntu root file system.
constexpr int64_t kImageBytes = 356'515'840;
constexpr int kDownloadSteps = 24;
constexpr std::chrono::milliseconds kStepPause{60};
// Stands in for the publisher's digest when the configuration sets none.
constexpr std::string_view kDemoDigest =
    "9f3c2a7d41e0b6c8d5a1f4e7b2c9d0a3e6f1b4c7d2a5e8f0b3c6d9a2e5f8b1c4";

// FNV-1a: stable on every platform and run, unlike std::hash.
uint64_t stableHash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

mirror::ProbeResult simulatedProbe(const mirror::Source& source) {
  const uint64_t h = stableHash(source.ID);
  mirror::ProbeResult r;
  r.Source = source;
  r.Latency = std::chrono::milliseconds(35 + static_cast<int64_t>(h % 180));
  r.BytesPerSecond = (3.0 + static_cast<double>((h >> 16) % 3700) / 100.0) * 1048576.0;
  r.Size = kImageBytes;
  return r;
}

mirror::Progress phaseOnly(std::string_view phase) {
  mirror::Progress p;
  p.Phase = phase;
  return p;
}

}  // namespace

Status Demo::waitOrEnd(const Context& ctx, std::chrono::milliseconds d) {
  if (ctx.waitFor(d)) return fail(*ctx.err());
  return ok();
}

std::vector<mirror::ProbeResult> Demo::ProbeMirrors(const Context& ctx,
                                                    const std::vector<mirror::Source>& sources,
                                                    const mirror::ResultCallback& report) {
  std::vector<mirror::ProbeResult> results;
  for (const mirror::Source& source : sources) {
    if (!source.Enabled) continue;
    mirror::ProbeResult r = simulatedProbe(source);
    if (!Pause(ctx, std::chrono::duration_cast<std::chrono::milliseconds>(r.Latency))) break;
    if (report) report(r);
    results.push_back(std::move(r));
  }
  return results;
}

Status Demo::InstallFromMirrors(const Context& ctx, const mirror::Config& config,
                                std::string_view name, const std::string& dir,
                                const mirror::ResultCallback& result,
                                const mirror::ProgressCallback& progress) {
  QUILL_TRY(config.Validate());
  const auto report = [&](const mirror::Progress& p) {
    if (progress) progress(p);
  };
  report(phaseOnly(mirror::phase::Probing));
  std::vector<mirror::ProbeResult> ranked = mirror::Rank(ProbeMirrors(ctx, config.Sources, result));
  if (auto err = ctx.err()) return fail(*err);
  if (ranked.empty()) return fail("演示模式：没有启用的下载源");

  const std::string source = ranked.front().Source.Name;
  for (int step = 1; step <= kDownloadSteps; ++step) {
    QUILL_TRY(Pause(ctx, kStepPause));
    report({.Phase = std::string(mirror::phase::Downloading),
            .Source = source,
            .Attempt = 1,
            .Done = kImageBytes * step / kDownloadSteps,
            .Total = kImageBytes});
  }
  const std::string digest = config.SHA256.empty() ? std::string(kDemoDigest) : config.SHA256;
  report({.Phase = std::string(mirror::phase::Verified),
          .Source = source,
          .Message = digest,
          .Attempt = 1,
          .Done = kImageBytes,
          .Total = kImageBytes});
  report(phaseOnly(mirror::phase::Importing));
  QUILL_TRY(Pause(ctx, kStepPause));
  QUILL_TRY(Import(ctx, name, dir, "rootfs-1.tar.gz"));
  report({.Phase = std::string(mirror::phase::Done),
          .Source = source,
          .Done = kImageBytes,
          .Total = kImageBytes});
  return ok();
}

}  // namespace quill::app
