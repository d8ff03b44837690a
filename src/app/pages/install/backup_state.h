// The backup page's state on App (App::BackupPage): the open tab and what the
// user typed into the import, export and clone forms. The forms keep their
// text after a submission, so a refused one can be sent again.
//
// An export replaces an existing file only when the save dialog gave its
// path (the dialog asked the user before answering with an existing file)
// and the field still holds it; one submitted export uses that consent up.
//
// THREAD-SAFETY: UI thread only, like the rest of App.
#pragma once

#include <string>

namespace quill::app {

// The backup page's tabs, in the order the page shows them.
enum class BackupTab { Import, Export, Clone };

struct BackupPageState {
  BackupTab Tab = BackupTab::Import;
  std::string ImportName;
  std::string ImportDir;
  std::string ImportArchive;
  std::string ExportPath;
  std::string ExportPathFromDialog;  // the save dialog's last answer for ExportPath
  std::string CloneName;
  std::string CloneDir;
};

}  // namespace quill::app
