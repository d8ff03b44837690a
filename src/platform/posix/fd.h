// Small POSIX descriptor helpers for the platform module and the simulated
// wsl.exe: close-on-exec pipes and /dev/null kept off the standard
// descriptors. The descriptor owner itself is core's UniqueFd. Not a general
// I/O layer.
#pragma once

#include "core/result.h"
#include "core/unique_fd.h"

namespace quill::platform::posix {

using UniqueFd = core::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// A pipe whose ends are close-on-exec and never 0, 1 or 2, so that placing
// them on a child's standard descriptors cannot clobber one another.
[[nodiscard]] quill::Result<Pipe> makePipe();
// /dev/null opened for reading and writing, close-on-exec, above 2.
[[nodiscard]] quill::Result<UniqueFd> openDevNull();
[[nodiscard]] Status setNonBlocking(int fd);

}  // namespace quill::platform::posix
