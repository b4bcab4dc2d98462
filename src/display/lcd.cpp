// SPDX-License-Identifier: MIT
// The LCD line renderer: turns the display registers, the tile map and the tile graphics
// (or the bitmap in RAM) into one line of 96 dots.
#include "display/lcd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bus/memory.h"

namespace {

constexpr uint32_t TileMapStart = 0x1360;
constexpr uint32_t BitmapStart = 0x1000;

}  // namespace

void RenderLcdLine(const Machine& m, uint8_t* pixels, int line) {
  uint8_t* out = pixels + line * LcdWidth;
  const uint8_t mode = m.EmuMemory[RegDisplayMode];
  // Width bits 11 give the same 24 cells as 10.
  static constexpr uint32_t MapWidths[4] = {12, 16, 24, 24};
  const uint32_t width = MapWidths[(mode >> 4) & 3];
  const uint32_t scrollX = m.EmuMemory[RegScrollX];
  const uint32_t scrollY = m.EmuMemory[RegScrollY];

  // A display that is off shows every dot clear, whatever the invert bit says.
  if ((mode & 0x08) == 0 || (m.EmuMemory[RegDisplayEnable] & 0x01) == 0) {
    for (int x = 0; x < LcdWidth; ++x) out[x] = 0xFF;
    return;
  }

  // The source plane is 256 x 256 dots and wraps in both directions, whatever the map
  // width; a cell past the end of a map row reads on into the next row.
  const uint32_t sourceRow = (scrollY + static_cast<uint32_t>(line)) & 0xFF;
  const uint32_t rowCells = (sourceRow / 8) * width;
  const uint32_t dotRow = sourceRow & 7;

  // Tile by tile: the map is read once per cell the line crosses, then each of the
  // cell's columns is one graphics byte. Every address formed stays below 0x12000.
  const uint32_t base = (mode & 0x02) ? ((m.EmuMemory[RegTileBaseHigh] << 8) | m.EmuMemory[RegTileBaseLow]) & 0xFFF8
                                      : BitmapStart;
  uint32_t sourceColumn = scrollX;
  int x = 0;
  while (x < LcdWidth) {
    const uint32_t cell = (sourceColumn & 0xFF) / 8 + rowCells;
    const uint32_t tile = (mode & 0x02) ? m.EmuMemory[TileMapStart + cell] : cell;
    const uint32_t first = sourceColumn & 7;
    const uint32_t end = std::min<uint32_t>(8, first + static_cast<uint32_t>(LcdWidth - x));
    // The mode as read once for the line: a store through out could be a store into the
    // machine's memory for all the compiler knows, and reading the register per dot
    // would make it read it again after each.
    if (first == 0 && end == 8) {
      // A whole cell: its eight graphics bytes lie side by side, and each dot is bit
      // dotRow of its byte, so all eight at once. The bits that the shift moves into a
      // neighbouring byte land above its bit 0, which the mask clears.
      uint64_t bytes;
      std::memcpy(&bytes, &m.EmuMemory[TileByteAddress(base, tile, 0)], sizeof bytes);
      const uint64_t flip = (mode & 1u) != 0 ? 0 : ~uint64_t{0};
      const uint64_t dots = ((bytes ^ flip) >> dotRow) & 0x0101010101010101u;
      std::memcpy(out, &dots, sizeof dots);
      out += 8;
    } else {
      for (uint32_t column = first; column < end; ++column)
        *out++ = TileDot(m.EmuMemory[TileByteAddress(base, tile, column)], mode, dotRow);
    }
    x += static_cast<int>(end - first);
    sourceColumn += end - first;
  }
}
