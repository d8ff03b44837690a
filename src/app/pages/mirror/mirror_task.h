// The work of one mirror task: a probe-only or installing run over copies of
// everything it needs, reporting into the status board it shares with App.
// It never reaches App, so a run that outlives App touches only what it
// co-owns (the board, the backend, a weak reference to the task manager).
//
// THREAD-SAFETY: runs on a task worker; probe results arrive on the probe
// workers. The board, Invalidate and the task manager are safe from any
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/backend.h"
#include "app/pages/mirror/mirror_state.h"
#include "core/context.h"
#include "core/result.h"
#include "mirror/config.h"
#include "mirror/downloader.h"
#include "tasks/manager.h"

namespace quill::app {

struct MirrorJob {
  MirrorRunMode Mode = MirrorRunMode::ProbeOnly;
  mirror::Config Config;
  std::string Name;               // trimmed; an installation's new distribution
  std::string Dir;                // trimmed; its folder
  std::string Key;                // the task's key, for its byte counters
  std::string Lang;               // of the stage lines and the run's own messages
  mirror::Downloader Downloader;  // unused when the backend serves mirrors itself
  std::shared_ptr<app::Backend> Backend;
  std::weak_ptr<tasks::Manager> Tasks;
  std::shared_ptr<MirrorStatusBoard> Status;
  std::function<void()> Invalidate;  // asks for a redraw after each change; may be empty
};

// Runs `job` under the task's token, reporting each phase as the task's
// stage and into the board. On error the board ends as Failed (or Canceled)
// with the error's text; a successful run has ended already with its last
// report (Probed or Done).
Status runMirrorJob(const MirrorJob& job, const quill::Context& ctx, const tasks::StageFunc& stage);

}  // namespace quill::app
