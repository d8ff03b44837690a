// The desktop's appearance settings that the interface follows: whether the
// system prefers a dark appearance and whether it asks for reduced motion.
//
// Linux: read where the desktop tells it: the freedesktop settings portal
// (through gdbus), GNOME's gsettings keys, the GTK_THEME variable; anything
// missing or failing leaves the answer unknown, quietly. The parsers are pure
// and tested on sample outputs; readSystemSettings runs the tools with a
// short time limit, so call it off the UI thread.
//
// Windows: the apps' light or dark mode from the registry and the "animation
// effects" switch (client area animation); the runner and context go unused.
//
// THREAD-SAFETY: pure functions; readSystemSettings may run on any thread.
#pragma once

#include <optional>
#include <string_view>

#include "core/context.h"
#include "platform/runner.h"
#include "platform/window.h"

namespace quill::platform {

#ifdef _WIN32
// Under HKEY_CURRENT_USER; its DWORD AppsUseLightTheme is 0 for dark.
inline constexpr std::string_view PersonalizeKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
// AppsUseLightTheme under `subkey` of HKEY_CURRENT_USER: 0 is dark, any other
// number light; no key, no value or another type is unknown.
std::optional<Appearance> readAppsTheme(std::string_view subkey);
#else
// gdbus output of org.freedesktop.portal.Settings.Read for
// org.freedesktop.appearance color-scheme, e.g. "(<<uint32 1>>,)":
// 1 prefers dark, 2 prefers light, 0 (no preference) is unknown.
std::optional<Appearance> parsePortalColorScheme(std::string_view output);
// `gsettings get org.gnome.desktop.interface color-scheme`: 'prefer-dark' or
// 'prefer-light'; 'default' is unknown.
std::optional<Appearance> parseGnomeColorScheme(std::string_view output);
// A GTK theme name ("Adwaita-dark", "'Yaru:dark'"): dark when it says so,
// light otherwise; empty is unknown.
std::optional<Appearance> parseGtkThemeName(std::string_view name);
// `gsettings get org.gnome.desktop.interface enable-animations`: "true" or
// "false"; reduced motion is its negation.
std::optional<bool> parseReducedMotion(std::string_view output);
#endif

struct SystemSettings {
  Appearance appearance = Appearance::Unknown;
  bool reducedMotion = false;
};

SystemSettings readSystemSettings(Runner& runner, const Context& ctx);

}  // namespace quill::platform
