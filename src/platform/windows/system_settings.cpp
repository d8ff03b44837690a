/*
 * Reads whether apps use the light or dark theme from the user's registry hive and whether
 * client-area animation is on, and gathers both into a SystemSettings value.
 */
#include "platform/system_settings.h"

#include <windows.h>

#include "core/windows/win32.h"

namespace quill::platform {

std::optional<Appearance> readAppsTheme(std::string_view subkey) {
  DWORD value = 0;
  DWORD size = sizeof value;
  // RRF_RT_DWORD turns a value of another type into a failure.
  const LSTATUS rc = ::RegGetValueW(HKEY_CURRENT_USER, core::wideFromUtf8(subkey).c_str(),
                                    L"AppsUseLightTheme", RRF_RT_DWORD, nullptr, &value, &size);
  if (rc != ERROR_SUCCESS) return std::nullopt;
  // A stored 0 means dark; any nonzero value reads as light.
  return value == 0 ? Appearance::Dark : Appearance::Light;
}

SystemSettings readSystemSettings(Runner&, const Context&) {
  SystemSettings out;
  // A missing value, or one of another type, gives Unknown instead of an error.
  out.appearance = readAppsTheme(PersonalizeKey).value_or(Appearance::Unknown);
  BOOL animate = TRUE;
  if (::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animate, 0))
    out.reducedMotion = !animate;
  return out;
}

}  // namespace quill::platform
