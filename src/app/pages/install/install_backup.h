// Small helpers of the pages that create distributions (catalogue install,
// import, clone, mirror install) and of the path fields: the creation key
// that makes creations of one name exclusive, the absolute-path test that
// accepts Windows paths on every platform, and the folder a picked parent
// plus a name make.
//
// The App operations themselves (Install, DoImport, DoExport, DoClone and
// the mirror controller) are declared in app.h; nothing here touches App.
//
// THREAD-SAFETY: pure functions; call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace quill::app {

// "create:" + the name trimmed and lower-cased: catalogue installs,
// imports, clones and mirror installs of one name (in any letter case)
// exclude each other in the task manager.
std::string creationKey(std::string_view name);

// True for the platform's absolute paths and, everywhere, for "X:\..." or
// "X:/..." (an ASCII drive letter) and for "\\..." or "//..." prefixes. The
// text is not trimmed; "C:x", "x:" and "" are relative.
bool isAbsPath(std::string_view path);

// `parent` joined with `name` (the platform separator, the result cleaned);
// "WSL-Environment" stands in for an empty name. The name is used as given.
std::string joinInstallDir(std::string_view parent, std::string_view name);

// `dir` joined with `name`, cleaned, without a trailing separator.
std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace quill::app
