// The built-in pictures: the screen area around the LCD, the mask's two colours and one
// outline, and the controls inside it where the key window's picture has them.
#include <gtest/gtest.h>

#include "display/skin.h"

namespace {

uint32_t SkinAt(int x, int y) { return SkinPicture()[y * SkinWidth + x]; }
uint32_t MaskAt(int x, int y) { return ShapeMaskPicture()[y * SkinWidth + x]; }

TEST(SkinTest, TheScreenAreaIsPlainAroundTheLcdRectangle) {
  EXPECT_EQ(SkinPicture(), SkinPicture());  // decoded once
  for (int y = 144; y <= 296; ++y)
    for (int x = 141; x <= 361; ++x) ASSERT_EQ(SkinAt(x, y), 0x92AC8Fu) << x << "," << y;
  // The bezel around it is something else.
  for (auto [x, y] : {std::pair{139, 220}, {363, 220}, {250, 142}, {250, 298}})
    EXPECT_NE(SkinAt(x, y), 0x92AC8Fu) << x << "," << y;
}

TEST(SkinTest, TheMaskIsOneOutlineOfTwoColours) {
  int inside = 0;
  for (int y = 0; y < SkinHeight; ++y) {
    int spans = 0;
    for (int x = 0; x < SkinWidth; ++x) {
      const uint32_t m = MaskAt(x, y);
      ASSERT_TRUE(m == 0x000000 || m == 0xFFFFFF) << x << "," << y;
      ASSERT_EQ(SkinAt(x, y) >> 24, 0u);
      if (m == 0) {
        ASSERT_EQ(SkinAt(x, y), 0u) << "skin shows outside the outline at " << x << "," << y;
      } else {
        ++inside;
        if (x == 0 || MaskAt(x - 1, y) == 0) ++spans;
      }
    }
    ASSERT_LE(spans, 1) << "row " << y;
  }
  for (auto [x, y] : {std::pair{0, 0}, {499, 0}, {0, 599}, {499, 599}, {250, 2}, {2, 300}})
    EXPECT_EQ(MaskAt(x, y), 0u) << x << "," << y;
  EXPECT_GT(inside, SkinWidth * SkinHeight * 3 / 4);
}

// The key window's hotspots, taken back to the skin's size (x 0.532, less the offset).
TEST(SkinTest, ControlsSitInsideTheOutlineWhereTheKeyWindowPointsAt) {
  const uint32_t body = SkinAt(60, 250);
  struct Control {
    const char* name;
    int x, y;
  };
  const Control controls[] = {
      {"Left", 107, 420}, {"Right", 186, 420}, {"Up", 146, 380}, {"Down", 146, 459},
      {"A", 401, 385},    {"B", 325, 443},     {"C", 434, 122},  {"Power", 256, 406},
      {"Shake (the screen)", 251, 220},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskAt(c.x, c.y), 0xFFFFFFu);
    EXPECT_NE(SkinAt(c.x, c.y), body);
  }
}

}  // namespace
