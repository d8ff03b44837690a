/*
 * Works out what the system-information showcase shows, without drawing anything. The logo and its
 * colour come from matching the lower-cased "osID name" against an ordered table of family
 * fragments, and the letter badge reuses that same match on the name alone. fastfetchRows builds
 * the card's rows from App's loaded details, the system's WSL versions and the live resource
 * metrics. It prefers fastfetch's own figures and falls back to the distribution record or the WSL
 * versions when they are empty. The family table and generic figure are function-local statics
 * built on first use, and the logos hand out string_views into them.
 */
#include "app/pages/details/system_info.h"

#include <algorithm>
#include <cstdint>

#include "app/core/app.h"
#include "core/format.h"
#include "core/strings.h"
#include "core/units.h"
#include "core/utf8.h"

namespace quill::app {

namespace {

// Each shift followed by the narrowing cast keeps only the low byte, so the argument is read as
// 0xRRGGBB with bits above 24 ignored, and alpha is always opaque.
constexpr theme::Color rgb(std::uint32_t hex) {
  return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
          static_cast<std::uint8_t>(hex), 255};
}

// `fragment` is matched as a plain substring anywhere in the lowered text; `lines` are views into
// static string literals.
struct family {
  std::string_view fragment;
  theme::Color color;
  std::vector<std::string_view> lines;
};

const std::vector<family>& families() {
  // Order matters: distroASCII returns the first fragment it finds, so an earlier entry wins when
  // several occur in the same text. Being a function-local static, the table is built once and its
  // views stay valid for the program's life.
  static const std::vector<family> all = {
      {"arch",
       rgb(0x36C1DD),
       {
           "                  /\\",
           "                 /::\\",
           "                /::::\\",
           "               /::::::\\",
           "              /::::::::\\",
           "             /::::::::::\\",
           "            /::::::::::::\\",
           "           /::::::::::::::\\",
           "          /::::::::::::::::\\",
           "         /::::::::::::::::::\\",
           "        /::::::::''''::::::::\\",
           "       /:::::::'      ':::::::\\",
           "      /:::::::          :::::::\\",
           "     /::::::::          ::::::::\\",
           "    /:::::::::          ::::::'''\\",
           "   /::::::::::          ::::::::.\\",
           "  /::::::''''            '''':::::\\",
           " /:::''                        ''::\\",
           "/''                                '\\",
       }},
      {"ubuntu",
       rgb(0xE97343),
       {
           "           .-.",
           "     .--'``(   )",
           "   .'  .--. `-'",
           "  (   (    )   |",
           "   `.  `--' .-.",
           "     `--.._(   )",
           "            `-'",
       }},
      {"debian",
       rgb(0xE05A6D),
       {
           "     ,--====--.",
           "   ,'  ,----.  `.",
           "  /   /  _   \\   \\",
           " |   |  (_`   |  |",
           "  \\   \\      ,' ,'",
           "   `.  `----'  '",
           "     `-.___",
       }},
      {"alpine",
       rgb(0x58A6FF),
       {
           "    .----------.",
           "   /     /\\     \\",
           "  /     /  \\     \\",
           " /  /\\ /    \\     \\",
           " \\ /  \\/  /\\ \\    /",
           "  \\      /  \\ \\  /",
           "   `------------'",
       }},
      {"fedora",
       rgb(0x5A8CFF),
       {
           "      .------.",
           "    .'   ,--. `.",
           "   /     |   `  \\",
           "  |   ---+---   |",
           "   \\     |     /",
           "    `. __|   .'",
           "      `------'",
       }},
      {"kali",
       rgb(0x36C1DD),
       {
           "   ,.-~~~~~-.,",
           "  /  ,-.     `-._",
           " |  (   )  ~~~-. \\",
           "  \\  `-'     /  `'",
           "   `-.____.-'\\",
           "              `--.",
           "",
       }},
      {"suse",
       rgb(0x5CCB89),
       {
           "     .-------.",
           "   .'  .-.    `-.",
           "  /   ( o )  .-. \\",
           " |     `-'  /   `'",
           "  \\   .----'",
           "   `-.________",
           "              `~",
       }},
      {"nix",
       rgb(0xB58EED),
       {
           "    \\\\   \\\\ //",
           "   ==\\\\___\\\\/ //",
           "     //    \\\\//",
           "  ==//      //==",
           "    //\\\\___//",
           "   // /\\\\   \\\\==",
           "     // \\\\   \\\\",
       }},
  };
  return all;
}

const std::vector<std::string_view>& genericLines() {
  static const std::vector<std::string_view> lines = {
      "       .--.",    "      |o_o |",     "      |:_/ |",    "     //   \\ \\",
      "    (|     | )", "   /'\\_   _/`\\", "   \\___)=(___/",
  };
  return lines;
}

// The first UTF-8 character of `s`; a byte that does not start one stands
// alone.
std::string_view firstCharacter(std::string_view s) {
  if (s.empty()) return s;
  // substr clamps a length that runs past the end, and the max with 1 keeps a zero sequence length
  // from giving an empty slice of a non-empty string.
  return s.substr(0, std::max<std::size_t>(core::utf8SequenceAt(s, 0), 1));
}

// Blank text or the dash placeholder counts as no value; for example, "  — " trims to "—" and is
// treated as missing.
bool noValue(std::string_view v) {
  v = core::trimSpace(v);
  return v.empty() || v == "—";
}

}  // namespace

