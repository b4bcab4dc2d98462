// The LCD line renderer: display registers and video memory into 96x64 dots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bus/memory.h"

constexpr int LcdWidth = 96;
constexpr int LcdHeight = 64;

// One byte per dot, row-major; 0 is dark, anything else clear. Written by the renderer
// (emulation thread); read by the shading.
extern uint8_t LcdPixels[LcdWidth * LcdHeight];

// Fills the 96 bytes of one line (0..63) of pixels from the display registers.
void RenderLcdLine(uint8_t* pixels, int line);

// 0 (dark) or 1 (clear) for one dot of a tile (in bitmap mode a cell, up to 775): the bit
// numbered by the row of the graphics byte at base + tile * 8 + column; without invert
// (bit 0 of the display mode clear) a set bit is dark, with it clear. The renderer calls
// it for every dot. The base is a 16-bit address, the tile below 0x1000 and the column
// 0..7 (the masks keep any caller inside the address space; the renderer's addresses
// are below 0x12000).
inline uint8_t FetchTilePixel(uint32_t base, uint32_t tile, uint32_t column, uint32_t row) {
  const uint32_t byte = EmuMemory[std::size_t{base & 0xFFFF} + std::size_t{tile & 0xFFF} * 8 + (column & 7)];
  // Every bit flipped (all ones) without invert, none with it.
  const uint32_t flip = (EmuMemory[RegDisplayMode] & 1u) - 1u;
  return static_cast<uint8_t>(((byte ^ flip) >> (row & 7)) & 1);
}
