#include "wsl/resources.h"

#include <set>

#include "core/strings.h"
#include "wsl/client.h"
#include "wsl/parse.h"

namespace quill::wsl {
namespace {

Result<std::set<std::string>> runningNames(Client& c, const Context& ctx) {
  auto out = c.call(ctx, CallLimit::Timed, "", {"--list", "--running", "--quiet"});
  std::set<std::string> names;
  if (!out) {
    if (IsNoDistributions(out.error())) return names;
    return fail(out.error());
  }
  for (auto& n : Names(*out)) names.insert(std::move(n));
  return names;
}

}  // namespace

Result<wsl::Resources> Client::resourcesRunning(const Context& ctx, const Distro& d) {
  // Known to be running a moment ago: the ordinary limit, whatever d.State says.
  QUILL_ASSIGN_OR_RETURN(std::string out, exec(ctx, CallLimit::Timed, d, ExecUser::Default, "",
                                               {"sh", "-c", std::string(ResourceCommand)}));
  auto diskSplit = core::split(out, "__DISK__");
  if (diskSplit.size() != 2) return fail("资源输出格式无效");
  auto loadSplit = core::split(diskSplit[1], "__LOAD__");
  if (loadSplit.size() != 2) return fail("资源输出格式无效");

  wsl::Resources r;
  for (std::string_view line : core::split(diskSplit[0], "\n")) {
    if (line.starts_with("MemTotal:") || line.starts_with("MemAvailable:")) {
      if (!r.Memory.empty()) r.Memory += '\n';
      r.Memory += line;
    }
  }
  r.Disk = std::string(core::trimSpace(loadSplit[0]));
  r.Load = std::string(core::trimSpace(loadSplit[1]));
  return r;
}

Result<wsl::Resources> Client::Resources(const Context& ctx, const Distro& d) {
  QUILL_ASSIGN_OR_RETURN(auto running, runningNames(*this, ctx));
  if (!running.contains(d.Name)) return fail("资源不可用：发行版未运行");
  return resourcesRunning(ctx, d);
}

ResourceBatch Client::BatchResources(const Context& ctx, const std::vector<Distro>& ds) {
  ResourceBatch batch;
  auto running = runningNames(*this, ctx);
  if (!running) {
    batch.Note = running.error().message();
    return batch;
  }
  std::vector<std::string> notes;
  std::set<std::string> sampled;
  // A sample may take up to Timeout, time enough for the user to stop the
  // next distribution; sampling it then would start it again. So after each
  // sample the running set is read afresh before the next one.
  bool stale = false;
  for (const auto& d : ds) {
    if (ctx.done()) break;
    if (d.State != State::Running || !running->contains(d.Name) || sampled.contains(d.Name)) {
      continue;
    }
    if (stale) {
      auto again = runningNames(*this, ctx);
      if (!again) {
        if (ctx.done()) break;
        notes.push_back(d.Name + ": " + again.error().message());
        continue;
      }
      running = std::move(again);
      stale = false;
      if (!running->contains(d.Name)) continue;
    }
    sampled.insert(d.Name);
    stale = true;
    auto r = resourcesRunning(ctx, d);
    if (r) {
      batch.ByName.emplace(d.Name, std::move(*r));
      continue;
    }
    // A poller that is stopped or re-timed must not wait for the rest.
    if (ctx.done()) break;
    notes.push_back(d.Name + ": " + r.error().message());
  }
  batch.Note = core::join(notes, "; ");
  return batch;
}

}  // namespace quill::wsl
