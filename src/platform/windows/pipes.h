// Pipes between us and a child process. Our end is opened for overlapped
// I/O, so one thread can wait on both output streams, the input stream, the
// child and a cancellation event at once; the child's end is ordinary
// (synchronous), as console programs expect. Anonymous pipes cannot do
// overlapped I/O, so these are named pipes with unique local names.
//
// Both ends are created non-inheritable: the runner marks the child's end
// inheritable only while it starts the child, so concurrent starts never
// leak each other's pipes.
#pragma once

#include "core/result.h"
#include "platform/windows/handle.h"

namespace quill::platform::windows {

struct ChildPipe {
  UniqueHandle ours;   // overlapped
  UniqueHandle child;  // for the child's standard handle
};

enum class ChildEnd { Reads, Writes };

// `end` says what the child does with its end: Reads for its standard input,
// Writes for its standard output or error.
[[nodiscard]] quill::Result<ChildPipe> makeChildPipe(ChildEnd end);

// The NUL device, readable and writable, for streams that go nowhere.
[[nodiscard]] quill::Result<UniqueHandle> openNulDevice();

}  // namespace quill::platform::windows
