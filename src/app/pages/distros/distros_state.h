// The distributions page's state: the directory's search and filters, its
// folded groups and the scroll position of its list. The selection itself
// (App::Selected) is shared by every page.
//
// THREAD-SAFETY: plain values; App's copy belongs to the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wsl/distro.h"

namespace quill::app {

// Which states the directory lists; the order is the segmented control's.
enum class StateFilter { All, Running, Stopped };
// Which WSL version the directory lists; WSL1 and WSL2 equal the version
// numbers they stand for.
enum class VersionFilter { All = 0, WSL1 = 1, WSL2 = 2 };

// One row of the directory: a group header or a distribution.
struct directoryRow {
  std::string key;         // "group-running" etc. for headers, the identity key for distributions
  std::string label;       // group label or name
  int index = -1;          // position in Distros; -1 for a group header
  int count = 0;           // headers: distributions in the group
  bool* folded = nullptr;  // headers of foldable groups
};

// The directory's rows with everything they were built from. Frames compare
// the inputs and rebuild only when the list, the search, a filter, a fold,
// the held groups or the language changed, so an idle window does not lower
// names and build identity keys every frame.
struct DirectoryCache {
  std::vector<wsl::Distro> distros;
  std::string query;  // trimmed
  int stateFilter = -1;
  int versionFilter = -1;
  bool runningFolded = false, stoppedFolded = false;
  bool holdGroups = false;
  std::map<std::string, wsl::State> heldStates;
  std::string lang;
  std::vector<std::string> lowered;  // names lower-cased, by position in distros
  std::vector<int> visible;          // positions passing the filters
  // Shared so that a caller keeps its rows even if the cache is rebuilt.
  std::shared_ptr<const std::vector<directoryRow>> rows;
};

// Scroll state of the distribution list widget.
struct ListWidgetState {
  float Scroll = 0;   // from the top
  int ScrollTo = -1;  // a row to bring into view at the next build
};

struct DistrosPageState {
  std::string Query;  // the search text
  app::StateFilter StateFilter = app::StateFilter::All;
  app::VersionFilter VersionFilter = app::VersionFilter::All;
  // Folded groups of the directory (a search shows them unfolded).
  bool RunningFolded = false;
  bool StoppedFolded = false;
  ListWidgetState List;
  // While the pointer is over the list the rows keep the group they were
  // shown in (the state by identity key, taken when the pointer came in),
  // so a distribution that starts or stops does not move away under the
  // pointer; the list regroups once the pointer leaves it.
  bool HoldGroups = false;
  std::uint64_t HoldFrame = 0;  // the last frame that built the list with the hold
  std::map<std::string, wsl::State> HeldStates;
  DirectoryCache Directory;
};

// A search or a filter hides part of the list.
inline bool filtering(const DistrosPageState& s) {
  return !s.Query.empty() || s.StateFilter != StateFilter::All ||
         s.VersionFilter != VersionFilter::All;
}

}  // namespace quill::app
