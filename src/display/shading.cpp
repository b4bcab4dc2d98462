// Shading of LCD dots into colours: the contrast moves dark and clear dots along the
// scale from LcdLightColour to LcdDarkColour, and grey emulation gives a dot that changed
// since the previous frame the middle shade.
#include "display/shading.h"

#include <algorithm>

#include "bus/memory.h"

uint8_t PreviousLcdPixels[LcdWidth * LcdHeight] = {};
std::atomic<uint8_t> GreyEmulation{1};

uint32_t BlendColour(uint32_t from, uint32_t to, int weight) {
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

namespace {

// The colour of level cur + prev (0 dark, 1 changed, 2 clear) at a contrast.
uint32_t LevelColour(int contrast, int level) {
  int weight;
  switch (level) {
    case 0:
      weight = std::clamp(contrast, 0, 31);
      break;
    case 1:
      weight = std::clamp(contrast - 18, 0, 31);
      break;
    default:
      // Clamped below only: at contrast 63 a clear dot reaches 32, a hair darker than a
      // dark one.
      weight = std::max(contrast - 31, 0);
      break;
  }
  return BlendColour(LcdLightColour, LcdDarkColour, weight);
}

}  // namespace

uint32_t ShadePixel(const uint8_t* pixels, int x, int line, bool grey) {
  const int index = line * LcdWidth + x;
  const int cur = pixels[index] != 0 ? 1 : 0;
  const int prev = grey ? (PreviousLcdPixels[index] != 0 ? 1 : 0) : cur;
  // Recorded with grey emulation off too, so that switching it on compares with the
  // frame just before.
  PreviousLcdPixels[index] = static_cast<uint8_t>(cur);
  return LevelColour(LcdContrast, cur + prev);
}

void ShadeLine(const uint8_t* pixels, int line, uint32_t* colours) {
  const int contrast = LcdContrast;
  const uint32_t levels[3] = {LevelColour(contrast, 0), LevelColour(contrast, 1), LevelColour(contrast, 2)};
  const uint8_t* in = pixels + line * LcdWidth;
  uint8_t* previous = PreviousLcdPixels + line * LcdWidth;
  for (int x = 0; x < LcdWidth; ++x) {
    const uint8_t cur = in[x] != 0 ? 1 : 0;
    const uint8_t prev = GreyEmulation.load(std::memory_order_relaxed) != 0 ? (previous[x] != 0 ? 1 : 0) : cur;
    previous[x] = cur;
    colours[x] = levels[cur + prev];
  }
}
