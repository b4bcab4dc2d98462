// SPDX-License-Identifier: MIT
// What changed in a picture since it was last drawn: a front end that draws a frame at a
// time (the web page) converts and hands on only that rectangle, and nothing when the
// picture stayed the same.
#pragma once

#include <cstdint>
#include <vector>

// A rectangle of pixels; empty when width or height is 0.
struct PictureRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
};

class PictureChanges {
 public:
  // Compares the width x height pixels at pixels (rows stride pixels apart) with the copy
  // kept from the last call, keeps the new ones, and returns the smallest rectangle that
  // holds every pixel that differs: all of the picture on the first call, after Forget
  // and when the size changed; empty when nothing differs.
  PictureRect Take(const uint32_t* pixels, int stride, int width, int height);

  // The next Take returns the whole picture (what was drawn is gone: a cleared canvas).
  void Forget() { known_ = false; }

 private:
  std::vector<uint32_t> kept_;
  int width_ = 0;
  int height_ = 0;
  bool known_ = false;
};
