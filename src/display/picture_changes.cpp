// SPDX-License-Identifier: MIT
#include "display/picture_changes.h"

#include <algorithm>
#include <cstring>

namespace {

// Pixels compared at once: a block's differences are OR'ed without a branch, so that the
// compiler can compare the block in vector registers; only a block that differs is
// searched pixel by pixel.
constexpr int Block = 8;

// The first x in [0, width) at which a and b differ, or width.
int FirstDifference(const uint32_t* a, const uint32_t* b, int width) {
  int x = 0;
  for (; x + Block <= width; x += Block) {
    uint32_t any = 0;
    for (int i = 0; i < Block; ++i) any |= a[x + i] ^ b[x + i];
    if (any != 0) break;
  }
  for (; x < width; ++x) {
    if (a[x] != b[x]) return x;
  }
  return width;
}

// The last x in [from, width) at which a and b differ (they differ at from).
int LastDifference(const uint32_t* a, const uint32_t* b, int from, int width) {
  int x = width;
  for (; x - Block > from; x -= Block) {
    uint32_t any = 0;
    for (int i = 1; i <= Block; ++i) any |= a[x - i] ^ b[x - i];
    if (any != 0) break;
  }
  for (--x; x > from; --x) {
    if (a[x] != b[x]) return x;
  }
  return from;
}

}  // namespace

PictureRect PictureChanges::Take(const uint32_t* pixels, int stride, int width, int height) {
  if (width <= 0 || height <= 0) {
    known_ = false;
    return {};
  }
  const std::size_t w = static_cast<std::size_t>(width);
  if (!known_ || width != width_ || height != height_) {
    kept_.resize(w * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      std::memcpy(kept_.data() + y * w, pixels + static_cast<std::size_t>(y) * stride, w * sizeof(uint32_t));
    }
    width_ = width;
    height_ = height;
    known_ = true;
    return {0, 0, width, height};
  }
  int left = width;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<std::size_t>(y) * stride;
    uint32_t* kept = kept_.data() + y * w;
    const int first = FirstDifference(row, kept, width);
    if (first == width) continue;
    const int last = LastDifference(row, kept, first, width);
    std::memcpy(kept + first, row + first, static_cast<std::size_t>(last - first + 1) * sizeof(uint32_t));
    left = std::min(left, first);
    right = std::max(right, last);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}
