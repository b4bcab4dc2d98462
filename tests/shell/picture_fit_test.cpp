// SPDX-License-Identifier: MIT
// Full screen's placement: the largest whole-number scale that fits, centred.
#include "shell/window/picture_fit.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(PictureFitTest, TheLargestWholeScaleThatFitsCentred) {
  struct Case {
    int pw, ph, aw, ah;
    PictureFit expected;
  };
  const Case cases[] = {
      // The Normal handheld on common screens: the height decides.
      {250, 300, 1920, 1080, {585, 90, 750, 900, 3}},
      {250, 300, 1024, 768, {262, 84, 500, 600, 2}},
      // The LCD alone: 96x64 dots.
      {96, 64, 1920, 1080, {192, 28, 1536, 1024, 16}},
      {96, 64, 800, 600, {16, 44, 768, 512, 8}},
      // An exact fit, and one pixel short of the next scale.
      {96, 64, 192, 128, {0, 0, 192, 128, 2}},
      {96, 64, 287, 192, {47, 32, 192, 128, 2}},
      // A picture larger than the screen stays at its size, centred, its edges cut.
      {500, 600, 400, 300, {-50, -150, 500, 600, 1}},
      // The half pixel left over goes right and down.
      {2, 2, 5, 5, {0, 0, 4, 4, 2}},
      {2, 2, 7, 4, {1, 0, 4, 4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pw << "x" << c.ph << " in " << c.aw << "x" << c.ah);
    const PictureFit fit = FitByWholeScale(c.pw, c.ph, c.aw, c.ah);
    EXPECT_EQ(fit.scale, c.expected.scale);
    EXPECT_EQ(fit.x, c.expected.x);
    EXPECT_EQ(fit.y, c.expected.y);
    EXPECT_EQ(fit.width, c.expected.width);
    EXPECT_EQ(fit.height, c.expected.height);
  }
}

TEST(PictureFitTest, NoPixelsGiveScaleOneAtTheCorner) {
  for (const auto& [pw, ph, aw, ah] : {std::array{0, 10, 100, 100}, std::array{10, 10, 0, 100},
                                       std::array{-5, 10, 100, 100}}) {
    const PictureFit fit = FitByWholeScale(pw, ph, aw, ah);
    EXPECT_EQ(fit.scale, 1);
    EXPECT_EQ(fit.x, 0);
    EXPECT_EQ(fit.y, 0);
    EXPECT_GE(fit.width, 0);
  }
}

}  // namespace
