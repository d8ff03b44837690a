// The field of a new distribution's name, shared by the import, clone and
// mirror forms: while the typed name is invalid or already installed (in any
// letter case) the reason shows under it, before anything is submitted.
//
// THREAD-SAFETY: UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "app/window/parts.h"

namespace quill::app {

// The labelled input keyed `key`, bound to `value`, with `hint` (may be
// empty) and the reason the trimmed name cannot be used, if any. Returns the
// input.
ui::Element newNameField(App& app, ui::Ui& ui, std::string_view key, std::string_view hint,
                         std::string& value, bool disabled = false);

}  // namespace quill::app
