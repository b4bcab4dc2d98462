// SPDX-License-Identifier: MIT
// Shading of LCD dots into colours: the contrast moves dark and clear dots along the
// scale from LcdLightColour to LcdDarkColour, and grey emulation gives a dot that changed
// since the previous frame the middle shade. The rules are inline in shading.h.
#include "display/shading.h"

void ShadeDots(const uint8_t* current, const uint8_t* previous, int contrast, bool grey, uint32_t* colours) {
  const uint32_t levels[3] = {LevelColour(contrast, 0), LevelColour(contrast, 1), LevelColour(contrast, 2)};
  for (int i = 0; i < LcdWidth * LcdHeight; ++i) {
    const int cur = current[i] != 0 ? 1 : 0;
    const int prev = grey ? (previous[i] != 0 ? 1 : 0) : cur;
    colours[i] = levels[cur + prev];
  }
}
