// The names the app's action tests still use for the shared helpers
// (support/temp_dir.h, support/text_file.h); new tests use those directly.
#pragma once

#include "support/temp_dir.h"
#include "support/text_file.h"

namespace quill::actions::testing {

using TempFolder = test::TempDir;
using test::readText;
using test::writeText;

}  // namespace quill::actions::testing
