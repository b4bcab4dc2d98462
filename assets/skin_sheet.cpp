// SPDX-License-Identifier: MIT
// Writes the built-in skin and shape mask side by side into one PNG, decoded as the
// program decodes them: zantivar_skin_sheet [out.png] (default "skin_sheet.png").
#include <cstdint>
#include <cstdio>
#include <vector>

#include "display/skin.h"
#include "files/png_writer.h"

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "skin_sheet.png";
  constexpr int Gap = 20;
  constexpr int Width = 2 * SkinWidth + Gap;
  std::vector<uint8_t> sheet(size_t(Width) * SkinHeight * 3, 0x80);
  const uint32_t* skin = SkinPicture();
  const uint32_t* mask = ShapeMaskPicture();
  auto put = [&](int x, int y, uint32_t colour) {
    uint8_t* at = &sheet[(size_t(y) * Width + x) * 3];
    at[0] = uint8_t(colour >> 16);
    at[1] = uint8_t(colour >> 8);
    at[2] = uint8_t(colour);
  };
  for (int y = 0; y < SkinHeight; ++y) {
    for (int x = 0; x < SkinWidth; ++x) {
      put(x, y, skin[y * SkinWidth + x]);
      put(SkinWidth + Gap + x, y, mask[y * SkinWidth + x]);
    }
  }
  if (!WritePng(path, Width, SkinHeight, sheet)) {
    std::fprintf(stderr, "zantivar_skin_sheet: cannot write %s\n", path);
    return 1;
  }
  return 0;
}
