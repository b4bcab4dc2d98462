// The LCD line renderer.
#include "display/lcd.h"

uint8_t LcdPixels[LcdWidth * LcdHeight] = {};
