// SPDX-License-Identifier: MIT
#include "shell/window/picture_fit.h"

#include <algorithm>

// Takes the smaller of the two sides' truncated ratios as the scale, then derives size and offset
// from it.
PictureFit FitByWholeScale(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  PictureFit fit;
  // Also keeps zero out of the divisions below.
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) {
    fit.width = std::max(pictureWidth, 0);
    fit.height = std::max(pictureHeight, 0);
    return fit;
  }
  // 250x300 in 1920x1080: min(7, 3) = 3, so 750x900 at (585, 90).
  fit.scale = std::max(1, std::min(areaWidth / pictureWidth, areaHeight / pictureHeight));
  fit.width = pictureWidth * fit.scale;
  fit.height = pictureHeight * fit.scale;
  // Negative when the picture is wider than the area.
  fit.x = (areaWidth - fit.width) / 2;
  fit.y = (areaHeight - fit.height) / 2;
  return fit;
}
