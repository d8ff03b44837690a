#include "entry/first_stage.h"

#include <chrono>
#include <cstdio>

#include "core/log.h"
#include "entry/command_line.h"

namespace quill::entry {

int run(std::span<const std::string> args, const Places& places) {
  ParsedCommandLine parsed = parseCommandLine(args);
  if (!parsed.flags) {
    std::fwrite(parsed.errorOutput.data(), 1, parsed.errorOutput.size(), stderr);
    std::fflush(stderr);
    return parsed.exitStatus;
  }
  const Flags& flags = *parsed.flags;
  // Taken right after parsing; only the start-up log of the window stage
  // reads it.
  [[maybe_unused]] const auto startTime = std::chrono::system_clock::now();

  // The GUI toolkit's application name ("Quill WSL") is set here once the
  // toolkit is wired in.

  auto dataFolder = DataFolder::prepare(flags, places);
  if (!dataFolder) {
    core::logLine(dataFolder.error().message());
    return FatalStatus;
  }

  // Still to be wired here, in this order, as their modules arrive: the WSL
  // client over platform::ExecRunner; the backend (the demo one with -demo);
  // the action library (data folder + actions.json) and the settings store;
  // the task manager; App with the application Context; .wslconfig; the
  // theme; then the toolkit's event loop (a failure there is fatal) with the
  // window stage as its when-ready callback. Until then start-up ends here.

  // After the event loop: cancel the application Context, then remove the
  // demo folder.
  dataFolder->cleanUp();
  return 0;
}

}  // namespace quill::entry
