// Pages whose content later work builds: each shows its header so that the
// navigation leads somewhere, and nothing that would pretend to work.
#include "app/view_parts.h"
#include "theme/color.h"
#include "ui/kit.h"

namespace quill::app {

}  // namespace quill::app
