// The peers of fixtures.h on Windows: none of them is there (no openssl
// tool, no nginx, no tmpfs), so each reports why and the tests that need
// one skip.
#include "fixtures.h"

namespace quill::mirror::testing {

namespace fs = std::filesystem;

namespace {
constexpr const char* kUnavailable = "not available on Windows";
}  // namespace

bool runQuietly(const std::vector<std::string>&) { return false; }

TestCertificate makeCertificate(const fs::path&, std::string& error) {
  error = std::string("test certificate: ") + kUnavailable;
  return {};
}

std::unique_ptr<Nginx> Nginx::start(const fs::path&, const TestCertificate&, const fs::path&,
                                    std::string& error, const std::string&) {
  error = std::string("nginx: ") + kUnavailable;
  return nullptr;
}

Nginx::~Nginx() = default;

std::string Nginx::httpUrl(const std::string&) const { return {}; }
std::string Nginx::httpsUrl(const std::string&) const { return {}; }

std::unique_ptr<SmallTmpfs> SmallTmpfs::mount(const fs::path&, size_t, std::string& error) {
  error = std::string("tmpfs: ") + kUnavailable;
  return nullptr;
}

SmallTmpfs::~SmallTmpfs() = default;

}  // namespace quill::mirror::testing
