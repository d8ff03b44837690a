// The install page's mirror tab: the form, the live status of a run, the
// sources with their probe results and the configuration editor.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"

namespace quill::app {

void viewMirrorInstall(App& app, ui::Ui& ui);

}  // namespace quill::app
