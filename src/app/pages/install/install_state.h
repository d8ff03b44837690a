// The install page's state on App (App::InstallPage): the open tab and the
// online catalogue as last fetched. The mirror tab keeps its own state
// (pages/mirror/mirror_state.h).
//
// THREAD-SAFETY: UI thread only, like the rest of App.
#pragma once

#include <string>
#include <vector>

#include "wsl/distro.h"

namespace quill::app {

// The install page's tabs, in the order the page shows them.
enum class InstallTab { Catalogue, Mirror };

struct InstallPageState {
  InstallTab Tab = InstallTab::Mirror;  // the page opens on the mirror installer
  // Fetched only when the user asks (RefreshOnline); a failed fetch empties
  // the list and leaves its message in OnlineErr.
  std::vector<wsl::Online> Online;
  std::string OnlineErr;
};

}  // namespace quill::app
