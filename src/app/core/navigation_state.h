// Where the user is in the main window: the page in the main column and the
// layout flags the title bar, the shortcuts and the directory share. Each
// page keeps the rest of its state in its own folder.
//
// THREAD-SAFETY: plain values and pure functions; App's copy belongs to the
// UI thread.
#pragma once

#include <optional>
#include <string_view>

namespace quill::app {

// The page in the main column. The settings window is an overlay, not a
// page.
enum class Page { Distros, Install, Backup, Actions, Activity };

// "distros", "install", "backup", "actions", "activity": element keys and
// the title bar's catalogue key ("page." + name) are built from it.
std::string_view toName(Page page);
// The page of that name; none for an unknown name.
std::optional<Page> pageNamed(std::string_view name);

struct NavigationState {
  app::Page Page = app::Page::Distros;
  bool SidebarCollapsed = false;
  // The directory's search box takes the focus at its next build.
  bool FocusDistroSearch = false;
};

}  // namespace quill::app
