// SPDX-License-Identifier: MIT
// What changed in a picture since it was last taken: the whole picture at first, after
// Forget and after a change of size; nothing for the same picture; otherwise the exact
// bounding rectangle of the pixels that differ, wherever they lie (block edges, row
// ends), with the pixels past the width of a wider stride ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "display/picture_changes.h"

namespace {

constexpr int Stride = 40;

// A picture of width x height pixels in rows Stride apart, the pixels past the width
// filled differently from the rest.
struct Picture {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  Picture(int w, int h) : width(w), height(h), pixels(Stride * h, 0xDEAD0000) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) At(x, y) = 0xFF000000u | static_cast<uint32_t>(y * 1000 + x);
  }
  uint32_t& At(int x, int y) { return pixels[y * Stride + x]; }
};

void ExpectRect(const PictureRect& r, int left, int top, int width, int height, const char* what) {
  EXPECT_EQ(r.left, left) << what;
  EXPECT_EQ(r.top, top) << what;
  EXPECT_EQ(r.width, width) << what;
  EXPECT_EQ(r.height, height) << what;
}

TEST(PictureChanges, WholePictureFirstAfterForgetAndOnANewSize) {
  Picture p(37, 9);
  PictureChanges changes;
  ExpectRect(changes.Take(p.pixels.data(), Stride, p.width, p.height), 0, 0, 37, 9, "first");
  EXPECT_TRUE(changes.Take(p.pixels.data(), Stride, p.width, p.height).Empty()) << "the same picture";
  changes.Forget();
  ExpectRect(changes.Take(p.pixels.data(), Stride, p.width, p.height), 0, 0, 37, 9, "after Forget");
  ExpectRect(changes.Take(p.pixels.data(), Stride, 20, 9), 0, 0, 20, 9, "narrower");
  ExpectRect(changes.Take(p.pixels.data(), Stride, 20, 5), 0, 0, 20, 5, "lower");
  EXPECT_TRUE(changes.Take(p.pixels.data(), Stride, 0, 5).Empty()) << "no picture";
  ExpectRect(changes.Take(p.pixels.data(), Stride, 20, 5), 0, 0, 20, 5, "after no picture");
}

TEST(PictureChanges, OnePixelAnywhereIsItsOwnRectangle) {
  // Corners, both sides of a block's edge, the row's last pixel past the last whole block.
  const int cases[][2] = {{0, 0}, {36, 0}, {0, 8}, {36, 8}, {7, 3}, {8, 3}, {15, 4}, {16, 4}, {31, 5}, {32, 5}, {35, 6}};
  Picture p(37, 9);
  PictureChanges changes;
  changes.Take(p.pixels.data(), Stride, p.width, p.height);
  for (const auto& [x, y] : cases) {
    p.At(x, y) ^= 0x00010000;
    const PictureRect r = changes.Take(p.pixels.data(), Stride, p.width, p.height);
    ExpectRect(r, x, y, 1, 1, ("pixel " + std::to_string(x) + "," + std::to_string(y)).c_str());
    EXPECT_TRUE(changes.Take(p.pixels.data(), Stride, p.width, p.height).Empty()) << "kept after " << x << "," << y;
  }
}

TEST(PictureChanges, PixelsPastTheWidthAreNotPartOfThePicture) {
  Picture p(37, 9);
  PictureChanges changes;
  changes.Take(p.pixels.data(), Stride, p.width, p.height);
  for (int y = 0; y < p.height; ++y) p.pixels[y * Stride + 38] = 1;
  EXPECT_TRUE(changes.Take(p.pixels.data(), Stride, p.width, p.height).Empty());
}

// Random changes, against the bounding rectangle worked out pixel by pixel.
TEST(PictureChanges, MatchesTheBoundingRectangleOfRandomChanges) {
  std::mt19937 random(38);
  for (const int width : {1, 7, 8, 9, 17, 37}) {
    Picture p(width, 9);
    PictureChanges changes;
    changes.Take(p.pixels.data(), Stride, p.width, p.height);
    for (int round = 0; round < 300; ++round) {
      const Picture before = p;
      const int count = static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) p.At(static_cast<int>(random() % width), static_cast<int>(random() % 9)) += 1 + random() % 3;
      int left = width, top = 9, right = -1, bottom = -1;
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < width; ++x)
          if (p.At(x, y) != before.pixels[y * Stride + x]) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      const PictureRect r = changes.Take(p.pixels.data(), Stride, p.width, p.height);
      if (right < 0) {
        EXPECT_TRUE(r.Empty()) << "width " << width << " round " << round;
      } else {
        ExpectRect(r, left, top, right - left + 1, bottom - top + 1,
                   ("width " + std::to_string(width) + " round " + std::to_string(round)).c_str());
      }
    }
  }
}

}  // namespace
