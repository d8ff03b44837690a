// The archives on Linux: real tar archives of a distribution's root, made
// and unpacked by the host's GNU tar; VHD exports are copies of the disk.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/files.h"
#include "core/strings.h"
#include "core/unique_fd.h"
#include "wslsim/archive_io.h"
#include "wslsim/spawn.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDiskName = "ext4.vhdx";

// Runs a host program with its standard error kept, so its complaint can be printed in
// our own encoding instead of interleaving raw UTF-8 with UTF-16 text.
struct RunOutcome {
  int status = 0;
  std::string errors;
};

Result<RunOutcome> runKeepingErrors(const std::vector<std::string>& argv, SpawnIo io = {}) {
  int mem = ::memfd_create("tar-stderr", MFD_CLOEXEC);
  if (mem < 0) return fail(systemError("memfd_create", errno));
  core::UniqueFd errFd(mem);
  io.err = mem;
  // Fast compression: archives here are test data, not backups to keep.
  ::setenv("XZ_OPT", "-1", 0);
  QUILL_ASSIGN_OR_RETURN(int status, runProgram(argv, io));
  RunOutcome out{status, {}};
  ::lseek(mem, 0, SEEK_SET);
  char buf[4096];
  ssize_t n = 0;
  while (out.errors.size() < 16384 && (n = ::read(mem, buf, sizeof buf)) > 0) {
    out.errors.append(buf, static_cast<size_t>(n));
  }
  out.errors = std::string(core::trimSpace(out.errors));
  return out;
}

}  // namespace

Result<fs::path> spoolStandardInput(const Home& home) {
  QUILL_TRY(core::createPrivateDirs(home.dir()));
  std::string pattern = (home.dir() / ".import-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(systemError("create " + pattern, errno));
  core::UniqueFd out(fd);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::unlink(name.data());
      return fail(systemError("read standard input", errno));
    }
    if (n == 0) break;
    if (auto st = core::writeAll(fd, std::string_view(buf, static_cast<size_t>(n))); !st) {
      ::unlink(name.data());
      return fail(st.error());
    }
  }
  return fs::path(name.data());
}

Status extractArchive(const fs::path& archive, const fs::path& root) {
  std::vector<std::string> tar = {"tar", "--numeric-owner", "-C", root.string(),
                                  "-xf", archive.string()};
  if (::geteuid() != 0) tar.insert(tar.begin() + 1, "--no-same-owner");
  auto extracted = runKeepingErrors(tar);
  if (!extracted) return fail(extracted.error());
  if (extracted->status != 0) return fail(extracted->errors);
  return ok();
}

Status writeArchive(const Distro& d, std::string_view format, const std::string& target) {
  const bool toStdout = target == "-";
  if (format == "vhd") {
    fs::path disk = fs::path(d.basePath) / kDiskName;
    auto run = toStdout ? runKeepingErrors({"cat", disk.string()}, {.out = 1})
                        : runKeepingErrors({"cp", "--sparse=always", disk.string(), target});
    if (!run) return fail(run.error());
    if (run->status != 0) return fail(run->errors);
    return ok();
  }
  std::string mode = format == "tar.gz" ? "-czf" : format == "tar.xz" ? "-cJf" : "-cf";
  std::vector<std::string> tar = {
      "tar", "--numeric-owner", "-C", d.root, mode, toStdout ? "-" : fs::absolute(target).string(),
      "."};
  auto run = runKeepingErrors(tar, {.out = toStdout ? 1 : -1});
  // GNU tar exits with 1 when files changed while it read them: the
  // archive is still complete enough, as a live distribution's would be.
  if (!run || (run->status != 0 && run->status != 1)) {
    return fail("The distribution could not be exported.\n" +
                (run ? run->errors : run.error().message()));
  }
  return ok();
}

}  // namespace quill::wslsim
