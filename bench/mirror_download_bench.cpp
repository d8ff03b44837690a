// Times Downloader::Download (download, SHA-256 and write in one streamed
// pass) against the two-pass shell pipeline `curl -o FILE URL && sha256sum
// FILE`, both fetching one large file from nginx on loopback, in alternating
// order over several rounds. Prints each round, the median ratio and this
// process's peak RSS.
//
// Usage: mirror_download_bench [--size BYTES] [--rounds N] [--dir DIR] [--https]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/paths.h"
#include "fixtures.h"
#include "mirror/downloader.h"
#include "platform/sha256.h"

// Declared so posix_spawn can hand this process's environment to /bin/sh, which then looks up curl
// and sha256sum on that environment's PATH.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using quill::Context;
using Seconds = std::chrono::duration<double>;

// Defaults: a 1 GiB image (1 << 30 = 1,073,741,824 bytes), five rounds, a working directory under
// core::tempDir(), and plain HTTP unless --https is given.
struct Options {
  uint64_t size = 1ull << 30;
  int rounds = 5;
  fs::path dir = quill::core::tempDir();
  bool https = false;
};

// Flags may come in any order, and a repeated flag overwrites the earlier value. Returns false on
// an unknown argument or a value flag with nothing after it; main then prints the usage line and
// exits with 2. Non-numeric --size or --rounds text makes std::stoull or std::stoi throw instead
// of returning false.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Advances i past the value it returns, so the loop's own ++i lands on the argument after it.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--https") {
      o.https = true;
    } else if (a == "--size" || a == "--rounds" || a == "--dir") {
      const char* v = next();
      if (v == nullptr) return false;
      if (a == "--size") o.size = std::stoull(v);
      // A count below 1 (0, or -3) becomes 1, so every successful run gives median at least one
      // sample.
      if (a == "--rounds") o.rounds = std::max(1, std::stoi(v));
      if (a == "--dir") o.dir = v;
    } else {
      return false;
    }
  }
  return true;
}

