// SPDX-License-Identifier: MIT
// The debugger's pictures of the display: the source plane, cut at the scroll position,
// is what the LCD's own renderer draws, in every mode, width, scroll and invert.
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cstring>
#include <random>

#include "bus/memory.h"
#include "debug/tile_view.h"
#include "display/lcd.h"

namespace {

TEST(TileView, SourcePlaneAtTheScrollIsWhatTheLcdShows) {
  std::mt19937 random(5);
  auto machine = std::make_unique<Machine>();
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    for (uint32_t a = 0x1000; a < 0x10000; ++a) machine->EmuMemory[a] = static_cast<uint8_t>(random());
    // Display on; the mode's tile, invert and width bits at random.
    machine->EmuMemory[RegDisplayMode] = static_cast<uint8_t>(0x08 | (random() & 0x33));
    machine->EmuMemory[RegDisplayEnable] = 1;
    const std::span<const uint8_t> memory(machine->EmuMemory, EmuMemorySize);
    const std::vector<uint8_t> plane = DrawSourcePlane(memory);
    const DisplayRegisters r = ReadDisplayRegisters(memory);
    ASSERT_TRUE(r.on);
    uint8_t line[LcdWidth];
    for (int y = 0; y < LcdHeight; ++y) {
      RenderLcdLine(*machine, line - y * LcdWidth, y);
      for (int x = 0; x < LcdWidth; ++x) {
        const uint8_t want = line[x] ? 1 : 0;
        const uint8_t got = plane[((r.scrollY + y) & 0xFF) * 256 + ((r.scrollX + x) & 0xFF)];
        ASSERT_EQ(got, want) << "line " << y << " column " << x << " mode " << int(machine->EmuMemory[RegDisplayMode]);
      }
    }
  }
}

TEST(TileView, TileSheetShowsEachTileInItsCell) {
  std::vector<uint8_t> memory(EmuMemorySize, 0);
  memory[RegDisplayMode] = 0x0A;  // tile mode, no invert
  memory[RegTileBaseLow] = 0x07;  // the low three bits are dropped
  memory[RegTileBaseHigh] = 0x40;
  memory[0x4000 + 17 * 8 + 3] = 0x81;  // tile 17, column 3: its top and bottom dots set
  const std::vector<uint8_t> sheet = DrawTileSheet(memory);
  const int left = (17 % 16) * 8 + 3, top = (17 / 16) * 8;
  EXPECT_EQ(sheet[top * 128 + left], 0);  // a set bit is dark
  EXPECT_EQ(sheet[(top + 7) * 128 + left], 0);
  EXPECT_EQ(sheet[(top + 1) * 128 + left], 1);
  EXPECT_EQ(std::count(sheet.begin(), sheet.end(), 0), 2);
  memory[RegDisplayMode] = 0x0B;  // inverted: the same two dots clear, all others dark
  const std::vector<uint8_t> inverted = DrawTileSheet(memory);
  EXPECT_EQ(std::count(inverted.begin(), inverted.end(), 1), 2);
}

}  // namespace
