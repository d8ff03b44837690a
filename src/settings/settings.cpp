/*
 * Provides the shared default settings record and checks a record's rules in a fixed order,
 * returning only the first broken rule as an InvalidArgument failure.
 */
#include "settings/settings.h"

#include "theme/theme.h"

namespace quill::settings {

const Settings& Defaults() {
  static const Settings defaults{
      .Language = "zh",
      .Theme = "dark",
      .CloseToTray = true,
      .TerminalCommand = "auto",
      .IDEPath = "",
      .PollSeconds = 5,
  };
  return defaults;
}

Status Settings::Validate() const {
  if (Language != "zh" && Language != "en") {
    return fail("语言只能是 zh 或 en", ErrorKind::InvalidArgument);
  }
  if (!theme::isThemeValue(Theme)) {
    return fail("主题必须是 system、light、dark 或 6 套经典主题之一", ErrorKind::InvalidArgument);
  }
  // Both bounds are inclusive: 2 and 120 pass, 1 and 121 fail.
  if (PollSeconds < 2 || PollSeconds > 120) {
    return fail("轮询间隔需在 2-120 秒", ErrorKind::InvalidArgument);
  }
  return ok();
}

}  // namespace quill::settings
