// SPDX-License-Identifier: MIT
// The LCD line renderer: both modes, invert, display off, scrolls, map widths, tile base.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/lcd.h"
#include "bus/memory.h"

namespace {

// Each test on a machine of its own, its memory clear and its dots a byte that no line
// writes.
class LcdTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(m.LcdPixels, 0x55, sizeof m.LcdPixels); }
  const uint8_t* Line(int line) {
    RenderLcdLine(m, m.LcdPixels, line);
    return m.LcdPixels + line * LcdWidth;
  }

  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  Machine& m = *machine_;
};

TEST_F(LcdTest, TileModeReadsMapAndGraphicsWithInvert) {
  // Tile 0 at the map's first cell, its column 0 with only the top dot set.
  m.EmuMemory[RegDisplayEnable] = 0x01;
  m.EmuMemory[RegTileBaseLow] = 0x00;
  m.EmuMemory[RegTileBaseHigh] = 0x40;
  m.EmuMemory[0x1360] = 0;
  m.EmuMemory[0x4000] = 0x01;
  struct Case {
    uint8_t mode;
    uint8_t line0, line1;
  };
  const Case cases[] = {{0x0A, 0, 1}, {0x0B, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode));
    m.EmuMemory[RegDisplayMode] = c.mode;
    EXPECT_EQ(Line(0)[0], c.line0);
    EXPECT_EQ(Line(1)[0], c.line1);
    EXPECT_EQ(FetchTilePixel(m, 0x4000, 0, 0, 0), c.line0);
    EXPECT_EQ(FetchTilePixel(m, 0x4000, 0, 0, 1), c.line1);
  }
}

TEST_F(LcdTest, BitmapModeReadsRamFrom0x1000) {
  m.EmuMemory[RegDisplayEnable] = 0x01;
  m.EmuMemory[0x1000 + 96 + 5] = 0x02;  // bit 1: line 9 of cell row 1, column 5
  for (uint8_t mode : {uint8_t{0x08}, uint8_t{0x09}}) {
    SCOPED_TRACE(testing::Message() << "mode " << int(mode));
    m.EmuMemory[RegDisplayMode] = mode;
    const uint8_t dark = mode & 1 ? 1 : 0;
    const uint8_t* line = Line(9);
    for (int x = 0; x < LcdWidth; ++x) EXPECT_EQ(line[x], x == 5 ? dark : 1 - dark) << x;
    for (int y : {1, 8, 10}) {
      const uint8_t* other = Line(y);
      for (int x = 0; x < LcdWidth; ++x) EXPECT_EQ(other[x], 1 - dark) << x << "," << y;
    }
  }
}

TEST_F(LcdTest, DisplayOffFillsTheLineWith0xFFInBothModes) {
  // Graphics that would give dark dots everywhere, in both modes and with invert.
  std::memset(m.EmuMemory + 0x1000, 0xFF, 0x1000);
  std::memset(m.EmuMemory + 0x4000, 0xFF, 0x800);
  m.EmuMemory[RegTileBaseHigh] = 0x40;
  struct Case {
    uint8_t mode, enable;
  };
  const Case cases[] = {
      {0x02, 0x01}, {0x03, 0x01}, {0x00, 0x01}, {0x01, 0x01}, {0x0A, 0x00},
      {0x0B, 0x00}, {0x08, 0x00}, {0x09, 0xFE}, {0xF7, 0xFF}, {0x0A, 0x02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " enable " << int(c.enable));
    m.EmuMemory[RegDisplayMode] = c.mode;
    m.EmuMemory[RegDisplayEnable] = c.enable;
    for (int y : {0, 37, 63}) {
      const uint8_t* line = Line(y);
      for (int x = 0; x < LcdWidth; ++x) ASSERT_EQ(line[x], 0xFF) << x << "," << y;
    }
  }
  // The control: switched on, the same memory shows dark dots.
  m.EmuMemory[RegDisplayMode] = 0x0A;
  m.EmuMemory[RegDisplayEnable] = 0x01;
  EXPECT_EQ(Line(0)[0], 0);
}

// Each case puts a single dark dot into the source plane and expects it at exactly one
// place of the rendered line.
TEST_F(LcdTest, ScrollsWrapAt256) {
  m.EmuMemory[RegDisplayMode] = 0x08;
  m.EmuMemory[RegDisplayEnable] = 0x01;
  struct Case {
    uint8_t scrollX, scrollY;
    int line;
    uint32_t sourceX, sourceY;
    int darkColumn;
  };
  const Case cases[] = {
      {0, 0xF8, 8, 4, 0, 4},      // vertical wrap: line 8 reads source row 0
      {250, 0, 0, 4, 0, 10},      // horizontal wrap: column 10 reads source column 4
      {250, 0xF8, 8, 4, 0, 10},   // both
      {0, 0xFF, 0, 0, 255, 0},    // line 0 reads the last source row
      {8, 3, 60, 100, 63, 92},    // no wrap: rows and columns simply offset
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scroll " << int(c.scrollX) << "," << int(c.scrollY));
    std::memset(m.EmuMemory + 0x1000, 0, 0x1000);
    const uint32_t cell = c.sourceX / 8 + (c.sourceY / 8) * 12;
    m.EmuMemory[0x1000 + cell * 8 + (c.sourceX & 7)] = uint8_t(1u << (c.sourceY & 7));
    m.EmuMemory[RegScrollX] = c.scrollX;
    m.EmuMemory[RegScrollY] = c.scrollY;
    const uint8_t* line = Line(c.line);
    for (int x = 0; x < LcdWidth; ++x) EXPECT_EQ(line[x], x == c.darkColumn ? 0 : 1) << x;
  }
}

