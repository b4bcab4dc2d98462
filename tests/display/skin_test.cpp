// SPDX-License-Identifier: MIT
// The built-in pictures: the screen area around the LCD, the mask's two colours and one
// outline, and the controls inside it where the key window's picture has them.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "display/skin.h"

namespace {

uint32_t SkinAt(int x, int y) { return SkinPicture()[y * SkinWidth + x]; }
uint32_t MaskAt(int x, int y) { return ShapeMaskPicture()[y * SkinWidth + x]; }

TEST(SkinTest, TheScreenAreaIsPlainAroundTheLcdRectangle) {
  EXPECT_EQ(SkinPicture(), SkinPicture());  // decoded once
  for (int y = 144; y <= 296; ++y)
    for (int x = 141; x <= 361; ++x) ASSERT_EQ(SkinAt(x, y), 0x92AC8Fu) << x << "," << y;
  // The bezel around it is something else.
  for (auto [x, y] : {std::pair{139, 220}, {363, 220}, {250, 142}, {250, 298}})
    EXPECT_NE(SkinAt(x, y), 0x92AC8Fu) << x << "," << y;
}

TEST(SkinTest, TheMaskIsOneOutlineOfTwoColours) {
  int inside = 0;
  for (int y = 0; y < SkinHeight; ++y) {
    int spans = 0;
    for (int x = 0; x < SkinWidth; ++x) {
      const uint32_t m = MaskAt(x, y);
      ASSERT_TRUE(m == 0x000000 || m == 0xFFFFFF) << x << "," << y;
      ASSERT_EQ(SkinAt(x, y) >> 24, 0u);
      if (m == 0) {
        ASSERT_EQ(SkinAt(x, y), 0u) << "skin shows outside the outline at " << x << "," << y;
      } else {
        ++inside;
        if (x == 0 || MaskAt(x - 1, y) == 0) ++spans;
      }
    }
    ASSERT_LE(spans, 1) << "row " << y;
  }
  for (auto [x, y] : {std::pair{0, 0}, {499, 0}, {0, 599}, {499, 599}, {250, 2}, {2, 300}})
    EXPECT_EQ(MaskAt(x, y), 0u) << x << "," << y;
  EXPECT_GT(inside, SkinWidth * SkinHeight * 3 / 4);
}

// The key window's hotspots, taken back to the skin's size (x 0.532, less the offset).
TEST(SkinTest, ControlsSitInsideTheOutlineWhereTheKeyWindowPointsAt) {
  const uint32_t body = SkinAt(60, 250);
  struct Control {
    const char* name;
    int x, y;
  };
  const Control controls[] = {
      {"Left", 107, 420}, {"Right", 186, 420}, {"Up", 146, 380}, {"Down", 146, 459},
      {"A", 401, 385},    {"B", 325, 443},     {"C", 434, 122},  {"Power", 256, 406},
      {"Shake (the screen)", 251, 220},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MaskAt(c.x, c.y), 0xFFFFFFu);
    EXPECT_NE(SkinAt(c.x, c.y), body);
  }
}

// The pictures as libpng reads them from the drawing, 0x00RRGGBB; empty if unreadable.
std::vector<uint32_t> DrawingPixels(const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(ZANTIVAR_ASSETS) + "/" + name;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (image.width != SkinWidth || image.height != SkinHeight ||
      !png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  std::vector<uint32_t> pixels(rgb.size() / 3);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return pixels;
}

// The data is generated from the two pictures at build time: it decodes to them exactly.
TEST(SkinTest, TheBuiltInPicturesAreTheDrawingPixelForPixel) {
  const struct {
    const char* file;
    const uint32_t* picture;
  } pictures[] = {{"skin.png", SkinPicture()}, {"shape_mask.png", ShapeMaskPicture()}};
  for (const auto& p : pictures) {
    SCOPED_TRACE(p.file);
    const std::vector<uint32_t> drawing = DrawingPixels(p.file);
    ASSERT_EQ(drawing.size(), size_t(SkinWidth) * SkinHeight);
    for (int y = 0; y < SkinHeight; ++y)
      for (int x = 0; x < SkinWidth; ++x)
        ASSERT_EQ(p.picture[y * SkinWidth + x], drawing[size_t(y) * SkinWidth + x]) << x << "," << y;
  }
}

}  // namespace
