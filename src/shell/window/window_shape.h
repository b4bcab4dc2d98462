// SPDX-License-Identifier: MIT
// The main window's outline: the region builder over a 32-bit picture, and the shape mask
// brought to the size of each zoom. Plain data; the Qt side turns it into the window's mask.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One rectangle of a region in the window's own coordinates; right and bottom exclusive.
struct ShapeRect {
  int32_t left, top, right, bottom;
  bool operator==(const ShapeRect&) const = default;
};

// A window region: the union of its rectangles. The builder's are one pixel high spans,
// in scan order, none overlapping another.
struct ShapeRegion {
  std::vector<ShapeRect> rects;
};

// The key colour and tolerance of the main window's shape: a mask pixel is outside the
// window when each of its channels is at most 0xF0.
constexpr uint32_t ShapeKeyColour = 0x000000;
constexpr uint32_t ShapeTolerance = 0xF0F0F0;

// One span for each run of non-transparent pixels in each row of a width x height
// picture of 0x00RRGGBB (stride pixels a row). A pixel is transparent when every channel
// c lies within key(c) .. min(255, key(c) + tolerance(c)). No region without a picture.
std::optional<ShapeRegion> BuildShapeRegion(const uint32_t* pixels, int width, int height,
                                            int stride, uint32_t key, uint32_t tolerance);

// The 500 x 600 shape mask drawn at (500 / zoom) x (600 / zoom): every zoom-th pixel of
// every zoom-th row, the same sampling as the skin's, so outline and skin line up.
std::vector<uint32_t> ScaleShapeMask(const uint32_t* mask, int zoom);
