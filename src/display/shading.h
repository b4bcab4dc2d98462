// SPDX-License-Identifier: MIT
// Shading of LCD dots into colours: the contrast, and grey for dots that changed.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bus/memory.h"
#include "display/lcd.h"

constexpr uint32_t LcdLightColour = 0x8EAD92;  // weight 0
constexpr uint32_t LcdDarkColour = 0x4A5542;   // weight 32

// The colours of a whole picture from its dots (current) and the dots before them
// (previous), at a contrast, as the frame's lines shade them; records nothing.
void ShadeDots(const uint8_t* current, const uint8_t* previous, int contrast, bool grey, uint32_t* colours);

// from + floor((to - from) * weight / 32) per colour byte, weight 0..32.
inline uint32_t BlendColour(uint32_t from, uint32_t to, int weight) {
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((from >> shift) & 0xFF);
    const int b = static_cast<int>((to >> shift) & 0xFF);
    // An arithmetic shift of the signed product: the division rounds toward minus infinity.
    const int byte = a + (((b - a) * weight) >> 5);
    result |= static_cast<uint32_t>(byte & 0xFF) << shift;
  }
  return result;
}

// The blend weight of a level (cur + prev: 0 dark, 1 changed, 2 clear) at a contrast.
inline int ShadeWeight(int contrast, int level) {
  if (level == 0) return std::clamp(contrast, 0, 31);
  if (level == 1) return std::clamp(contrast - 18, 0, 31);
  // Clamped below only: at contrast 63 a clear dot reaches 32, a hair darker than a dark one.
  return std::max(contrast - 31, 0);
}

// The colour of a level at a contrast: LcdLightColour blended toward LcdDarkColour.
inline uint32_t LevelColour(int contrast, int level) {
  return BlendColour(LcdLightColour, LcdDarkColour, ShadeWeight(contrast, level));
}

// The level of dot (x, line) of pixels, cur + prev; records the dot in the machine's
// PreviousLcdPixels.
inline int ShadeLevel(Machine& m, const uint8_t* pixels, int x, int line, bool grey) {
  const int index = line * LcdWidth + x;
  const uint8_t cur = pixels[index] != 0 ? 1 : 0;
  const uint8_t prev = grey ? (m.PreviousLcdPixels[index] != 0 ? 1 : 0) : cur;
  // Recorded with grey emulation off too, so that switching it on compares with the
  // frame just before.
  m.PreviousLcdPixels[index] = cur;
  return cur + prev;
}

// The colour of dot (x, line) of pixels at the machine's LcdContrast; records the dot in
// its PreviousLcdPixels. The frame buffer's line writer gives each dot the same colour and
// records the same history, four dots at a time through a table of these colours.
inline uint32_t ShadePixel(Machine& m, const uint8_t* pixels, int x, int line, bool grey) {
  return LevelColour(m.LcdContrast, ShadeLevel(m, pixels, x, line, grey));
}
