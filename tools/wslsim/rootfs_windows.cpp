// The Windows stand-in's roots: the plain files only. Nothing runs inside
// them, so there is no busybox to give or take sha256sum from.
#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "wslsim/rootfs.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

// Folders are created on the host path of the root with std::filesystem, where an existing folder
// is not an error.
Status provisionRoot(const Home&, const fs::path& root, const OsFlavor& flavor,
                     std::string_view user, Provision mode) {
  std::error_code ec;
  for (const char* dir : {"etc", "home", "root", "tmp", "mnt/c/Windows"}) {
    fs::create_directories(root / dir, ec);
    if (ec) return fail(systemError("mkdir " + core::utf8FromPath(root / dir), ec));
  }
  for (const RootFile& f : identityFiles(flavor, user, mode)) {
    fs::path file = root / f.path;
    // With FillMissing, a file that exists is skipped; an error from exists counts as missing, so
    // that file gets written.
    if (mode == Provision::FillMissing && fs::exists(file, ec)) continue;
    // Each file is written atomically with the mode its entry lists.
    QUILL_TRY(core::writeFileAtomic(file, f.text, {.mode = static_cast<mode_t>(f.mode)}));
  }
  if (!user.empty() && user != "root") {
    // The user name goes through pathFromUtf8 so that a non-ASCII name maps to the right host
    // path.
    fs::create_directories(root / "home" / core::pathFromUtf8(user), ec);
    if (ec) return fail(systemError("mkdir home of " + std::string(user), ec));
  }
  return ok();
}

Status setSha256sum(const Home&, const fs::path&, bool) { return ok(); }

Result<PasswdEntry> lookupUser(const fs::path& root, std::string_view nameOrUid) {
  QUILL_ASSIGN_OR_RETURN(std::string text, core::readFile(root / "etc" / "passwd", 4u << 20));
  return findUser(text, nameOrUid);
}

}  // namespace quill::wslsim
