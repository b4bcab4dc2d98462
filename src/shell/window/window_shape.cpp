// SPDX-License-Identifier: MIT
// The region builder of the main window's shape.
#include "shell/window/window_shape.h"

#include <algorithm>

#include "display/skin.h"

namespace {
// Turns a picture into row spans by testing each pixel's three channels against ranges worked out
// once beforehand, and shrinks the mask by plain sampling. Neither step blends pixels, so the
// outline keeps hard edges.
struct ChannelRange {
  uint32_t low, high;
};

ChannelRange RangeOf(uint32_t key, uint32_t tolerance, int shift) {
  uint32_t k = (key >> shift) & 0xFF;
  uint32_t t = (tolerance >> shift) & 0xFF;
  // The range reaches only upward from the key: key 0 with tolerance 0xF0 gives 0 to 240.
  return {k, std::min<uint32_t>(255, k + t)};
}
}  // namespace

std::optional<ShapeRegion> BuildShapeRegion(const uint32_t* pixels, int width, int height,
                                            int stride, uint32_t key, uint32_t tolerance) {
  if (pixels == nullptr || width < 0 || height < 0 || stride < width) return std::nullopt;
  const ChannelRange red = RangeOf(key, tolerance, 16);
  const ChannelRange green = RangeOf(key, tolerance, 8);
  const ChannelRange blue = RangeOf(key, tolerance, 0);
  auto transparent = [&](uint32_t p) {
    uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r >= red.low && r <= red.high && g >= green.low && g <= green.high &&
           b >= blue.low && b <= blue.high;
  };

  ShapeRegion region;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<std::size_t>(y) * stride;
    int x = 0;
    while (x < width) {
      int x0 = x;
      while (x < width && !transparent(row[x])) ++x;
      // In a row five wide with only pixel 2 transparent, this yields 0 to 2 and 3 to 5;
      // neighbouring transparent pixels add no empty spans.
      if (x > x0) region.rects.push_back({x0, y, x, y + 1});
      ++x;  // over the transparent pixel that ended the span
    }
  }
  return region;
}

std::vector<uint32_t> ScaleShapeMask(const uint32_t* mask, int zoom) {
  // Keeps the divisions below from dividing by zero.
  if (zoom < 1) zoom = 1;
  // Rounds down, so zoom 3 gives 166 columns, the last read from column 495.
  const int width = SkinWidth / zoom, height = SkinHeight / zoom;
  std::vector<uint32_t> scaled(static_cast<std::size_t>(width) * height);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      scaled[static_cast<std::size_t>(r) * width + c] =
          mask[static_cast<std::size_t>(r) * zoom * SkinWidth + c * zoom];
  return scaled;
}
