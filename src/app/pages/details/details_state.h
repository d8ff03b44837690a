// The workspace's state for the selected distribution: which tab shows, the
// details LoadDetails brought in (details_controller.cpp) and the form of
// the management tab.
//
// THREAD-SAFETY: plain values; App's copy belongs to the UI thread.
#pragma once

#include <string>

#include "wsl/capabilities.h"
#include "wsl/details.h"
#include "wsl/manage.h"

namespace quill::app {

// The workspace's tabs, in the order the tab bar shows them.
enum class DetailTab { Overview, Configuration, Management };

struct DetailsPageState {
  // In a narrow window the workspace replaces the directory while open.
  bool Open = false;
  DetailTab Tab = DetailTab::Overview;
  bool SystemInfoOpen = false;  // the overview's system-information panel

  // The selection's details; empty until a load brings them.
  wsl::DetailInfo Info;
  wsl::Capabilities Caps;
  std::string Err;    // a failed load or a refused management operation
  bool Busy = false;  // a load is running

  // The management form: the chosen operation (shown only when the
  // installed WSL offers it), the value typed for it and why that value was
  // refused (shown at the field until the value is edited). Another
  // selection starts the form afresh (resetManagement).
  wsl::ManageOp ManageOp = wsl::ManageOp::Move;
  std::string ManageValue;
  std::string ManageValueErr;

  void resetManagement() {
    ManageOp = wsl::ManageOp::Move;
    ManageValue.clear();
    ManageValueErr.clear();
  }
};

}  // namespace quill::app
