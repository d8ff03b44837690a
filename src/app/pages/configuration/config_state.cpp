// The configuration editors' state changes that do not go through the
// backend (config_state.h).
#include "app/pages/configuration/config_state.h"

namespace quill::app {

void ConfigPageState::resetTarget(std::string_view name) {
  Target = name;
  Loaded = false;
  Busy = false;
  ++Generation;
  Original.clear();
  Identity.clear();
  Text.clear();
  Msg.clear();
  Err.clear();
  Lines = {};
}

std::string configDraftKey(std::string_view field) { return "field:" + std::string(field); }

void clearConfigDrafts(ConfigPageState& page) {
  page.Drafts.clear();
  page.Focus.clear();
  page.FieldErrs.clear();
}

}  // namespace quill::app
