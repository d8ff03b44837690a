// The custom-actions page's state on App (App::ActionsPage): the page's
// messages, the import/export path, the editor's draft and the cache of which
// actions match which distribution.
//
// THREAD-SAFETY: UI thread only, like the rest of App.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "actions/action.h"

namespace quill::app {

// Which actions of the library match a distribution, kept until the library
// or the distribution list changes: a "pattern" action compiles its
// expression on every Match, too costly to repeat each frame.
struct ActionMatchCache {
  std::vector<actions::Action> Library;  // the library the answers belong to
  std::vector<std::string> Names;        // the distribution names they were asked for
  // Per distribution name, one flag per action of Library (filled on demand).
  std::map<std::string, std::vector<bool>, std::less<>> ByName;
};

// The editor's draft of a new action: scope "all", everything else empty.
inline actions::Action newActionDraft() {
  return actions::Action{.Scope = std::string(actions::ScopeAll)};
}

struct ActionsPageState {
  std::string Path;  // the file the library is imported from or exported to
  std::string Msg;
  std::string Err;  // also the editor's error while it is open
  // The editor: its draft, the draft's distributions as typed
  // (comma-separated), and the ID of the action it replaces (empty: a new one).
  bool EditorOpen = false;
  actions::Action Draft = newActionDraft();
  std::string DistrosText;
  std::string EditingID;
  ActionMatchCache Matches;
};

}  // namespace quill::app
