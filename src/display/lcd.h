// The LCD line renderer: display registers and video memory into 96x64 dots.
#pragma once

#include <cstdint>

constexpr int LcdWidth = 96;
constexpr int LcdHeight = 64;

// One byte per dot, row-major; 0 is dark, anything else clear. Written by the renderer
// (emulation thread); read by the shading.
extern uint8_t LcdPixels[LcdWidth * LcdHeight];

// Fills the 96 bytes of one line (0..63) of pixels from the display registers.
void RenderLcdLine(uint8_t* pixels, int line);

// 0 (dark) or 1 (clear) for one dot of a tile (in bitmap mode a cell, up to 775).
uint8_t FetchTilePixel(uint32_t base, uint32_t tile, uint32_t column, uint32_t row);
