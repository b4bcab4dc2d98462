// SPDX-License-Identifier: MIT
// The LCD line renderer: display registers and video memory into 96x64 dots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bus/memory.h"

// Fills the 96 bytes of one line (0..63) of pixels from the machine's display registers
// and memory; pixels is row-major, one byte a dot, 0 dark and anything else clear (the
// frame's own are the machine's LcdPixels).
void RenderLcdLine(const Machine& m, uint8_t* pixels, int line);

// 0 (dark) or 1 (clear) for one dot of a tile (in bitmap mode a cell, up to 775): the bit
// numbered by the row of the graphics byte at base + tile * 8 + column; without invert
// (bit 0 of the display mode clear) a set bit is dark, with it clear. The renderer takes
// every dot by the same two rules (TileByteAddress, TileDot; a whole cell's eight dots at
// once by the same rule). The base is a 16-bit address, the tile below 0x1000 and the column
// 0..7 (the masks keep any caller inside the address space; the renderer's addresses
// are below 0x12000).
// The dot of row 0..7 of a graphics byte under the display mode's invert bit (bit 0):
// without invert a set bit is dark (0), with it clear (1).
inline uint8_t TileDot(uint32_t graphicsByte, uint32_t mode, uint32_t row) {
  // Every bit flipped (all ones) without invert, none with it.
  const uint32_t flip = (mode & 1u) - 1u;
  return static_cast<uint8_t>(((graphicsByte ^ flip) >> (row & 7)) & 1);
}

// The address of column 0..7 of a tile's graphics: base + tile * 8 + column, kept inside
// the address space.
inline std::size_t TileByteAddress(uint32_t base, uint32_t tile, uint32_t column) {
  return std::size_t{base & 0xFFFF} + std::size_t{tile & 0xFFF} * 8 + (column & 7);
}

inline uint8_t FetchTilePixel(const Machine& m, uint32_t base, uint32_t tile, uint32_t column, uint32_t row) {
  return TileDot(m.EmuMemory[TileByteAddress(base, tile, column)], m.EmuMemory[RegDisplayMode], row);
}
