// One background task as callers see it: its identity, what it does, where it
// is and how it ended. Records are plain values; the manager (tasks/manager.h)
// hands out copies and never lets callers touch its own.
//
// This header only describes tasks; it runs nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/context.h"
#include "core/result.h"

namespace quill::tasks {

// pending -> running -> succeeded | failed | canceled, nothing else.
enum class State { Pending, Running, Succeeded, Failed, Canceled };

// "pending", "running", "succeeded", "failed" or "canceled".
std::string_view stateName(State state);

// A task holds its key (and can be cancelled) while pending or running.
constexpr bool active(State state) { return state == State::Pending || state == State::Running; }

using TimePoint = std::chrono::system_clock::time_point;

struct Task {
  std::string ID;     // "task-<n>", n counting from 1 per manager, never reused
  std::string Key;    // the target that makes operations mutually exclusive
  std::string Kind;   // the operation, e.g. "unregister"
  std::string Title;  // shown to the user
  std::string Stage;  // the current step, shown to the user
  std::string Err;    // the error text of a failed or cancelled task
  tasks::State State = tasks::State::Pending;
  int64_t BytesDone = 0;   // never negative; 0 when unknown
  int64_t BytesTotal = 0;  // never negative; 0 when unknown
  TimePoint Started{};     // when it was submitted
  TimePoint Updated{};     // last state or stage change; zero until the worker starts
  TimePoint Finished{};    // when it ended; zero while active
  // Cancels the task's token; set while the task is active, empty after.
  std::function<void()> Cancel;
};

// Reports the task's current step; callable any number of times from any
// thread while the task runs. Calls after the task finished are ignored.
using StageFunc = std::function<void(std::string_view)>;

// The work of a task. It must honour `token`: cancelling a task only cancels
// the token. An error that is (or wraps) a cancellation ends the task as
// "canceled", any other error as "failed".
using WorkFunc = std::function<Status(const Context& token, const StageFunc& stage)>;

}  // namespace quill::tasks
