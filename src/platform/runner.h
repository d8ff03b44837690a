// The process runner: starts a program with arguments and standard input,
// captures its output within a fixed cap and reports its exit status. The WSL
// client holds a Runner so tests can replace it with a scripted fake; the real
// one is ExecRunner (exec_runner.h). Nothing here decodes output.
//
// THREAD-SAFETY: Run may be called from many threads at once; ExecRunner
// holds no state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/result.h"

namespace quill::platform {

// Output kept per stream; the rest is read and dropped.
inline constexpr size_t MaxCapture = 8'388'608;
// Appended to a stream that overflowed.
inline constexpr std::string_view TruncationMarker = "\n[quill-wsl] 输出超过上限，已截断\n";

struct Request {
  std::string Program;            // name looked up on PATH, or a path
  std::vector<std::string> Args;  // each passed as exactly one argument
  std::string Input;              // fed to standard input, then end of input
  bool Visible = false;           // own visible console window (Windows)
  bool Detached = false;          // start and return; outlives cancellation
};

struct Result {
  std::string Stdout;  // raw bytes, not decoded
  std::string Stderr;
  int ExitCode = 0;  // -1 when the process failed to start or had no status
  bool Truncated = false;
};

class Runner {
 public:
  virtual ~Runner() = default;
  // Returns what was captured even when it also returns an error (a
  // cancelled run keeps the output produced before the kill). A non-zero exit
  // status is an error too ("exit status N", ExitCode N). A program that
  // cannot be found fails with ErrorKind::NotFound and ExitCode -1.
  [[nodiscard]] virtual std::pair<Result, Status> Run(const Context& ctx, const Request& req) = 0;
};

}  // namespace quill::platform
