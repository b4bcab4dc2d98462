// SPDX-License-Identifier: MIT
// The display's source plane and tile sheet from an address-space copy.
#include "debug/tile_view.h"

#include "bus/memory.h"

namespace {

// Draws dots from a copy of the address space, one byte per dot. Both drawing functions first
// decode the display registers from that same copy, then call Dot for each position, so graphics
// and registers belong to one moment. The copy is indexed without a size check and must cover the
// whole range of AddressMask.
constexpr uint32_t TileMapStart = 0x1360;
constexpr uint32_t BitmapStart = 0x1000;

// The dot of a tile's column and row: the graphics bit, inverted unless the invert bit says.
uint8_t Dot(std::span<const uint8_t> memory, uint32_t base, uint32_t tile, uint32_t column, uint32_t row, bool invert) {
  // A tile is eight bytes, one per column, with bit 0 as the top row. Column 3 of tile 2 is at
  // base + 19.
  const uint8_t bits = memory[(base + tile * 8 + column) & AddressMask];
  const bool set = (bits >> row) & 1;
  return invert ? (set ? 1 : 0) : (set ? 0 : 1);
}

}  // namespace

DisplayRegisters ReadDisplayRegisters(std::span<const uint8_t> memory) {
  DisplayRegisters r;
  const uint8_t mode = memory[RegDisplayMode];
  r.on = (mode & 0x08) && (memory[RegDisplayEnable] & 0x01);
  r.tileMode = mode & 0x02;
  r.invert = mode & 0x01;
  static constexpr int Widths[4] = {12, 16, 24, 24};
  // Bits 4 and 5 choose the width, and values 2 and 3 both mean 24 cells.
  r.mapWidth = Widths[(mode >> 4) & 3];
  // High 0x12 and low 0x37 give 0x1230, a multiple of eight.
  r.tileBase = ((static_cast<uint32_t>(memory[RegTileBaseHigh]) << 8) | memory[RegTileBaseLow]) & 0xFFF8;
  r.scrollX = memory[RegScrollX];
  r.scrollY = memory[RegScrollY];
  return r;
}

std::vector<uint8_t> DrawSourcePlane(std::span<const uint8_t> memory) {
  const DisplayRegisters r = ReadDisplayRegisters(memory);
  std::vector<uint8_t> dots(256 * 256);
  for (uint32_t y = 0; y < 256; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      // The column isn't wrapped at the map width: with 12 cells a row, x = 96 on the top row is
      // cell 12, the same cell as x = 0, y = 8. The largest cell is 31 + 31 * 24 = 775.
      const uint32_t cell = x / 8 + (y / 8) * static_cast<uint32_t>(r.mapWidth);
      dots[y * 256 + x] = r.tileMode ? Dot(memory, r.tileBase, memory[TileMapStart + cell], x & 7, y & 7, r.invert)
                                     : Dot(memory, BitmapStart, cell, x & 7, y & 7, r.invert);
    }
  }
  return dots;
}

std::vector<uint8_t> DrawTileSheet(std::span<const uint8_t> memory) {
  const DisplayRegisters r = ReadDisplayRegisters(memory);
  std::vector<uint8_t> dots(128 * 128);
  for (uint32_t tile = 0; tile < 256; ++tile) {
    // Tile 18 is in column 2 of row 1, so its corner is at left 16, top 8.
    const uint32_t left = (tile % 16) * 8, top = (tile / 16) * 8;
    for (uint32_t row = 0; row < 8; ++row) {
      for (uint32_t column = 0; column < 8; ++column)
        dots[(top + row) * 128 + left + column] = Dot(memory, r.tileBase, tile, column, row, r.invert);
    }
  }
  return dots;
}
