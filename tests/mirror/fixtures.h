// Off-the-shelf peers and machine set-ups for the mirror tests: a test
// certificate made with the openssl tool, nginx serving a folder over HTTP
// and HTTPS on loopback, and a tiny tmpfs for disk-full cases.
//
// Each returns an error text instead of throwing when the machine cannot
// provide it, so a test can skip with a clear message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quill::mirror::testing {

// Runs a program (looked up on PATH) with its output discarded; true when
// it exits with status 0.
bool runQuietly(const std::vector<std::string>& argv);

struct TestCertificate {
  std::filesystem::path CertFile;  // self-signed, for IP 127.0.0.1; also the CA file
  std::filesystem::path KeyFile;
};
// Generates a certificate in `dir`; empty paths and `error` set on failure.
TestCertificate makeCertificate(const std::filesystem::path& dir, std::string& error);

// nginx serving `root` on 127.0.0.1 over HTTP and HTTPS, with listening
// sockets we bind (port 0) and hand over, so connections queue from the
// start and no port can be taken by someone else meanwhile. `httpsExtra`
// holds more directives for the HTTPS server (a redirect, say).
class Nginx {
 public:
  static std::unique_ptr<Nginx> start(const std::filesystem::path& root,
                                      const TestCertificate& cert,
                                      const std::filesystem::path& workDir, std::string& error,
                                      const std::string& httpsExtra = {});
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;
  ~Nginx();

  std::string httpUrl(const std::string& path) const;
  std::string httpsUrl(const std::string& path) const;

 private:
  Nginx() = default;
  pid_t pid_ = -1;
  uint16_t httpPort_ = 0;
  uint16_t httpsPort_ = 0;
};

// A tmpfs of `bytes` mounted on `dir` (which must exist) until destroyed.
class SmallTmpfs {
 public:
  static std::unique_ptr<SmallTmpfs> mount(const std::filesystem::path& dir, size_t bytes,
                                           std::string& error);
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs();

 private:
  explicit SmallTmpfs(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

}  // namespace quill::mirror::testing
