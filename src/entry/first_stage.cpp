#include "entry/first_stage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "actions/service.h"
#include "app/core/app.h"
#include "app/core/demo.h"
#include "app/core/real.h"
#include "config/wslconfig.h"
#include "core/log.h"
#include "core/paths.h"
#include "entry/command_line.h"
#include "entry/second_stage.h"
#include "platform/exec_runner.h"
#include "platform/single_instance.h"
#include "settings/store.h"
#include "tasks/manager.h"
#include "wsl/client.h"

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
  const auto startTime = std::chrono::system_clock::now();

  // The GUI toolkit under its application name; it starts only with the
  // event loop below.
  Shell shell{std::string(ApplicationName)};

  auto dataFolder = DataFolder::prepare(flags, places);
  if (!dataFolder) {
    core::logLine(dataFolder.error().message());
    return FatalStatus;
  }

  const std::filesystem::path& data = dataFolder->path();

  // A start for a folder that a running instance already has brings that
  // instance's window forward and ends here, before any window of its own.
  // The demo's fresh folder never meets another.
  platform::SingleInstance instance = platform::SingleInstance::claim(
      platform::instanceName(ProgramName, data), shell.anotherStartHandler());
  if (instance.problem()) core::logLine(instance.problem()->message());
  if (instance.outcome() == platform::SingleInstance::Outcome::HandedOver) return 0;

  // The client exists in demo mode too: the window stage configures its
  // launchers whichever backend runs.
  std::shared_ptr<wsl::Client> client = wsl::New(std::make_shared<platform::ExecRunner>());
  std::shared_ptr<app::Backend> backend;
  if (flags.Demo) {
    backend = app::NewDemo();
  } else {
    backend = std::make_shared<app::Real>(client);
  }

  std::shared_ptr<actions::Service> library = actions::NewService(data / "actions.json");
  Status libraryLoad = library->Load();
  auto store = std::make_shared<settings::Store>(settings::Store{.Path = data / "settings.json"});
  auto taskManager = std::make_shared<tasks::Manager>();

  std::unique_ptr<app::App> a = app::New(backend, store, library, taskManager);
  a->Demo = flags.Demo;
  if (flags.Demo) {
    // The demo never touches the user's real file.
    a->ConfigPage.Global.Path = core::utf8FromPath(data / ".wslconfig");
  } else {
    Result<std::filesystem::path> home = core::homeDir();
    a->ConfigPage.Global.Path =
        config::WSLConfigPath(home ? core::utf8FromPath(*home) : std::string());
  }
  // Inline: no dispatcher is installed yet.
  a->LoadWSLConfig();

  // An action library that cannot be read is the first thing the user sees;
  // it replaces a settings error.
  if (!libraryLoad)
    a->Notices.post("distros", app::NoticeTone::Error, libraryLoad.error().message());

  shell.installAppearanceHooks(*a);
  a->ApplyTheme();

  Context appContext = Context::background().withCancel();
  a->Context = appContext;

  auto refreshRequests = std::make_shared<RefreshRequests>();
  auto pollerSlot = std::make_shared<PollerSlot>();

  // The event loop, with the window stage as its when-ready callback.
  const char* startupLog = std::getenv(StartupLogVariable.data());
  Status loop = shell.run(StageInputs{.App = a.get(),
                                      .Client = client,
                                      .Backend = backend,
                                      .Refresh = refreshRequests,
                                      .Poller = pollerSlot,
                                      .StartTime = startTime,
                                      .StartupLogPath = startupLog ? startupLog : ""});
  if (!loop) {
    core::logLine(loop.error().message());
    return FatalStatus;
  }

  // After the event loop: cancel everything still running, let App's workers
  // and the tasks end, then remove the demo folder.
  appContext.cancel();
  a.reset();
  taskManager.reset();
  dataFolder->cleanUp();
  return 0;
}

}  // namespace quill::entry
