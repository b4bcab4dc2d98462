// SPDX-License-Identifier: MIT
// Where full screen puts a picture: scaled by the largest whole number that fits the
// screen, centred.
#pragma once

struct PictureFit {
  int x = 0, y = 0;           // the scaled picture's top left corner in the area
  int width = 0, height = 0;  // the scaled picture's size
  int scale = 1;              // the whole-number factor
};

// A picture of pictureWidth x pictureHeight in an area of areaWidth x areaHeight: the
// largest whole-number scale at which it fits, at least 1 (a picture larger than the area
// is centred at its own size, its edges cut off), centred (the half pixel left over goes
// right and down). A picture or an area with no pixels gives scale 1 at (0, 0).
PictureFit FitByWholeScale(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);
