// The configuration editors' views: the workspace's wsl.conf tab and the
// structured .wslconfig fields the settings window places.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include "app/window/parts.h"
#include "wsl/distro.h"

namespace quill::app {

// The workspace's configuration tab: the wsl.conf editor of `d`.
void viewConfigurationTab(App& app, ui::Ui& ui, const wsl::Distro& d);
// The structured .wslconfig fields (memory, processors, swap, networking).
void viewStructuredGlobal(App& app, ui::Ui& ui);
// A warning box (nothing when `text` is empty): lines WSL will skip.
void configWarning(ui::Ui& ui, std::string_view text, std::string_view key);

}  // namespace quill::app
