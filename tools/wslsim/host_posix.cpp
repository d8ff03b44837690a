#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/files.h"
#include "core/strings.h"
#include "core/unique_fd.h"
#include "wslsim/host.h"

namespace quill::wslsim {

namespace fs = std::filesystem;

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::optional<std::string> environmentValue(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

void writeStream(Stream s, std::string_view bytes) {
  (void)core::writeAll(s == Stream::Out ? 1 : 2, bytes);
}

bool standardInputIsData() { return ::isatty(0) == 0; }

Result<std::string> readStandardInput() {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(systemError("read standard input", errno));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

namespace {

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot; 0
// when the process is gone or a zombie (it has ended, nobody reaped it yet).
// The fields are counted after the name, which is in parentheses and may
// hold spaces.
uint64_t startTime(int64_t pid) {
  auto text = core::readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!text) return 0;
  size_t close = text->rfind(')');
  if (close == std::string::npos) return 0;
  auto fields = core::fields(std::string_view(*text).substr(close + 1));
  if (fields.size() < 20 || fields[0] == "Z") return 0;
  return std::strtoull(std::string(fields[19]).c_str(), nullptr, 10);
}

}  // namespace

Session currentSession() {
  int64_t pid = ::getpid();
  return {.pid = pid, .token = startTime(pid)};
}

bool sessionAlive(const Session& s) { return s.pid > 0 && startTime(s.pid) == s.token; }

fs::path programDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

}  // namespace quill::wslsim
