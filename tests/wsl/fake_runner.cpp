/*
 * Implements the scripted runner. utf16le turns UTF-8 test text into the UTF-16LE bytes wsl.exe
 * prints. Reply and its builders turn a scripted answer into the Result/Status pair a Runner
 * returns. FakeRunner records each request and dispatches on the exact argument vector to a
 * handler or the fallback. One mutex guards handlers, fallback and the request log, and it is
 * released before a handler runs so a blocking handler does not stall other runs or count().
 */
#include "fake_runner.h"

#include "core/utf8.h"

namespace quill::wsl::testing {

// Code points from U+10000 become surrogate pairs. For U+1F600: 0x1F600-0x10000=0xF600, high
// 0xD800+(0xF600>>10)=0xD83D, low 0xDC00+0x200=0xDE00. Each unit is written low byte first.
std::string utf16le(std::string_view utf8) {
  std::string out;
  auto unit = [&](char32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  for (size_t i = 0; i < utf8.size();) {
    // The loop has no step of its own, so it advances only through the index decodeUtf8 is given.
    char32_t cp = core::decodeUtf8(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// The output and exit code are copied in both cases, so a failed reply still carries its stdout
// and stderr.
std::pair<platform::Result, Status> Reply::toRun() const {
  platform::Result r;
  r.Stdout = Stdout;
  r.Stderr = Stderr;
  r.ExitCode = ExitCode;
  if (RunError) return {r, fail(*RunError)};
  return {r, ok()};
}

Reply wide(std::string_view stdoutText, int exitCode) {
  Reply r;
  r.Stdout = utf16le(stdoutText);
  r.ExitCode = exitCode;
  return r;
}

// Unlike wide, stdout stays as given, not UTF-16.
Reply failed(int exitCode, std::string_view stdoutText, std::string_view stderrText) {
  Reply r;
  r.Stdout = std::string(stdoutText);
  r.Stderr = std::string(stderrText);
  r.ExitCode = exitCode;
  r.RunError = Error("exit status " + std::to_string(exitCode));
  return r;
}

void FakeRunner::on(std::vector<std::string> args, Reply reply) {
  on(std::move(args), [reply](const Context&, const platform::Request&) { return reply.toRun(); });
}

void FakeRunner::on(std::vector<std::string> args, Handler handler) {
  std::lock_guard lock(mu_);
  // Assigning by key replaces any earlier handler for the same arguments.
  handlers_[std::move(args)] = std::move(handler);
}

void FakeRunner::otherwise(Handler handler) {
  std::lock_guard lock(mu_);
  fallback_ = std::move(handler);
}

std::vector<platform::Request> FakeRunner::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

int FakeRunner::count(const std::vector<std::string>& args) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const auto& r : requests_) n += r.Args == args;
  return n;
}

std::pair<platform::Result, Status> FakeRunner::Run(const Context& ctx,
                                                    const platform::Request& req) {
  Handler h;
  {
    std::lock_guard lock(mu_);
    requests_.push_back(req);
    auto it = handlers_.find(req.Args);
    // The handler is copied under the lock and called after it is released.
    h = it != handlers_.end() ? it->second : fallback_;
  }
  // Unscripted requests fail like failed(1): exit code 1, a stderr note and "exit status 1".
  if (!h) {
    platform::Result r;
    r.ExitCode = 1;
    r.Stderr = "fake runner: no reply scripted";
    return {r, fail("exit status 1")};
  }
  return h(ctx, req);
}

// Reports the Context's own error as the run failure, with exit code -1, after waiting for it to
// end.
std::pair<platform::Result, Status> blockUntilDone(const Context& ctx, const platform::Request&) {
  ctx.wait();
  platform::Result r;
  r.ExitCode = -1;
  return {r, fail(*ctx.err())};
}

}  // namespace quill::wsl::testing
