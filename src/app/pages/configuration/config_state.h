// The configuration editors' state: the workspace's editor of the selected
// distribution's /etc/wsl.conf and the settings window's editor of the global
// .wslconfig. Each keeps the raw text (the source of truth), the text it was
// loaded from, and what names its target, so that results arriving for an
// earlier target are dropped.
//
// THREAD-SAFETY: part of App; UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "config/ini.h"

namespace quill::app {

// One structured text field of an editor: its draft key's field name, the
// INI key it edits and the catalogue key of its label.
struct ConfigFieldSpec {
  std::string_view Key;
  std::string_view Section;
  std::string_view Name;
  std::string_view LabelKey;
};

inline constexpr std::array<ConfigFieldSpec, 3> GlobalConfigFields = {{
    {"memory", "wsl2", "memory", "conf.memory"},
    {"processors", "wsl2", "processors", "conf.cpu"},
    {"swap", "wsl2", "swap", "conf.swap"},
}};
inline constexpr std::array<ConfigFieldSpec, 1> DistroConfigFields = {{
    {"default-user", "user", "default", "manage.user"},
}};

// Lines of a text that WSL would not understand. A save stops once to show
// them; the next save goes ahead unless other such lines appeared since.
struct LineWarning {
  std::string Text;                // the warning shown; empty when none
  std::set<std::string> Accepted;  // the lines' texts already shown to the user
};

// The global .wslconfig editor.
struct GlobalConfigState {
  std::string Path;  // the file edited; results for another path are dropped
  std::optional<config::Document> Document;  // as last loaded or saved; none before the first load
  bool Exists = false;   // the file existed when loaded, or has been saved since
  std::string Original;  // the file's bytes as last loaded or saved
  std::string Text;      // the editor's text
  std::string Msg;
  std::string Err;
  bool Advanced = false;  // the raw text editor is open
  LineWarning Lines;      // lines WSL would skip, warned about before saving
};

struct ConfigPageState {
  // --- the selected distribution's /etc/wsl.conf ---
  std::string Target;       // name of the distribution edited
  uint64_t Generation = 0;  // bumped whenever the editing target changes
  std::string Identity;     // identity() of the installation read; empty until then
  bool Loaded = false;
  bool Busy = false;     // a read or a write is under way
  std::string Original;  // the file as last read or written
  std::string Text;      // the editor's text
  std::string Msg;
  std::string Err;
  bool Advanced = false;  // the raw text editor is open
  LineWarning Lines;

  // --- the structured text fields of both editors, by configDraftKey ---
  std::map<std::string, std::string> Drafts;     // typing not applied yet (or rejected)
  std::set<std::string> Focus;                   // fields focused in the last frame
  std::map<std::string, std::string> FieldErrs;  // why a draft was rejected

  GlobalConfigState Global;

  // Points the wsl.conf editor at distribution `name` (empty for none):
  // forgets the text and its identity and bumps Generation, so results still
  // in flight are dropped. Drafts (and why they were rejected) stay.
  void resetTarget(std::string_view name);
};

// Whether saving .wslconfig may empty a file that is not empty: the first
// attempt asks, the confirmed one goes ahead.
enum class EmptyingFile { AskFirst, Confirmed };

// The key of a structured text field's draft, focus mark and error.
std::string configDraftKey(std::string_view field);

// Forgets every draft, focus mark and field error (a new read or load).
void clearConfigDrafts(ConfigPageState& page);

}  // namespace quill::app
