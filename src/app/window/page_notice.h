// The notice of the place the user is acting in (App::here), floating over
// the bottom of the page column: visible without scrolling, and never
// pushing what the user is about to click. Errors carry a close button and
// stay until closed; success notices fade on their own.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <string_view>

#include "app/core/app.h"
#include "ui/ui.h"

namespace quill::app {

// Over the page column; call it as the column's last child.
void viewPageNotice(App& app, ui::Ui& ui, bool narrow);

// The notice card of `n`, in flow, with its close button (the settings
// window shows its own this way).
void noticeCard(App& app, ui::Ui& ui, std::string_view place, const PageNotice& n);

}  // namespace quill::app
