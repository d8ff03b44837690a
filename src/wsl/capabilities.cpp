/*
 * Asks wsl.exe --help once per client which optional options it names and caches them, then uses
 * them to pick how commands name a distribution. Probe holds probeMu for the whole run, so
 * concurrent first callers wait for one run and read the cache it filled under mu. A failed probe
 * caches nothing, and the next call runs wsl.exe again.
 */
#include "wsl/capabilities.h"

#include <re2/re2.h>

#include "core/format.h"
#include "core/strings.h"
#include "wsl/client.h"
#include "wsl/decode.h"

namespace quill::wsl {
namespace {

// Built once and shared by every call.
const RE2& helpOption() {
  static const RE2 re("--[a-z][a-z0-9-]*");
  return re;
}

// A help text is recognised once it names at least two options; anything less
// (an error page, a localised stub) says nothing about what is supported.
bool looksLikeHelp(std::string_view text) {
  re2::StringPiece input(text.data(), text.size());
  int found = 0;
  while (found < 2 && RE2::FindAndConsume(&input, helpOption())) ++found;
  return found >= 2;
}

Capabilities capabilitiesFromHelp(std::string_view text) {
  auto has = [&](std::string_view opt) { return text.find(opt) != std::string_view::npos; };
  Capabilities c;
  c.DistributionID = has("--distribution-id");
  c.Move = has("--move");
  c.Resize = has("--resize");
  c.DefaultUser = has("--set-default-user");
  c.Convert = has("--set-version");
  c.Format = has("--format");
  c.Sparse = has("--set-sparse");
  return c;
}

}  // namespace

Result<Capabilities> Client::Probe(const Context& ctx) {
  std::lock_guard serial(probeMu);
  {
    std::lock_guard lock(mu);
    // Checked again under probeMu, so a caller that waited behind a successful probe returns its
    // result without another run.
    if (probed) return caps;
  }

  const Context runCtx = ctx.withTimeout(Timeout);
  platform::Request req;
  req.Program = "wsl.exe";
  req.Args = {"--help"};
  auto [res, run] = Runner->Run(runCtx, req);

  if (!run && run.error().is(ErrorKind::NotFound)) {
    return fail(errorf("未安装 WSL: %w", run.error()));
  }
  if (auto tokenErr = runCtx.err()) {
    if (tokenErr->is(ErrorKind::DeadlineExceeded)) return fail(errorf("查询超时: %w", *tokenErr));
    return fail(*tokenErr);
  }

  // The exit status of --help differs between builds; only the text counts.
  std::string text = Decode(res.Stdout) + Decode(res.Stderr);
  if (looksLikeHelp(text)) {
    Capabilities found = capabilitiesFromHelp(text);
    std::lock_guard lock(mu);
    caps = found;
    idSupported = found.DistributionID;
    probed = true;
    return found;
  }
  std::string runText = run ? std::string("<nil>") : run.error().message();
  return fail(Error(format("无法识别 WSL 帮助输出 (exit=%d): %v %s", res.ExitCode, runText, text)));
}

bool Client::capabilities(const Context& ctx) {
  auto probedCaps = Probe(ctx);
  std::lock_guard lock(mu);
  // On a failed probe the stored flag answers.
  if (!probedCaps) return idSupported;
  return probedCaps->DistributionID || idSupported;
}

std::vector<std::string> Client::target(const Context& ctx, const Distro& d) {
  if (!d.ID.empty() && capabilities(ctx)) return {"--distribution-id", d.ID};
  return {"-d", d.Name};
}

Result<Distro> Client::Resolve(const Context& ctx, const Distro& d) {
  QUILL_ASSIGN_OR_RETURN(auto listed, List(ctx));
  return matchDistro(listed, d);
}

// Example: for d named Ubuntu with ID ABC, an entry with ID abc matches in the first loop; an
// Ubuntu entry with ID def is refused as a conflict.
Result<Distro> matchDistro(const std::vector<Distro>& ds, const Distro& d) {
  if (!d.ID.empty()) {
    for (const auto& e : ds) {
      if (!e.ID.empty() && core::equalFoldAscii(e.ID, d.ID)) return e;
    }
  }
  for (const auto& e : ds) {
    if (e.Name != d.Name) continue;
    // An ID missing on either side cannot contradict the name, so the name alone decides.
    if (d.ID.empty() || e.ID.empty() || core::equalFoldAscii(e.ID, d.ID)) return e;
    return fail("目标身份已变化：同名发行版的 GUID 已不同，请刷新列表", ErrorKind::Conflict);
  }
  return fail("发行版已不存在", ErrorKind::NotFound);
}

}  // namespace quill::wsl
