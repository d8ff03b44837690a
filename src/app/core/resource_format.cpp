/*
 * The raw resource texts are turned into what the UI shows, and App's resource label cache is
 * implemented here. Small parsers read meminfo, the last `df` line and loadavg. The label
 * functions build text from them. textsOf and metricsOf combine that text with the distribution's
 * state into labels and meters. RebuildResourceLabels caches labels from `Distros` and
 * `Resources`, and resourceMetrics reads that cache. The cache must therefore be rebuilt after
 * `Resources` changes. showsSameResources compares the labels and meters a new sample map would
 * produce with the current ones.
 */
#include "app/core/resource_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/core/app.h"
#include "core/format.h"
#include "core/strings.h"
#include "core/units.h"

namespace quill::app {

namespace {

// A whole unsigned decimal number, or 0.
uint64_t parseUnsigned(std::string_view s) {
  uint64_t v = 0;
  // from_chars takes no sign or spaces. A value with trailing text, such as "12kB", fails the end
  // check and gives 0.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

std::optional<double> parseDecimal(std::string_view s) {
  // from_chars does not accept a leading '+', so it is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text such as the '%' of "87%" makes this fail, so callers must strip it first.
  if (ec != std::errc() || end != s.data() + s.size() || std::isnan(v)) return std::nullopt;
  return v;
}

std::string_view lastLine(std::string_view trimmed) {
  size_t nl = trimmed.rfind('\n');
  return nl == std::string_view::npos ? trimmed : trimmed.substr(nl + 1);
}

}  // namespace

MemoryFigures parseMemory(std::string_view text) {
  MemoryFigures m;
  // A line with fewer than two fields is skipped. If a key appears twice, the later value wins.
  for (std::string_view line : core::split(core::trimSpace(text), "\n")) {
    auto f = core::fields(line);
    if (f.size() < 2) continue;
    if (f[0] == "MemTotal:") m.Total = parseUnsigned(f[1]);
    if (f[0] == "MemAvailable:") m.Available = parseUnsigned(f[1]);
  }
  return m;
}

std::vector<std::string_view> diskLastLineFields(std::string_view text) {
  std::string_view trimmed = core::trimSpace(text);
  // A single line can only be the `df` header or an error message, so there is no data row to
  // read.
  if (trimmed.find('\n') == std::string_view::npos) return {};
  return core::fields(lastLine(trimmed));
}

std::string memoryLabel(std::string_view text) {
  MemoryFigures m = parseMemory(text);
  // When there is no usable total, the raw text is shown instead. Empty text becomes the
  // "unavailable" fallback in textsOf.
  if (m.Total == 0) return std::string(core::trimSpace(text));
  // min keeps the subtraction from wrapping when Available exceeds Total. For example, Total 8000
  // and Available 9000 give 0 in use.
  uint64_t used = m.Total - std::min(m.Total, m.Available);
  // The meminfo figures are in KiB, so they are multiplied by 1024 to get bytes.
  return core::formatSizePair(used * 1024, m.Total * 1024);
}

std::optional<DiskFigures> parseDisk(std::string_view text) {
  auto f = diskLastLineFields(text);
  // The row needs at least six fields (file system, size, used, available, use%, mount point);
  // fields 1, 2 and 4 are read.
  if (f.size() <= 5) return std::nullopt;
  DiskFigures d;
  auto used = core::parseHumanSize(f[2]);
  auto size = core::parseHumanSize(f[1]);
  // `size > 0` prevents division by zero. For example, used 30G of size 120G gives a ratio of 0.25
  // and "25%".
  if (used && size && *size > 0) {
    d.Value = core::formatSizePair(*used, *size);
    d.Used = *used;
    d.Ratio = std::clamp(static_cast<float>(*used) / static_cast<float>(*size), 0.0f, 1.0f);
    d.Percent = format("%.0f%%", static_cast<double>(*d.Ratio * 100.0f));
  } else {
    // Not sizes we can read: show them as printed.
    d.Value = std::string(f[2]) + " / " + std::string(f[1]);
    // This is the column `df` itself printed, so "87%" gives 0.87. Text that is not a number
    // leaves the ratio empty.
    d.Ratio = diskUseRatio(f[4]);
    d.Percent = std::string(f[4]);
  }
  return d;
}

std::string diskLabel(std::string_view text) {
  auto d = parseDisk(text);
  if (!d) return std::string(core::trimSpace(text));
  return d->Value + " · " + d->Percent;
}

std::string loadLabel(std::string_view text) {
  std::string_view trimmed = core::trimSpace(text);
  auto f = core::fields(trimmed);
  // loadavg prints five fields; only the first three (1, 5 and 15 minutes) are joined, as "0.52 /
  // 0.40 / 0.31".
  if (f.size() <= 2) return std::string(trimmed);
  return std::string(f[0]) + " / " + std::string(f[1]) + " / " + std::string(f[2]);
}

std::optional<float> diskUseRatio(std::string_view field) {
  if (field.ends_with('%')) field.remove_suffix(1);
  auto v = parseDecimal(field);
  if (!v) return std::nullopt;
  // The ratio is clamped, so "150" gives 1.0 and "-5" gives 0.
  return static_cast<float>(std::clamp(*v / 100.0, 0.0, 1.0));
}

std::optional<double> parseLoad(std::string_view field) { return parseDecimal(field); }

namespace {

using Samples = std::map<std::string, wsl::Resources>;

// The labels of `d` as `samples` give them.
ResourceTexts textsOf(const App& app, const wsl::Distro& d, const Samples& samples) {
  if (d.State != wsl::State::Running) {
    std::string stopped = app.t("resource.stopped");
    return {stopped, stopped, stopped};
  }
  auto it = samples.find(d.Name);
  if (it == samples.end()) {
    std::string unavailable = app.t("resource.unavailable");
    return {unavailable, unavailable, unavailable};
  }
  ResourceTexts out{memoryLabel(it->second.Memory), diskLabel(it->second.Disk),
                    loadLabel(it->second.Load)};
  // An empty label from any of the three formatters shows the "unavailable" text instead of a
  // blank.
  for (std::string* text : {&out.Memory, &out.Disk, &out.Load}) {
    if (text->empty()) *text = app.t("resource.unavailable");
  }
  return out;
}

// The meters of `d` from its labels and its sample (none when unsampled).
ResourceMetrics metricsOf(const wsl::Distro& d, const ResourceTexts* labels,
                          const wsl::Resources* sample) {
  // A stopped distribution keeps these dashes and no bars.
  ResourceMetrics m{{.Value = "—"}, {.Value = "—"}, {.Value = "—"}};
  if (d.State != wsl::State::Running) return m;
  if (labels) {
    m.Memory.Value = labels->Memory;
    m.Disk.Value = labels->Disk;
    m.Load.Value = labels->Load;
  }
  // Without a sample, the meters show the cached labels and no bars.
  if (!sample) return m;

  MemoryFigures mem = parseMemory(sample->Memory);
  if (mem.Total != 0) {
    uint64_t used = mem.Total - std::min(mem.Total, mem.Available);
    // Memory and disk can get a bar, but load never does.
    m.Memory.Ratio = static_cast<float>(used) / static_cast<float>(mem.Total);
    m.Memory.Percent = format("%.0f%%", static_cast<double>(m.Memory.Ratio * 100.0f));
    m.Memory.HasBar = true;
  }

  if (auto disk = parseDisk(sample->Disk)) {
    // The disk label's " · percent" part is replaced by the bare value, because the percentage is
    // shown beside the bar.
    m.Disk.Value = disk->Value;
    if (disk->Ratio) {
      m.Disk.Ratio = *disk->Ratio;
      m.Disk.Percent = disk->Percent;
      m.Disk.HasBar = true;
    }
  }
  return m;
}

const wsl::Resources* sampleOf(const Samples& samples, const std::string& name) {
  auto it = samples.find(name);
  return it == samples.end() ? nullptr : &it->second;
}

// A bar moved by less than this (a share of its length) looks the same.
constexpr float kUnseenBarChange = 0.001f;

bool looksTheSame(const resourceMetric& a, const resourceMetric& b) {
  // Ratios are compared only when there is a bar. For example, 0.4203 and 0.4208 differ by 0.0005,
  // which is under 0.001, so they count as the same.
  return a.Value == b.Value && a.Percent == b.Percent && a.HasBar == b.HasBar &&
         (!a.HasBar || std::abs(a.Ratio - b.Ratio) < kUnseenBarChange);
}

}  // namespace

ResourceTexts App::formatResourceValues(const wsl::Distro& d) const {
  return textsOf(*this, d, Resources);
}

void App::RebuildResourceLabels() {
  std::map<std::string, ResourceTexts> labels;
  // Labels are keyed by name and cover only the distributions now listed, so entries for names
  // that are gone are dropped.
  for (const wsl::Distro& d : Distros) labels[d.Name] = formatResourceValues(d);
  ResourceLabels = std::move(labels);
}

ResourceMetrics App::resourceMetrics(const wsl::Distro& d) const {
  auto labels = ResourceLabels.find(d.Name);
  return metricsOf(d, labels == ResourceLabels.end() ? nullptr : &labels->second,
                   sampleOf(Resources, d.Name));
}

bool App::showsSameResources(const std::map<std::string, wsl::Resources>& next) const {
  // Identical maps skip the per-distribution formatting. Only the distributions in `Distros` are
  // checked; ApplySnapshot compares the list itself separately.
  if (next == Resources) return true;
  for (const wsl::Distro& d : Distros) {
    const ResourceTexts texts = textsOf(*this, d, next);
    auto shown = ResourceLabels.find(d.Name);
    if (shown == ResourceLabels.end() || shown->second != texts) return false;
    // `now` comes from the cache and the current `Resources`, and `then` from the new texts and
    // sample. The result is true only when every listed distribution matches on labels and on all
    // three meters.
    const ResourceMetrics now = resourceMetrics(d);
    const ResourceMetrics then = metricsOf(d, &texts, sampleOf(next, d.Name));
    if (!looksTheSame(now.Memory, then.Memory) || !looksTheSame(now.Disk, then.Disk) ||
        !looksTheSame(now.Load, then.Load)) {
      return false;
    }
  }
  return true;
}

}  // namespace quill::app
