// The two built-in pictures, decoded once on first use.
// Until the artwork lands: a plain body with the screen area, and its rectangular mask.
#include "display/skin.h"

#include <vector>

namespace {

std::vector<uint32_t> DrawSkin() {
  std::vector<uint32_t> pixels(SkinWidth * SkinHeight, 0x000000);
  for (int y = 20; y < 580; ++y)
    for (int x = 24; x < 476; ++x) pixels[y * SkinWidth + x] = 0x3C4A6E;
  for (int y = 144; y <= 296; ++y)
    for (int x = 141; x <= 361; ++x) pixels[y * SkinWidth + x] = 0x92AC8F;
  return pixels;
}

std::vector<uint32_t> DrawMask() {
  std::vector<uint32_t> pixels(SkinWidth * SkinHeight, 0x000000);
  for (int y = 20; y < 580; ++y)
    for (int x = 24; x < 476; ++x) pixels[y * SkinWidth + x] = 0xFFFFFF;
  return pixels;
}

}  // namespace

const uint32_t* SkinPicture() {
  static const std::vector<uint32_t> picture = DrawSkin();
  return picture.data();
}

const uint32_t* ShapeMaskPicture() {
  static const std::vector<uint32_t> picture = DrawMask();
  return picture.data();
}
