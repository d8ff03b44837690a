// Linux: Debian's Noto Sans CJK.
#include "ui/font_chain.h"

namespace quill::ui {

FontFiles systemFontFiles() { return notoCjkFiles(); }

}  // namespace quill::ui
