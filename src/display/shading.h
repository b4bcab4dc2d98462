// Shading of LCD dots into colours: the contrast, and grey for dots that changed.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/lcd.h"

constexpr uint32_t LcdLightColour = 0x8EAD92;  // weight 0
constexpr uint32_t LcdDarkColour = 0x4A5542;   // weight 32

// Each dot's value (0 dark, 1 clear) from the last time it was shaded. Emulation thread.
extern uint8_t PreviousLcdPixels[LcdWidth * LcdHeight];

// The "Grey Emulation" option. Written by the settings reader and the menu (user-interface
// thread); read once per dot by the emulation thread.
extern std::atomic<uint8_t> GreyEmulation;

// The colour of dot (x, line) of pixels; records the dot in PreviousLcdPixels.
uint32_t ShadePixel(const uint8_t* pixels, int x, int line, bool grey);

// ShadePixel for the 96 dots of a line into colours[0..95], the grey setting read from
// GreyEmulation for each dot; the contrast's three colours are worked out once.
void ShadeLine(const uint8_t* pixels, int line, uint32_t* colours);

// from + floor((to - from) * weight / 32) per colour byte, weight 0..32.
uint32_t BlendColour(uint32_t from, uint32_t to, int weight);
