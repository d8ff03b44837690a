// The custom-actions page and, while ActionsPage.EditorOpen, its editor dialog.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"

namespace quill::app {

void viewActions(App& app, ui::Ui& ui);

}  // namespace quill::app
