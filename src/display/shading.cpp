// Shading of LCD dots into colours.
#include "display/shading.h"

uint8_t PreviousLcdPixels[LcdWidth * LcdHeight] = {};
std::atomic<uint8_t> GreyEmulation{1};
