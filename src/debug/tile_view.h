// SPDX-License-Identifier: MIT
// Pictures of what the display registers point at, drawn from a copy of the address
// space: the whole 256 x 256 source plane that the LCD's lines are read from
// (tile map and tile graphics, or the bitmap), and the 256 tiles of the graphics base.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct DisplayRegisters {
  bool on = false;        // 0x2080 bit 3 and 0x2081 bit 0
  bool tileMode = false;  // 0x2080 bit 1
  bool invert = false;    // 0x2080 bit 0
  int mapWidth = 12;      // cells a map row
  uint32_t tileBase = 0;  // 0x2083:0x2082 with the low three bits dropped
  int scrollX = 0, scrollY = 0;
};

// The registers as the line renderer reads them, from an address-space copy.
DisplayRegisters ReadDisplayRegisters(std::span<const uint8_t> memory);

// One byte per dot, 0 dark and 1 clear, as the LCD shows it: the source plane of the
// current mode, 256 x 256, row-major, whether or not the display is on. Its part at the
// scroll position, wrapping at 256, is what the LCD's 96 x 64 dots show when it is on.
std::vector<uint8_t> DrawSourcePlane(std::span<const uint8_t> memory);

// The 256 tiles at the graphics base, 16 a row, 128 x 128 dots, 0 dark and 1 clear.
std::vector<uint8_t> DrawTileSheet(std::span<const uint8_t> memory);