// Writes `size` pseudo-random bytes and returns their digest.
std::string writeImage(const fs::path& path, uint64_t size) {
  // value() is taken unchecked, so this assumes the hasher can always be created.
  auto digest = quill::platform::Sha256::create().value();
  quill::core::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return {};
  // 1 << 17 words of 8 bytes each is 1,048,576 bytes per write.
  std::vector<uint64_t> block(1 << 17);  // 1 MiB
  // A xorshift generator with a fixed seed, so a given size always yields the same bytes and the
  // same digest.
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (uint64_t written = 0; written < size;) {
    for (auto& w : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    // The last block is cut short: for a size of 1,500,000 the first write is 1,048,576 bytes and
    // the second is 451,424.
    size_t n = static_cast<size_t>(std::min<uint64_t>(size - written, block.size() * 8));
    std::string_view bytes(reinterpret_cast<const char*>(block.data()), n);
    // An empty digest is returned on a write failure; main treats an empty digest as a set-up
    // failure.
    if (!quill::core::writeAll(fd.get(), bytes)) return {};
    digest.Update(bytes);
    written += n;
  }
  return digest.FinalHex();
}

// Runs the shell pipeline; returns its wall time, or a negative value when it
// fails or prints another digest.
double timePipeline(const std::string& url, const fs::path& file, const std::string& expected,
                    const std::string& caFile) {
  // Paths and URL are wrapped in single quotes for the shell. --cacert is added only when a CA
  // file is given (HTTPS). -sS hides curl's progress output but still prints its errors.
  std::string cmd = "curl -sS " + (caFile.empty() ? std::string() : "--cacert '" + caFile + "' ") +
                    "-o '" + file.string() + "' '" + url + "' && sha256sum '" + file.string() + "'";
  fs::path out = file.string() + ".out";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The shell's stdout (fd 1) goes to FILE.out so that sha256sum's line, which begins with the hex
  // digest, can be read back. stderr stays shared with this process.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // Retries when a signal interrupts the wait, so status holds the child's real exit status.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The time is taken before the output is read and the files are removed, so clean-up is not
  // counted.
  double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  auto printed = quill::core::readFile(out).value_or("");
  std::error_code ec;
  fs::remove(out, ec);
  fs::remove(file, ec);
  // Fails on a non-zero exit or an abnormal end, and also when the printed line does not start
  // with the expected digest.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !printed.starts_with(expected)) return -1;
  return elapsed;
}

// Gives Download a list holding one source, the nginx URL, with a nominal speed of 1. On success
// the downloaded file is removed, so each round starts with an empty "ours" directory. On failure
// the error is printed and -1 is returned.
double timeOurs(const quill::mirror::Downloader& d, const std::string& url, const fs::path& dir,
                const std::string& expected) {
  quill::mirror::ProbeResult r;
  r.Source = {"bench", "bench", url, true};
  r.BytesPerSecond = 1;
  auto start = std::chrono::steady_clock::now();
  auto path = d.Download(Context::background(), {r}, expected, dir, nullptr);
  double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  if (!path) {
    std::fprintf(stderr, "download failed: %s\n", path.error().message().c_str());
    return -1;
  }
  std::error_code ec;
  fs::remove(*path, ec);
  return elapsed;
}

// Takes its argument by value, so sorting leaves the caller's order intact. {3,1,2} gives 2;
// {4,1,3,2} gives (2+3)/2 = 2.5. main calls it only after every round has succeeded.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: %s [--size BYTES] [--rounds N] [--dir DIR] [--https]\n", argv[0]);
    return 2;
  }
  // A fresh directory under o.dir per run. Everything the benchmark creates lives inside it, and
  // it is removed both on set-up failure and at the end.
  auto work = quill::core::makeTempDir("quill-mirror-bench-", o.dir);
  if (!work) {
    std::fprintf(stderr, "%s\n", work.error().message().c_str());
    return 1;
  }
  fs::path dir = *work;
  fs::create_directory(dir / "www");
  fs::create_directory(dir / "ours");

  std::printf("generating %.2f GiB image ...\n", static_cast<double>(o.size) / (1 << 30));
  std::fflush(stdout);
  std::string digest = writeImage(dir / "www" / "rootfs.tar.gz", o.size);
  std::string error;
  auto cert = quill::mirror::testing::makeCertificate(dir, error);
  // nginx is started only when a certificate file was produced; otherwise it stays null and error
  // holds makeCertificate's reason.
  auto nginx = cert.CertFile.empty()
                   ? nullptr
                   : quill::mirror::testing::Nginx::start(dir / "www", cert, dir, error);
  if (digest.empty() || !nginx) {
    std::fprintf(stderr, "set-up failed: %s\n", error.c_str());
    fs::remove_all(dir);
    return 1;
  }
  std::string url = o.https ? nginx->httpsUrl("/rootfs.tar.gz") : nginx->httpUrl("/rootfs.tar.gz");
  std::string caFile = o.https ? cert.CertFile.string() : std::string();
  // CaFile is empty for HTTP, matching the pipeline, which then gets no --cacert.
  auto client = std::make_shared<const quill::platform::HttpClient>(
      quill::platform::HttpClientOptions{.CaFile = caFile});
  auto d = quill::mirror::Downloader::New(client);

  std::printf("serving %s\n%-6s %12s %12s %8s\n", url.c_str(), "round", "ours (s)", "curl+sha (s)",
              "ratio");
  std::vector<double> ours, theirs;
  bool failed = false;
  for (int round = 1; round <= o.rounds && !failed; ++round) {
    // Alternate who goes first so neither always meets a warmer cache.
    double a = 0, b = 0;
    // Odd rounds time the Downloader first and even rounds time the pipeline first.
    if (round % 2 == 1) {
      a = timeOurs(d, url, dir / "ours", digest);
      b = timePipeline(url, dir / "curl.bin", digest, caFile);
    } else {
      b = timePipeline(url, dir / "curl.bin", digest, caFile);
      a = timeOurs(d, url, dir / "ours", digest);
    }
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "round %d failed\n", round);
      failed = true;
      break;
    }
    ours.push_back(a);
    theirs.push_back(b);
    std::printf("%-6d %12.3f %12.3f %8.3f\n", round, a, b, a / b);
    std::fflush(stdout);
  }
  // The server object is released before the directory it serves from is removed.
  nginx.reset();
  fs::remove_all(dir);
  if (failed) return 1;

  // RUSAGE_SELF covers only this process; the shell and curl children are not included. On Linux
  // ru_maxrss is in kilobytes, hence the division by 1024.
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  double rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // A ratio below 1 means the Downloader was faster. Throughput example: a 1 GiB image in 2.0 s is
  // 1024 / 2 = 512 MiB/s.
  double ratio = median(ours) / median(theirs);
  double mibPerSec = static_cast<double>(o.size) / (1 << 20) / median(ours);
  std::printf(
      "median: ours %.3f s (%.0f MiB/s), curl+sha256sum %.3f s, ratio %.3f (target <= 1.0: %s)\n",
      median(ours), mibPerSec, median(theirs), ratio, ratio <= 1.0 ? "met" : "missed");
  std::printf("peak RSS of this process: %.1f MB (target < 40 MB: %s)\n", rssMb,
              rssMb < 40 ? "met" : "missed");
  return 0;
}
