// SPDX-License-Identifier: MIT
// Shading: the blend, the contrast's weights at each level, and grey emulation's history.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/shading.h"
#include "bus/memory.h"

namespace {

class ShadingTest : public ::testing::Test {
 protected:
  // A machine of its own, as at power-on: every dot's history dark, the contrast 31.
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  Machine& m = *machine_;

  // Shades dot (x, y) after setting it dark (false) or clear (true).
  uint32_t Shade(bool clear, bool grey, int x = 7, int y = 5) {
    m.LcdPixels[y * LcdWidth + x] = clear ? 0xFF : 0;
    return ShadePixel(m, m.LcdPixels, x, y, grey);
  }
};

TEST_F(ShadingTest, BlendRoundsTowardMinusInfinity) {
  struct Case {
    uint32_t from, to;
    int weight;
    uint32_t expected;
  };
  const Case cases[] = {
      {LcdLightColour, LcdDarkColour, 0, LcdLightColour},
      {LcdLightColour, LcdDarkColour, 32, LcdDarkColour},
      {LcdLightColour, LcdDarkColour, 13, 0x728971},
      {0x000010, 0x000000, 1, 0x00000F},  // -16 / 32 floors to -1, not 0
      {0x000000, 0x000010, 1, 0x000000},  // +16 / 32 floors to 0
      {0x10FF00, 0x00FF10, 31, 0x00FF0F},  // -15.5 floors to -16, +15.5 to 15
      {0xFF123456, 0xAB000000, 0, 0x123456},  // the top byte is always 0
      {0x000000, 0xFFFFFF, 32, 0xFFFFFF},
      {0xFFFFFF, 0x000000, 31, 0x070707},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.from << " " << c.to << " " << std::dec
                                    << c.weight);
    EXPECT_EQ(BlendColour(c.from, c.to, c.weight), c.expected);
  }
}

// The colour table: contrast, then the colours of levels 0 (dark twice), 1 (changed) and
// 2 (clear twice). Level 1 is reached from either side.
TEST_F(ShadingTest, ContrastAndLevelGiveTheTableColours) {
  struct Row {
    int contrast;
    uint32_t dark, changed, clear;
  };
  const Row rows[] = {
      {0, 0x8EAD92, 0x8EAD92, 0x8EAD92},  {18, 0x677B65, 0x8EAD92, 0x8EAD92},
      {31, 0x4C5744, 0x728971, 0x8EAD92}, {49, 0x4C5744, 0x4C5744, 0x677B65},
      {63, 0x4C5744, 0x4C5744, 0x4A5542},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "contrast " << r.contrast);
    m.LcdContrast = r.contrast;
    Shade(false, true);
    EXPECT_EQ(Shade(false, true), r.dark);
    EXPECT_EQ(Shade(true, true), r.changed);   // dark -> clear
    EXPECT_EQ(Shade(true, true), r.clear);
    EXPECT_EQ(Shade(false, true), r.changed);  // clear -> dark
  }
}

TEST_F(ShadingTest, GreyOffIgnoresThePreviousFrame) {
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(Shade(frame % 2 != 0, false), frame % 2 ? 0x8EAD92u : 0x4C5744u);
  }
  // A dot that stayed clear with grey off was still recorded: switching grey on compares
  // with the frame just before.
  Shade(true, false);
  EXPECT_EQ(Shade(true, true), 0x8EAD92u);
  Shade(false, false);
  EXPECT_EQ(Shade(true, true), 0x728971u);
}

TEST_F(ShadingTest, GreyOnFlickeringDotsShowTheMiddleShade) {
  // The first frame after start: the history is all dark, so a clear dot changed.
  EXPECT_EQ(Shade(true, true, 0, 0), 0x728971u);
  EXPECT_EQ(Shade(false, true, 95, 63), 0x4C5744u);
  for (int frame = 1; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(Shade(frame % 2 == 0, true, 0, 0), 0x728971u);  // alternates every frame
    EXPECT_EQ(Shade(false, true, 95, 63), 0x4C5744u);         // stays dark
  }
  EXPECT_EQ(m.PreviousLcdPixels[0], 0);
  EXPECT_EQ(m.PreviousLcdPixels[63 * LcdWidth + 95], 0);
  // Any non-zero byte is a clear dot, and the history holds 0 or 1.
  m.LcdPixels[0] = 0x02;
  ShadePixel(m, m.LcdPixels, 0, 0, true);
  EXPECT_EQ(m.PreviousLcdPixels[0], 1);
}

}  // namespace
