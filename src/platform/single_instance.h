// One running instance per user and data folder. The first start for a data
// folder claims a name made from the program's name and the folder; a later
// start for the same folder asks the instance holding the name to show its
// window and ends, instead of opening a second window onto the same files.
// Whenever the holder cannot be reached (it hangs, it is shutting down, it
// vanished mid-way, or the system refuses a step) the later start goes on as
// an instance of its own: a second window is better than no window at all.
//
// Windows: the first instance owns the mutex "Local\<name>" (the session's
// namespace) and serves a message-only window of class <name> on a thread of
// its own, so it answers even while its UI thread is busy or not yet running.
// A later start finds that window, lets its process take the foreground and
// sends it a registered message with a short time limit. Linux: the first
// instance binds the abstract Unix socket "<name>-<uid>" and answers on a
// thread of its own; a later start connects and asks, with the same limit.
//
// THREAD-SAFETY: claim and the destructor run on one thread (the program's
// main thread: a Windows mutex belongs to the thread that took it). The
// activation handler runs on the instance's own thread. One claim per name
// per process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace quill::platform {

// How long a later start waits for the running instance to answer.
inline constexpr std::chrono::milliseconds ActivationTimeLimit{5000};

// The data folder as instances compare it: absolute, lexically normal, no
// trailing separator; on Windows with backslashes and in upper case, since
// file names there ignore letter case.
std::string instanceFolderKey(const std::filesystem::path& folder);

// "<program>-<16 hex digits>": the FNV-1a 64-bit hash of the folder key, so
// every version of the program derives the same name. Valid as a kernel
// object name and a window class name.
std::string instanceName(std::string_view program, const std::filesystem::path& folder);

// Called when a later start asks this instance to show itself; returns
// whether it will (false sends that start on as an instance of its own, for
// example once the window has closed). Runs on the instance's own thread:
// quick, never blocking.
using ActivationHandler = std::function<bool()>;

class SingleInstance {
 public:
  enum class Outcome : std::uint8_t {
    First,       // this process holds the name and answers later starts
    HandedOver,  // the holder agreed to show itself: this start should end
    Alone,       // the holder could not be reached: go on without the name
  };

  // Claims `name` for this process, or hands this start over to the process
  // that holds it, waiting at most `timeLimit` for its answer.
  [[nodiscard]] static SingleInstance claim(
      std::string_view name, ActivationHandler onActivate,
      std::chrono::milliseconds timeLimit = ActivationTimeLimit);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // Stops answering and releases the name.
  ~SingleInstance();

  Outcome outcome() const;
  // Why the outcome is Alone, or why a first instance cannot answer later
  // starts; for the log.
  const std::optional<Error>& problem() const;

  struct State;

 private:
  explicit SingleInstance(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quill::platform
