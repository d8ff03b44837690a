// The install page (online catalogue and, on its second tab, the mirror
// installer) and the backup page (import, export, clone).
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"

namespace quill::app {

void viewInstall(App& app, ui::Ui& ui);
void viewBackup(App& app, ui::Ui& ui);

}  // namespace quill::app
