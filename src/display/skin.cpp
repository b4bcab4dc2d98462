// SPDX-License-Identifier: MIT
// The two built-in pictures, decoded from their stored runs once, on first use.
#include "display/skin.h"

#include <vector>

#include "display/skin_data.h"

namespace {

// Expands (count, value) runs into pixels through a colour table; a stream that ends
// early leaves the rest black, one that runs long is cut at the picture's end.
std::vector<uint32_t> Decode(const uint8_t* runs, size_t size, const uint32_t* colours,
                             size_t colourCount) {
  std::vector<uint32_t> pixels(SkinWidth * SkinHeight, 0x000000);
  size_t at = 0;
  for (size_t i = 0; i + 1 < size && at < pixels.size(); i += 2) {
    const uint32_t colour = runs[i + 1] < colourCount ? colours[runs[i + 1]] : 0x000000;
    for (size_t n = runs[i]; n > 0 && at < pixels.size(); --n) pixels[at++] = colour;
  }
  return pixels;
}

}  // namespace

const uint32_t* SkinPicture() {
  static const std::vector<uint32_t> picture =
      Decode(SkinRuns, SkinRunsSize, SkinPalette, SkinPaletteSize);
  return picture.data();
}

const uint32_t* ShapeMaskPicture() {
  static constexpr uint32_t MaskColours[2] = {0x000000, 0xFFFFFF};
  static const std::vector<uint32_t> picture =
      Decode(ShapeMaskRuns, ShapeMaskRunsSize, MaskColours, 2);
  return picture.data();
}
