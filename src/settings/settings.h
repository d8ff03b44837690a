// The user's preferences as one plain record, its default value and its
// validation rules. Reading and writing the file lives in settings/store.h.
//
// The accepted theme values come from theme/theme.h, which owns that list.
//
// THREAD-SAFETY: plain values and pure functions; call from any thread.
#pragma once

#include <string>

#include "core/result.h"

namespace quill::settings {

struct Settings {
  std::string Language;         // "zh" or "en"
  std::string Theme;            // a colour mode or a classic theme identifier
  bool CloseToTray = false;     // closing the window hides it to the tray
  std::string TerminalCommand;  // "auto", "wt", "cmd" or a custom command
  std::string IDEPath;          // empty: the launcher's default IDE command
  int PollSeconds = 0;          // resource polling interval

  // The first broken rule, in the order language, theme, polling interval.
  [[nodiscard]] Status Validate() const;

  bool operator==(const Settings&) const = default;
};

// The record every fresh start and every failed load begins from:
// zh, dark, close to tray, auto terminal, default IDE, 5 seconds.
const Settings& Defaults();

}  // namespace quill::settings
