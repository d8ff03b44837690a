// Element lookups over a hand-made frame: which element each one picks when
// names, texts, layers and controls compete.
#include "support/ui_elements.h"

#include <gtest/gtest.h>

namespace quill::test {
namespace {

Element element(ui::Id id, std::string_view label, std::string_view text, int layer = 0,
                bool interactive = false) {
  Element e;
  e.id = id;
  e.label = label;
  e.text = text;
  e.layer = layer;
  e.interactive = interactive;
  return e;
}

TEST(UiElements, EachLookupPicksItsElement) {
  const std::vector<Element> frame = {
      element(1, "", "Save"),           // a caption showing the words
      element(2, "Save", "", 0, true),  // the page's button
      element(3, "Name", ""),           // a label over an input
      element(4, "Name", "", 0, true),  // the input
      element(5, "Save", "", 1, true),  // the dialog's button above the page
      element(6, "", "Save", 1),        // the dialog's text
  };
  struct Case {
    const char* lookup;
    std::optional<Element> got;
    std::optional<ui::Id> want;
  };
  const Case cases[] = {
      {"findElement", findElement(frame, "Save"), 1},
      {"findElement in layer 1", findElement(frame, "Save", 1), 5},
      {"findElement in layer 2", findElement(frame, "Save", 2), std::nullopt},
      {"findElement missing", findElement(frame, "Open"), std::nullopt},
      {"findTopElement", findTopElement(frame, "Save"), 5},
      {"findTopElement in one layer", findTopElement(frame, "Name"), 3},
      {"findLabelled skips texts", findLabelled(frame, "Save"), 2},
      {"findLabelled takes non-controls", findLabelled(frame, "Name"), 3},
      {"findControl", findControl(frame, "Name"), 4},
      {"findControl missing", findControl(frame, "Open"), std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.got.has_value(), c.want.has_value()) << c.lookup;
    if (c.want) {
      EXPECT_EQ(c.got->id, *c.want) << c.lookup;
    }
  }
}

}  // namespace
}  // namespace quill::test
