// The LCD line renderer: turns the display registers, the tile map and the tile graphics
// (or the bitmap in RAM) into one line of 96 dots.
#include "display/lcd.h"

#include <algorithm>

#include "bus/memory.h"

uint8_t LcdPixels[LcdWidth * LcdHeight] = {};

namespace {

constexpr uint32_t TileMapStart = 0x1360;
constexpr uint32_t BitmapStart = 0x1000;

// The graphics bit of one dot, before the invert rule. The renderer forms only addresses
// below 0x12000; the mask keeps a stray caller of FetchTilePixel inside the address space.
inline uint8_t GraphicsBit(uint32_t base, uint32_t tile, uint32_t column, uint32_t row) {
  return (EmuMemory[(base + tile * 8 + column) & AddressMask] >> (row & 7)) & 1;
}

// The dot from the graphics bit: without invert a set bit is dark (0), with it clear (1).
inline uint8_t DotFromBit(uint8_t bit, uint8_t invert) { return bit ^ 1 ^ invert; }

}  // namespace

uint8_t FetchTilePixel(uint32_t base, uint32_t tile, uint32_t column, uint32_t row) {
  return DotFromBit(GraphicsBit(base, tile, column, row), EmuMemory[RegDisplayMode] & 1);
}

void RenderLcdLine(uint8_t* pixels, int line) {
  uint8_t* out = pixels + line * LcdWidth;
  const uint8_t mode = EmuMemory[RegDisplayMode];
  // Width bits 11 give the same 24 cells as 10.
  static constexpr uint32_t MapWidths[4] = {12, 16, 24, 24};
  const uint32_t width = MapWidths[(mode >> 4) & 3];
  const uint32_t scrollX = EmuMemory[RegScrollX];
  const uint32_t scrollY = EmuMemory[RegScrollY];

  // A display that is off shows every dot clear, whatever the invert bit says.
  if ((mode & 0x08) == 0 || (EmuMemory[RegDisplayEnable] & 0x01) == 0) {
    for (int x = 0; x < LcdWidth; ++x) out[x] = 0xFF;
    return;
  }

  const uint8_t invert = mode & 1;
  // The source plane is 256 x 256 dots and wraps in both directions, whatever the map
  // width; a cell past the end of a map row reads on into the next row.
  const uint32_t sourceRow = (scrollY + static_cast<uint32_t>(line)) & 0xFF;
  const uint32_t rowCells = (sourceRow / 8) * width;
  const uint32_t dotRow = sourceRow & 7;

  // Tile by tile: the map is read once per cell the line crosses, then each of the
  // cell's columns is one graphics byte. Every address formed stays below 0x12000.
  const uint32_t base = (mode & 0x02) ? ((EmuMemory[RegTileBaseHigh] << 8) | EmuMemory[RegTileBaseLow]) & 0xFFF8
                                      : BitmapStart;
  const uint8_t flip = 1 ^ invert;
  uint32_t sourceColumn = scrollX;
  int x = 0;
  while (x < LcdWidth) {
    const uint32_t cell = (sourceColumn & 0xFF) / 8 + rowCells;
    const uint32_t tile = (mode & 0x02) ? EmuMemory[TileMapStart + cell] : cell;
    const uint8_t* graphics = EmuMemory + base + tile * 8;
    uint32_t column = sourceColumn & 7;
    const int count = std::min<int>(8 - static_cast<int>(column), LcdWidth - x);
    for (int i = 0; i < count; ++i, ++column) out[x + i] = ((graphics[column] >> dotRow) & 1) ^ flip;
    x += count;
    sourceColumn += static_cast<uint32_t>(count);
  }
}
