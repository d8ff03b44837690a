/*
 * Works out the desktop's light or dark preference and its animation setting by running
 * command-line tools through a Runner and parsing their text output. Appearance tries its sources
 * in order and stops at the first one that gives an answer: the desktop portal through gdbus,
 * GNOME's color-scheme, the GTK_THEME variable, and then GNOME's gtk-theme name. When none of them
 * answers, the appearance is Unknown.
 */
#include "platform/system_settings.h"

#include <cstdlib>
#include <string>

#include "core/strings.h"

namespace quill::platform {
namespace {

std::string lower(std::string_view s) { return core::toLowerAscii(core::trimSpace(s)); }

std::optional<std::string> run(Runner& runner, const Context& ctx, std::string program,
                               std::vector<std::string> args) {
  // Returns stdout only when the Runner reports success; a failed call gives nullopt, so the
  // caller moves on to its next source.
  Request req;
  req.Program = std::move(program);
  req.Args = std::move(args);
  auto [res, st] = runner.Run(ctx, req);
  if (!st) return std::nullopt;
  return res.Stdout;
}

}  // namespace

std::optional<Appearance> parsePortalColorScheme(std::string_view output) {
  std::string s = lower(output);
  auto at = s.find("uint32");
  if (at == std::string::npos) return std::nullopt;
  // Steps past "uint32" to the digit: "(<<uint32 1>>,)" gives Dark, 2 gives Light, and any other
  // character gives nullopt.
  at += 6;
  while (at < s.size() && s[at] == ' ') ++at;
  if (at >= s.size()) return std::nullopt;
  switch (s[at]) {
    case '1': return Appearance::Dark;
    case '2': return Appearance::Light;
    default: return std::nullopt;
  }
}

std::optional<Appearance> parseGnomeColorScheme(std::string_view output) {
  std::string s = lower(output);
  if (s.find("prefer-dark") != std::string::npos) return Appearance::Dark;
  if (s.find("prefer-light") != std::string::npos) return Appearance::Light;
  return std::nullopt;
}

std::optional<Appearance> parseGtkThemeName(std::string_view name) {
  std::string s = lower(name);
  // gsettings prints strings quoted, such as 'Adwaita-dark'; without the quotes, ends_with sees
  // the bare name.
  std::erase(s, '\'');
  if (s.empty()) return std::nullopt;
  // Any non-empty name without a dark marker counts as Light, so nullopt comes back only for empty
  // text.
  if (s.find("-dark") != std::string::npos || s.find(":dark") != std::string::npos ||
      s.find("_dark") != std::string::npos || s.ends_with("dark"))
    return Appearance::Dark;
  return Appearance::Light;
}

std::optional<bool> parseReducedMotion(std::string_view output) {
  std::string s = lower(output);
  // enable-animations true means motion is not reduced, so the answer is inverted; any other text
  // gives nullopt.
  if (s == "true") return false;
  if (s == "false") return true;
  return std::nullopt;
}

SystemSettings readSystemSettings(Runner& runner, const Context& ctx) {
  SystemSettings out;
  std::optional<Appearance> a;
  if (auto o = run(
          runner, ctx, "gdbus",
          {"call", "--session", "--timeout", "1", "--dest", "org.freedesktop.portal.Desktop",
           "--object-path", "/org/freedesktop/portal/desktop", "--method",
           "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"}))
    a = parsePortalColorScheme(*o);
  if (!a) {
    if (auto o =
            run(runner, ctx, "gsettings", {"get", "org.gnome.desktop.interface", "color-scheme"}))
      a = parseGnomeColorScheme(*o);
  }
  if (!a) {
    if (const char* env = std::getenv("GTK_THEME"); env && *env) a = parseGtkThemeName(env);
  }
  if (!a) {
    if (auto o = run(runner, ctx, "gsettings", {"get", "org.gnome.desktop.interface", "gtk-theme"}))
      a = parseGtkThemeName(*o);
  }
  out.appearance = a.value_or(Appearance::Unknown);
  // reducedMotion keeps its default when gsettings fails, and an answer that cannot be parsed
  // counts as false.
  if (auto o = run(runner, ctx, "gsettings",
                   {"get", "org.gnome.desktop.interface", "enable-animations"}))
    out.reducedMotion = parseReducedMotion(*o).value_or(false);
  return out;
}

}  // namespace quill::platform
