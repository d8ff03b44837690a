// A scripted Runner for unit tests of the WSL client: replies are chosen by
// the exact argument list, every request is recorded, and a reply may be a
// function (to block until the run's Context ends, count calls, ...).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "platform/runner.h"

namespace quill::wsl::testing {

// UTF-16LE bytes of ASCII/UTF-8 text, as wsl.exe prints without WSL_UTF8.
std::string utf16le(std::string_view utf8);

struct Reply {
  std::string Stdout;
  std::string Stderr;
  int ExitCode = 0;
  std::optional<Error> RunError;

  std::pair<platform::Result, Status> toRun() const;
};

// Reply text in UTF-16LE (the tool's default encoding).
Reply wide(std::string_view stdoutText, int exitCode = 0);
// A failed run as ExecRunner reports a non-zero exit: "exit status N".
Reply failed(int exitCode, std::string_view stdoutText, std::string_view stderrText = "");

class FakeRunner final : public platform::Runner {
 public:
  using Handler =
      std::function<std::pair<platform::Result, Status>(const Context&, const platform::Request&)>;

  // Replies to requests whose Args equal `args` exactly. Later calls replace.
  void on(std::vector<std::string> args, Reply reply);
  void on(std::vector<std::string> args, Handler handler);
  // Replies to every request that has no exact entry.
  void otherwise(Handler handler);

  std::vector<platform::Request> requests() const;
  // How many requests had exactly these Args.
  int count(const std::vector<std::string>& args) const;

  std::pair<platform::Result, Status> Run(const Context& ctx,
                                          const platform::Request& req) override;

 private:
  mutable std::mutex mu_;
  std::map<std::vector<std::string>, Handler> handlers_;
  Handler fallback_;
  std::vector<platform::Request> requests_;
};

// A run that waits for its Context to end and reports that as the run error,
// as ExecRunner does when it kills a child on time-out or cancellation.
std::pair<platform::Result, Status> blockUntilDone(const Context& ctx, const platform::Request&);

}  // namespace quill::wsl::testing