// Tile t (1..3) has a dark dot at the top of column t - 1, so the dark column names the
// tile, and so the cell, that a line began with.
TEST_F(LcdTest, MapWidthCodesAndCellsPastTheRow) {
  m.EmuMemory[RegDisplayEnable] = 0x01;
  m.EmuMemory[RegTileBaseHigh] = 0x40;
  for (uint32_t t = 1; t <= 3; ++t) m.EmuMemory[0x4000 + t * 8 + (t - 1)] = 0x01;
  m.EmuMemory[0x1360 + 12] = 1;
  m.EmuMemory[0x1360 + 16] = 2;
  m.EmuMemory[0x1360 + 24] = 3;
  struct Case {
    uint8_t mode;
    uint8_t scrollX;
    int line;
    int darkColumn;
  };
  const Case cases[] = {
      {0x0A, 0, 8, 0},   // width 12: line 8 begins at cell 12
      {0x1A, 0, 8, 1},   // width 16: cell 16
      {0x2A, 0, 8, 2},   // width 24: cell 24
      {0x3A, 0, 8, 2},   // width code 11 is 24 too
      {0x0A, 96, 0, 0},  // width 12, column 96 of row 0 is cell 12: it reads on
      {0x1A, 128, 0, 1}, // width 16, column 128 is cell 16
      {0x3A, 192, 0, 2}, // width 24, column 192 is cell 24
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " scroll " << int(c.scrollX));
    m.EmuMemory[RegDisplayMode] = c.mode;
    m.EmuMemory[RegScrollX] = c.scrollX;
    const uint8_t* line = Line(c.line);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(line[x], x == c.darkColumn ? 0 : 1) << x;
  }
}

TEST_F(LcdTest, TileBaseDropsTheLowThreeBits) {
  m.EmuMemory[RegDisplayMode] = 0x0A;
  m.EmuMemory[RegDisplayEnable] = 0x01;
  struct Case {
    uint8_t low, high, unused2084;
    uint32_t base;
  };
  const Case cases[] = {
      {0x07, 0x40, 0x00, 0x4000},
      {0x07, 0x40, 0xFF, 0x4000},
      {0x0F, 0x40, 0x12, 0x4008},
      {0xFF, 0xFF, 0x00, 0xFFF8},  // the highest base, with tile 255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.base);
    std::memset(m.EmuMemory + 0x1000, 0, 0x11000);
    m.EmuMemory[RegDisplayMode] = 0x0A;
    m.EmuMemory[RegDisplayEnable] = 0x01;
    m.EmuMemory[RegTileBaseLow] = c.low;
    m.EmuMemory[RegTileBaseHigh] = c.high;
    m.EmuMemory[0x2084] = c.unused2084;
    const uint32_t tile = c.base == 0xFFF8 ? 255 : 0;
    m.EmuMemory[0x1360] = uint8_t(tile);
    m.EmuMemory[c.base + tile * 8] = 0x01;
    const uint8_t* line = Line(0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(line[x], x == 0 ? 0 : 1) << x;
  }
}

// Arguments outside their ranges read the byte their low bits name: base 16 bits, tile 12,
// column 3 (the sanitizer build catches a read outside the address space).
TEST_F(LcdTest, FetchTilePixelKeepsStrayArgumentsInsideTheAddressSpace) {
  struct Case {
    uint32_t base, tile, column, row;
    uint32_t address;  // the byte read
  };
  const Case cases[] = {
      {0x4000, 2, 3, 5, 0x4013},
      {0xFFFFFFFF, 0, 0, 0, 0xFFFF},
      {0xFFF8, 0xFFFFFFFF, 7, 0, 0xFFF8 + 0xFFF * 8 + 7},
      {0x1000, 775, 0xFFFFFFF9, 0, 0x1000 + 775 * 8 + 1},
      {0x1000, 0, 0, 0xFFFFFFFF, 0x1000},  // row 7 of the byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.base << " " << c.tile << " " << c.column << " " << c.row);
    std::memset(m.EmuMemory, 0, sizeof m.EmuMemory);
    m.EmuMemory[c.address] = uint8_t(1u << (c.row & 7));
    EXPECT_EQ(FetchTilePixel(m, c.base, c.tile, c.column, c.row), 0);  // set and not inverted: dark
    m.EmuMemory[RegDisplayMode] = 0x01;
    EXPECT_EQ(FetchTilePixel(m, c.base, c.tile, c.column, c.row), 1);
  }
}

}  // namespace
