// SPDX-License-Identifier: MIT
// The region builder: which mask pixels are inside the window, and the spans it makes.
#include "shell/window/window_shape.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <utility>

#include "display/skin.h"

void PrintTo(const ShapeRect& r, std::ostream* os) {
  *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

// Every pixel of a region, for comparing coverage rather than rectangle lists.
std::set<std::pair<int, int>> PixelsOf(const ShapeRegion& region) {
  std::set<std::pair<int, int>> pixels;
  for (const ShapeRect& r : region.rects)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) EXPECT_TRUE(pixels.insert({x, y}).second);
  return pixels;
}

ShapeRegion Build(const std::vector<uint32_t>& pixels, int width, int height) {
  auto region = BuildShapeRegion(pixels.data(), width, height, width, ShapeKeyColour,
                                 ShapeTolerance);
  EXPECT_TRUE(region.has_value());
  return region.value_or(ShapeRegion{});
}

TEST(BuildShapeRegion, ChannelsAbove0xF0AreInside) {
  struct Case {
    uint32_t colour;
    bool inside;
  } cases[] = {
      {0x000000, false}, {0xF0F0F0, false}, {0x80F0A0, false}, {0xF1F0F0, true},
      {0xF0F1F0, true},  {0xF0F0F1, true},  {0xFFFFFF, true},  {0x0000FF, true},
      // The fourth byte is not a channel.
      {0xFF000000, false},
  };
  for (const Case& c : cases) {
    ShapeRegion region = Build({c.colour}, 1, 1);
    EXPECT_EQ(!region.rects.empty(), c.inside) << std::hex << c.colour;
  }
}

TEST(BuildShapeRegion, ToleranceStopsAtTheTopOfEachChannel) {
  // Key 0x204060 with tolerance 0xF0F0F0: red 0x20..0xFF, green 0x40..0xFF, blue 0x60..0xFF.
  struct Case {
    uint32_t colour;
    bool inside;
  } cases[] = {{0x204060, false}, {0xFFFFFF, false}, {0x1F4060, true},
               {0x203F60, true},  {0x20405F, true},  {0xFF40FF, false}};
  for (const Case& c : cases) {
    auto region = BuildShapeRegion(&c.colour, 1, 1, 1, 0x204060, 0xF0F0F0);
    ASSERT_TRUE(region);
    EXPECT_EQ(!region->rects.empty(), c.inside) << std::hex << c.colour;
  }
}

TEST(BuildShapeRegion, SpansOfARow) {
  const uint32_t W = 0xFFFFFF, B = 0x000000;
  struct Case {
    std::vector<uint32_t> row;
    std::vector<ShapeRect> spans;
  } cases[] = {
      {{B, B, B, B, B}, {}},
      {{W, W, W, W, W}, {{0, 0, 5, 1}}},
      {{B, B, W, W, W}, {{2, 0, 5, 1}}},  // reaches the right edge
      {{W, B, B, B, W}, {{0, 0, 1, 1}, {4, 0, 5, 1}}},
      {{W, W, B, W, B}, {{0, 0, 2, 1}, {3, 0, 4, 1}}},
      {{B, W, B, W, B}, {{1, 0, 2, 1}, {3, 0, 4, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.row, 5, 1).rects, c.spans);
}

TEST(BuildShapeRegion, RowsAreNotJoinedAndStrideIsHonoured) {
  // Two rows of a picture 3 wide held with a stride of 4; the padding is white.
  const uint32_t W = 0xFFFFFF, B = 0x000000;
  std::vector<uint32_t> pixels = {W, W, B, W, W, W, B, W};
  auto region = BuildShapeRegion(pixels.data(), 3, 2, 4, ShapeKeyColour, ShapeTolerance);
  ASSERT_TRUE(region);
  EXPECT_EQ(region->rects, (std::vector<ShapeRect>{{0, 0, 2, 1}, {0, 1, 2, 2}}));
}

TEST(BuildShapeRegion, WholeMasks) {
  std::vector<uint32_t> black(250 * 300, 0x000000), white(250 * 300, 0xFFFFFF);
  EXPECT_TRUE(Build(black, 250, 300).rects.empty());
  EXPECT_EQ(PixelsOf(Build(white, 250, 300)).size(), 250u * 300u);
  EXPECT_EQ(Build(white, 250, 300).rects.size(), 300u);
}

TEST(BuildShapeRegion, MoreThanOneBatchOfSpans) {
  // A checkerboard row by row: 250 spans a row over 20 rows is 5,000 spans, more than two
  // batches of 2,000; every inside pixel is covered once and no outside pixel is.
  const int width = 500, height = 20;
  std::vector<uint32_t> pixels(width * height);
  std::set<std::pair<int, int>> expected;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      bool inside = (x + y) % 2 == 0;
      pixels[y * width + x] = inside ? 0xFFFFFF : 0x101010;
      if (inside) expected.insert({x, y});
    }
  ShapeRegion region = Build(pixels, width, height);
  EXPECT_EQ(region.rects.size(), 5000u);
  EXPECT_EQ(PixelsOf(region), expected);
}

TEST(BuildShapeRegion, NoPictureGivesNoRegion) {
  EXPECT_FALSE(BuildShapeRegion(nullptr, 10, 10, 10, ShapeKeyColour, ShapeTolerance));
  uint32_t pixel = 0xFFFFFF;
  EXPECT_FALSE(BuildShapeRegion(&pixel, 1, -1, 1, ShapeKeyColour, ShapeTolerance));
  auto empty = BuildShapeRegion(&pixel, 0, 0, 0, ShapeKeyColour, ShapeTolerance);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rects.empty());
}

TEST(ScaleShapeMask, TakesEveryZoomthPixel) {
  std::vector<uint32_t> mask(SkinWidth * SkinHeight);
  for (int y = 0; y < SkinHeight; ++y)
    for (int x = 0; x < SkinWidth; ++x) mask[y * SkinWidth + x] = uint32_t(y * 1000 + x);
  std::vector<uint32_t> big = ScaleShapeMask(mask.data(), 1);
  EXPECT_EQ(big, mask);
  std::vector<uint32_t> normal = ScaleShapeMask(mask.data(), 2);
  ASSERT_EQ(normal.size(), 250u * 300u);
  EXPECT_EQ(normal[0], 0u);
  EXPECT_EQ(normal[1], 2u);
  EXPECT_EQ(normal[250], 2000u);
  EXPECT_EQ(normal[299 * 250 + 249], uint32_t(598 * 1000 + 498));
}

}  // namespace
