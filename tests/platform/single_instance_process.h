// Helpers of the single-instance tests across processes, for both systems.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::testing {

// single_instance_child, beside the test program.
std::string childPath();
// A name of this process's own, as the program derives one from a folder, so
// parallel tests never meet.
std::string uniqueName(std::string_view folder);
// Runs the child for `name` to its end; what it printed.
std::string laterStart(const std::string& name, std::vector<std::string> extra = {});

}  // namespace quill::platform::testing
