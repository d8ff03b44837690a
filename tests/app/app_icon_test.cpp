// The icon artwork: the sizes the window and the tray ask for, transparent
// outside the rounded square, the white prompt on the coloured square inside.
#include "app/shell/app_icon.h"

#include <gtest/gtest.h>

namespace quill::app {
namespace {

TEST(AppIcon, ShapeAtEachSize) {
  for (int size : {WindowIconSize, TrayIconSize, 16}) {
    SCOPED_TRACE(size);
    IconImage img = drawAppIcon(size);
    ASSERT_EQ(img.Width, size);
    ASSERT_EQ(img.Height, size);
    ASSERT_EQ(img.Rgba.size(), static_cast<size_t>(size * size * 4));
    auto px = [&](double fx, double fy) {
      const int x = static_cast<int>(fx * size), y = static_cast<int>(fy * size);
      return &img.Rgba[static_cast<size_t>((y * size + x) * 4)];
    };
    EXPECT_EQ(px(0, 0)[3], 0);                    // the corner is outside the rounded square
    EXPECT_EQ(px(0.8, 0.3)[3], 255);              // plain background inside it
    EXPECT_LT(px(0.8, 0.3)[0], 200);              // ... coloured, not white
    const std::uint8_t* stroke = px(0.62, 0.66);  // on the underscore
    EXPECT_EQ(stroke[3], 255);
    EXPECT_GT(stroke[0], 240);
    EXPECT_GT(stroke[1], 240);
  }
}

}  // namespace
}  // namespace quill::app
