// Shading of LCD dots into colours: the contrast moves dark and clear dots along the
// scale from LcdLightColour to LcdDarkColour, and grey emulation gives a dot that changed
// since the previous frame the middle shade. The rules are inline in shading.h.
#include "display/shading.h"

uint8_t PreviousLcdPixels[LcdWidth * LcdHeight] = {};
std::atomic<uint8_t> GreyEmulation{1};
