#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

fs::path programDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

}  // namespace quill::wslsim
