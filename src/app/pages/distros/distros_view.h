// The distributions page: the directory (grouped, searched, filtered and
// keyboard-navigable) as a sidebar or a full page, and its empty states.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/parts.h"

namespace quill::app {

std::string stateLabel(const App& app, wsl::State state);
std::string stateText(const App& app, tasks::State state);
// Positions in Distros that pass the version, state and search filters.
// Both come from DistrosPage.Directory, rebuilt only when what they show
// changed.
const std::vector<int>& filteredDistros(App& app);
std::shared_ptr<const std::vector<directoryRow>> directoryRows(App& app);
void syncDistroSelection(App& app);
void stepDistroSelection(App& app, int delta);
// How the directory sits in the window: a sidebar beside the page, or (in a
// narrow window) the whole page, the workspace opening in its place.
enum class DirectoryLayout { Sidebar, FullPage };

void viewDistros(App& app, ui::Ui& ui, bool narrow);
void viewDistroDirectory(App& app, ui::Ui& ui, DirectoryLayout layout);
void emptyState(App& app, ui::Ui& ui, bool search);

}  // namespace quill::app
