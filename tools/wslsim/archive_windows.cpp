// The archives of the Windows stand-in: plain tar made and unpacked by
// tar.cpp; compressed formats are not available here. VHD exports are copies
// of the disk.
#include <fstream>
#include <random>
#include <system_error>

#include "core/files.h"
#include "core/paths.h"
#include "wslsim/archive_io.h"
#include "wslsim/host.h"
#include "wslsim/tar.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

// File name of a distribution's disk inside its basePath; a vhd export copies this file.
constexpr const char* kDiskName = "ext4.vhdx";

// A "-" target sends the bytes to standard output and always reports success. Any other target is
// truncated and rewritten, and failure is checked only after close, so open, write and close
// errors all end in the same Io error.
Status writeTarget(const std::string& target, std::string_view bytes) {
  if (target == "-") {
    writeStream(Stream::Out, bytes);
    return ok();
  }
  // Written in place, as wsl.exe does: the caller may have claimed the name.
  fs::path file = fs::absolute(core::pathFromUtf8(target));
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    return fail("The file could not be written: " + core::utf8FromPath(file), ErrorKind::Io);
  return ok();
}

}  // namespace

// Standard input is held in memory whole, then written atomically without sync under a random
// ".import-" name in the home; the caller removes the file.
Result<fs::path> spoolStandardInput(const Home& home) {
  QUILL_ASSIGN_OR_RETURN(std::string bytes, readStandardInput());
  fs::path file = home.dir() / (".import-" + std::to_string(std::random_device()()));
  QUILL_TRY(core::writeFileAtomic(file, bytes, {.tempPrefix = ".import-", .sync = false}));
  return file;
}

// The whole archive is read into memory before untar unpacks it into root.
Status extractArchive(const fs::path& archive, const fs::path& root) {
  QUILL_ASSIGN_OR_RETURN(std::string bytes, core::readFile(archive));
  return untar(bytes, root);
}

Status writeArchive(const Distro& d, std::string_view format, const std::string& target) {
  if (format == "vhd") {
    fs::path disk = core::pathFromUtf8(d.basePath) / kDiskName;
    if (target == "-") {
      QUILL_ASSIGN_OR_RETURN(std::string bytes, core::readFile(disk));
      writeStream(Stream::Out, bytes);
      return ok();
    }
    // overwrite_existing replaces a file already at the target; the error_code form turns a failed
    // copy into a Status instead of an exception.
    std::error_code ec;
    fs::copy_file(disk, fs::absolute(core::pathFromUtf8(target)),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return fail(systemError("The disk could not be copied", ec));
    return ok();
  }
  // Every format except "tar" and "vhd" fails here, including tar.gz and tar.xz, before anything
  // is read.
  if (format != "tar") {
    return fail("Exporting as " + std::string(format) +
                    " is not supported by the Windows stand-in; use a plain .tar.",
                ErrorKind::Unsupported);
  }
  // The archive is built fully in memory first, so a failed read writes nothing to the target.
  auto archive = tarOf(core::pathFromUtf8(d.root));
  if (!archive) {
    return fail("The distribution could not be exported.\n" + archive.error().message());
  }
  return writeTarget(target, *archive);
}

}  // namespace quill::wslsim
