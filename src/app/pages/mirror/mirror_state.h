// The mirror page's state on App (App::MirrorPage): the configuration in
// force and its editor text, the install form, and the status of the current
// or last run. The status lives on a board that App and the run's task share
// (by shared_ptr), so a run that outlives App writes only into memory it
// co-owns.
//
// THREAD-SAFETY: MirrorPageState belongs to the UI thread like the rest of
// App, except the board its Status points to: every member of a
// MirrorStatusBoard may be called from any thread. The settings window's
// mirror-sources tab edits the same Config, ConfigText and messages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirror/config.h"
#include "mirror/downloader.h"

namespace quill::app {

// A run only tests the sources, or tests them and installs from the best.
enum class MirrorRunMode { ProbeOnly, Install };

// Where the current or last run stands. From Probing to Importing a task is
// pending or running (the downloader's reports); the others are where a run
// ended or that none has begun.
enum class MirrorPhase {
  Idle,  // no run since start-up or the last save of the configuration
  Probing,
  Downloading,
  Fallback,
  Verified,
  Importing,
  Probed,    // a probe-only run found a source
  Done,      // an installation finished
  Failed,    // Error says why
  Canceled,  // Error says where the cancellation caught the run
  Refused,   // the task manager turned the run away (Error); it never began
};

// The name of `phase` in the catalogue ("mirror.phase." + name); "" for
// Idle. A refused run shows "probing", the step it was about to take.
std::string_view phaseName(MirrorPhase phase);
// The phase a progress report names (the downloader's names and "probed");
// none for a name it does not know.
std::optional<MirrorPhase> phaseOfReport(std::string_view name);

// The status of the current or last run, as the page draws it.
struct MirrorRunStatus {
  MirrorRunMode Mode = MirrorRunMode::ProbeOnly;  // what the run was asked to do
  MirrorPhase Phase = MirrorPhase::Idle;
  std::string TaskID;                        // empty until the task was accepted
  std::vector<mirror::ProbeResult> Results;  // in order of arrival
  std::vector<std::string> Failures;         // fallback messages, in order
  std::string Source;                        // the last source a report named
  int64_t BytesDone = 0;                     // as of the last report
  int64_t BytesTotal = 0;                    // as of the last report; 0 or -1 when unknown
  std::string Error;                         // why the run failed, was canceled or refused

  // A task is pending or running: the run's controls wait for it.
  bool running() const;
  // The run failed or was canceled.
  bool endedBadly() const;
  // Takes in one progress report: its phase, bytes and source (a report
  // without one keeps the last), and a fallback's message.
  void record(const mirror::Progress& p);
};

class MirrorStatusBoard {
 public:
  // A copy taken under the lock.
  MirrorRunStatus snapshot() const;
  bool running() const;
  // Runs `change` on the status under the lock; `change` must not call back
  // into the board. Asking for a redraw is the caller's job.
  void change(const std::function<void(MirrorRunStatus&)>& change);

 private:
  mutable std::mutex mu_;
  MirrorRunStatus status_;  // guarded by mu_
};

struct MirrorPageState {
  mirror::Config Config;    // in force; every run takes a copy
  std::string ConfigText;   // the editor's JSON; may differ from Config until saved
  std::string ConfigPath;   // mirrors.json; empty without a data folder
  bool ConfigOpen = false;  // the page's configuration panel is shown
  bool CaretTop = false;    // move the editor's caret to the top at its next drawing
  std::string Name;         // the distribution an installation creates
  std::string Prefill;      // the name the page filled in; Name differs once the user typed
  std::string Dir;          // its folder
  std::string Err;
  std::string Msg;
  std::optional<mirror::Downloader> Downloader;  // none: each run builds one
  std::shared_ptr<MirrorStatusBoard> Status = std::make_shared<MirrorStatusBoard>();
};

}  // namespace quill::app
