// Finding elements in what a headless frame showed (Ui::inspect()), the way
// a person finds them: by accessible name or by visible text. Header-only;
// the test links quill_ui itself.
//
// Use:
//   auto save = test::findControl(ui.inspect(), "Save");
//   ASSERT_TRUE(save);
//   moveMouse(save->rect.center());
//
// The returned element's texts point into the frame: read them before the
// next frame is built.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace quill::test {

using Element = ui::Ui::ElementInfo;

// The first element named `labelOrText` or showing it; with `layer` set, only
// in that layer (0 the page, above it modals and popovers).
inline std::optional<Element> findElement(const std::vector<Element>& all,
                                          std::string_view labelOrText,
                                          std::optional<int> layer = {}) {
  for (const Element& e : all) {
    if (layer && e.layer != *layer) continue;
    if (e.label == labelOrText || e.text == labelOrText) return e;
  }
  return std::nullopt;
}

// Like findElement, but from the topmost layer holding one: what a click on
// `labelOrText` would reach.
inline std::optional<Element> findTopElement(const std::vector<Element>& all,
                                             std::string_view labelOrText) {
  std::optional<Element> best;
  for (const Element& e : all) {
    if ((e.label == labelOrText || e.text == labelOrText) && (!best || e.layer > best->layer)) {
      best = e;
    }
  }
  return best;
}

// The first element named `label`; a text showing the same words does not
// count (it is not what a click should reach).
inline std::optional<Element> findLabelled(const std::vector<Element>& all,
                                           std::string_view label) {
  for (const Element& e : all) {
    if (e.label == label) return e;
  }
  return std::nullopt;
}

// The first interactive element (button, input, switch) named `label`.
inline std::optional<Element> findControl(const std::vector<Element>& all, std::string_view label) {
  for (const Element& e : all) {
    if (e.interactive && e.label == label) return e;
  }
  return std::nullopt;
}

}  // namespace quill::test
