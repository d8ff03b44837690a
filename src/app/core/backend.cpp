/*
 * Turns a system summary into labelled lines, one per filled field, in the fixed order of the
 * table below.
 */
#include "app/core/backend.h"

namespace quill::app {

std::string systemInfoText(const wsl::FastfetchInfo& info) {
  const std::pair<std::string_view, const std::string*> rows[] = {
      {"User", &info.User},     {"Host", &info.Host},        {"OS", &info.OS},
      {"Kernel", &info.Kernel}, {"Uptime", &info.Uptime},    {"Shell", &info.Shell},
      {"CPU", &info.CPU},       {"Local IP", &info.LocalIP}, {"Packages", &info.Packages},
  };
  std::string out;
  for (const auto& [label, value] : rows) {
    // Empty fields leave no line, so a summary with nothing filled yields an empty string.
    if (value->empty()) continue;
    out.append(label).append(": ").append(*value).push_back('\n');
  }
  return out;
}

}  // namespace quill::app
