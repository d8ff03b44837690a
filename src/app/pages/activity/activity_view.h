// The activity page: every task of this session with its state, stage and
// error, and the cancel confirmation the status bar shares.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <string_view>

#include "app/window/parts.h"

namespace quill::app {

void viewActivity(App& app, ui::Ui& ui);
// Raises the "taskcancel" confirmation for the task `taskId`.
void askTaskCancel(App& app, ui::Ui& ui, std::string_view taskId);

}  // namespace quill::app
