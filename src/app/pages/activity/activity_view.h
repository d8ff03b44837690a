// The activity page: every task of this session with its state, stage and
// error, and the cancel confirmation the status bar shares.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"
#include "tasks/task.h"

namespace quill::app {

void viewActivity(App& app, ui::Ui& ui);
// Raises the "taskcancel" confirmation for `t`.
void askTaskCancel(App& app, ui::Ui& ui, const tasks::Task& t);

}  // namespace quill::app