const std::array<std::array<theme::Color, 8>, 2> fastfetchPalette = {{
    {rgb(0x2A2E36), rgb(0xF17070), rgb(0x5CCB89), rgb(0xF1CA47), rgb(0x77A4F6), rgb(0xB58EED),
     rgb(0x36C1DD), rgb(0xB9BEC6)},
    {rgb(0x565C68), rgb(0xFF9A97), rgb(0x83E7A8), rgb(0xFCE076), rgb(0x9FC1FF), rgb(0xCFAFFF),
     rgb(0x78DFF4), rgb(0xF0F2F5)},
}};

distroArt distroASCII(std::string_view name, std::string_view osID,
                      const theme::designTokens& tokens) {
  // The osID comes first, yet the table's order decides the match, not the position in the text.
  // For example, osID "ubuntu" with the name "arch-dev" gives "ubuntu arch-dev", and arch wins
  // because it is listed first.
  const std::string haystack = core::toLowerAscii(std::string(osID) + " " + std::string(name));
  for (const family& f : families()) {
    if (haystack.find(f.fragment) != std::string::npos) return {f.color, f.lines};
  }
  // When no fragment occurs, the generic figure is drawn in the theme's accent colour.
  return {tokens.Accent, genericLines()};
}

distroBadge distroEmblem(std::string_view name, const theme::designTokens& tokens) {
  // The name is trimmed before its first character is taken, so "  debian" gives "D", and a blank
  // name falls back to "L".
  const std::string_view first = firstCharacter(core::trimSpace(name));
  return {first.empty() ? std::string("L") : core::toUpperAscii(first),
          distroASCII(name, "", tokens)};
}

std::vector<ffRow> fastfetchRows(const App& app, const wsl::Distro& d) {
  const wsl::DetailInfo& info = app.DetailsPage.Info;
  const wsl::FastfetchInfo& f = info.Fetch;
  const WSLVersions& versions = app.System.Versions;
  const bool running = d.State == wsl::State::Running;

  std::vector<ffRow> rows;
  // Empty values are dropped, so each row appears only when some source filled it.
  auto add = [&](std::string_view key, std::string value) {
    if (!value.empty()) rows.push_back({std::string(key), std::move(value)});
  };

  std::string os = f.OS;
  // Without fastfetch's OS, the card uses LinuxOS when it is a single line. Otherwise it uses
  // "name (WSL n)"; for example, "Ubuntu" at version 2 with an empty LinuxOS gives "Ubuntu (WSL
  // 2)".
  if (os.empty()) {
    os = !info.LinuxOS.empty() && info.LinuxOS.find('\n') == std::string::npos
             ? info.LinuxOS
             : format("%s (WSL %d)", d.Name, d.Version);
  }
  add("OS", os);
  // Host always has at least "WSL n"; the WSL and Windows versions are appended with " · " only
  // when they are known.
  std::string host = format("WSL %d", d.Version);
  if (!versions.WSL.empty()) host += " · " + versions.WSL;
  if (!versions.Windows.empty()) host += " · Win " + versions.Windows;
  add("Host", host);
  // The kernel is fastfetch's when it reported one, else the system's kernel version.
  add("Kernel", f.Kernel.empty() ? versions.Kernel : f.Kernel);
  // Without a fastfetch uptime, this row shows the translated running or stopped state instead.
  add("Uptime",
      !f.Uptime.empty() ? f.Uptime : app.t(running ? "distro.running" : "distro.stopped"));
  add("Packages", f.Packages);
  add("Shell", f.Shell);
  add("CPU", f.CPU);
  // Memory, disk and load are read from the resource metrics only for a running distribution.
  if (running) {
    const ResourceMetrics metrics = app.resourceMetrics(d);
    auto withPercent = [](const resourceMetric& m) -> std::string {
      if (noValue(m.Value)) return {};
      // For example, the value "1.2 GiB" with the percent "16%" gives "1.2 GiB (16%)", while a
      // placeholder value drops the row.
      return m.Percent.empty() ? m.Value : m.Value + " (" + m.Percent + ")";
    };
    add("Memory", withPercent(metrics.Memory));
    add("Disk (/)", withPercent(metrics.Disk));
    if (!noValue(metrics.Load.Value)) add("Load", metrics.Load.Value);
  }
  // A negative byte count is clamped to 0 before the unsigned cast. The capacity is paired in only
  // when it is known and positive; otherwise the row shows the size alone.
  if (info.VHDKnown) {
    const auto bytes = static_cast<uint64_t>(std::max<int64_t>(info.VHDBytes, 0));
    add("VHD", info.VHDCapacityKnown && info.VHDCapacity > 0
                   ? core::formatSizePair(bytes, static_cast<uint64_t>(info.VHDCapacity))
                   : core::formatSize(bytes));
  }
  add("Local IP", f.LocalIP);
  // The path is trimmed, so a blank path produces no row.
  add("Path", std::string(core::trimSpace(d.Path)));
  return rows;
}

}  // namespace quill::app
