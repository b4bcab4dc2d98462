// SPDX-License-Identifier: MIT
// The frame buffer: LCD placement at both zooms, skin composition, the blank area, the
// presentation, and a program without a buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "display/frame_buffer.h"
#include "display/shading.h"
#include "display/skin.h"
#include "bus/memory.h"

namespace {

constexpr uint32_t Sentinel = 0x00C0FFEE;

struct Rect {
  int left, top, width, height;
  bool Contains(int x, int y) const {
    return x >= left && x < left + width && y >= top && y < top + height;
  }
};

// Each test with a machine and a screen of its own, the screen's buffer filled with the
// sentinel and grey emulation off.
class FrameBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateFrameBuffer(screen, FrameWidth, FrameHeight));
    Fill(Sentinel);
    screen.GreyEmulation = 0;
  }
  void Fill(uint32_t colour) {
    for (int i = 0; i < FrameWidth * FrameHeight; ++i) screen.FrameBuffer[i] = colour;
  }
  uint32_t At(int x, int y) const { return screen.FrameBuffer[y * FrameStride + x]; }

  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  Machine& m = *machine_;
  Screen screen;
};

TEST_F(FrameBufferTest, CreatesOnlyTheOneLayout) {
  EXPECT_FALSE(CreateFrameBuffer(screen, 250, 300));
  EXPECT_NE(screen.FrameBuffer, nullptr);  // a refused size keeps the buffer there was
  FreeFrameBuffer(screen);
  EXPECT_EQ(screen.FrameBuffer, nullptr);
  ASSERT_TRUE(CreateFrameBuffer(screen, FrameWidth, FrameHeight));
  EXPECT_EQ(At(0, 0), 0u);
  EXPECT_EQ(At(499, 599), 0u);
}

// Every dot clear but the four corners, which are dark: after all 64 lines the LCD
// rectangle holds the light colour with dark corner blocks, and nothing outside changed.
TEST_F(FrameBufferTest, StoredLinesLandInTheLcdRectangle) {
  struct Case {
    int zoom;
    Rect lcd;
    int scale;
  };
  const Case cases[] = {
      {2, {76, 78, 96, 64}, 1},
      {1, {152, 156, 192, 128}, 2},
      {3, {76, 78, 96, 64}, 1},  // any divisor but 1 is the Normal size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
    Fill(Sentinel);
    std::memset(m.LcdPixels, 0xFF, sizeof m.LcdPixels);
    for (int i : {0, 95, 63 * 96, 63 * 96 + 95}) m.LcdPixels[i] = 0;
    screen.ZoomDivisor = c.zoom;
    for (int line = 0; line < LcdHeight; ++line) StoreLcdLine(m, screen, line);
    for (int y = 0; y < FrameHeight; ++y) {
      for (int x = 0; x < FrameWidth; ++x) {
        uint32_t expected = Sentinel;
        if (c.lcd.Contains(x, y)) {
          const int dx = (x - c.lcd.left) / c.scale, dy = (y - c.lcd.top) / c.scale;
          const bool corner = (dx == 0 || dx == 95) && (dy == 0 || dy == 63);
          expected = corner ? 0x4C5744 : LcdLightColour;
        }
        ASSERT_EQ(At(x, y), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(FrameBufferTest, StoreLcdLineIgnoresLinesOutsideTheLcd) {
  for (int line : {-1, 64, 1000}) StoreLcdLine(m, screen, line);
  for (int i = 0; i < FrameWidth * FrameHeight; ++i) ASSERT_EQ(screen.FrameBuffer[i], Sentinel) << i;
}

TEST_F(FrameBufferTest, StoreLcdLineUsesTheGreyOption) {
  std::memset(m.LcdPixels, 0xFF, sizeof m.LcdPixels);
  screen.GreyEmulation = 1;
  StoreLcdLine(m, screen, 0);  // the history starts dark, so clear dots changed
  EXPECT_EQ(At(76, 78), 0x728971u);
  StoreLcdLine(m, screen, 0);
  EXPECT_EQ(At(76, 78), LcdLightColour);
}

// The line writer gives each dot the colour and leaves the history that ShadePixel does,
// dot by dot, at every contrast (one after the other, so that a colour kept from the
// contrast before shows), with grey on and off, at both zooms (every pixel of a dot's
// block), from dots and a history of any byte values.
TEST_F(FrameBufferTest, StoreLcdLineShadesEachDotAsShadePixelDoes) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
  for (int zoom : {2, 1}) {
    for (int contrast : {0, 5, 18, 31, 40, 49, 62, 63, 63, 18}) {
      for (uint8_t grey : {uint8_t{0}, uint8_t{1}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << " contrast " << contrast << " grey " << int(grey));
        const int line = next() % LcdHeight;
        for (auto& p : m.LcdPixels) p = next() % 3 == 0 ? 0 : next();
        for (auto& p : m.PreviousLcdPixels) p = next() % 2 == 0 ? 0 : next();
        m.LcdContrast = contrast;
        screen.GreyEmulation = grey;
        screen.ZoomDivisor = zoom;
        uint8_t history[sizeof m.PreviousLcdPixels];
        std::memcpy(history, m.PreviousLcdPixels, sizeof history);
        uint32_t expected[LcdWidth];
        for (int x = 0; x < LcdWidth; ++x) expected[x] = ShadePixel(m, m.LcdPixels, x, line, grey != 0);
        uint8_t expectedHistory[sizeof m.PreviousLcdPixels];
        std::memcpy(expectedHistory, m.PreviousLcdPixels, sizeof expectedHistory);
        std::memcpy(m.PreviousLcdPixels, history, sizeof history);
        StoreLcdLine(m, screen, line);
        const int scale = zoom == 1 ? 2 : 1;
        const int left = zoom == 1 ? BigLcdLeft : NormalLcdLeft;
        const int top = (zoom == 1 ? BigLcdTop : NormalLcdTop) + scale * line;
        for (int x = 0; x < LcdWidth; ++x)
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              ASSERT_EQ(At(left + scale * x + dx, top + dy), expected[x]) << x << " +" << dx << ",+" << dy;
        ASSERT_EQ(std::memcmp(m.PreviousLcdPixels, expectedHistory, sizeof expectedHistory), 0);
      }
    }
  }
}

TEST_F(FrameBufferTest, ComposeSkinTakesEveryZthPixelAndLeavesTheRest) {
  const uint32_t* skin = SkinPicture();
  ComposeSkin(screen, 2);
  for (int y = 0; y < FrameHeight; ++y) {
    for (int x = 0; x < FrameWidth; ++x) {
      const uint32_t expected = x < 250 && y < 300 ? skin[2 * y * SkinWidth + 2 * x] : Sentinel;
      ASSERT_EQ(At(x, y), expected) << x << "," << y;
    }
  }
  ComposeSkin(screen, 1);
  ASSERT_EQ(std::memcmp(screen.FrameBuffer, skin, sizeof(uint32_t) * FrameWidth * FrameHeight), 0);
  // Back to Normal: outside the top-left quarter the Big picture stays.
  ComposeSkin(screen, 2);
  EXPECT_EQ(At(499, 599), skin[599 * SkinWidth + 499]);
  EXPECT_EQ(At(249, 299), skin[598 * SkinWidth + 498]);
}

TEST_F(FrameBufferTest, BlankLcdAreaFillsTheRectangleOfTheZoom) {
  struct Case {
    int zoom;
    Rect lcd;
  };
  const Case cases[] = {{2, {76, 78, 96, 64}}, {1, {152, 156, 192, 128}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
    Fill(Sentinel);
    screen.ZoomDivisor = c.zoom;
    BlankLcdArea(screen);
    for (int y = 0; y < FrameHeight; ++y)
      for (int x = 0; x < FrameWidth; ++x)
        ASSERT_EQ(At(x, y), c.lcd.Contains(x, y) ? LcdLightColour : Sentinel) << x << "," << y;
  }
}

struct Presented {
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0, calls = 0;
  uint32_t corner = 0;
};
Presented LastPresented;

void RecordPresentation(const uint32_t* pixels, int width, int height, int stride) {
  LastPresented = {pixels, width, height, stride, LastPresented.calls + 1,
                   pixels[(height - 1) * stride + width - 1]};
}

TEST_F(FrameBufferTest, PresentFrameHandsOverTheVisiblePart) {
  LastPresented = {};
  PresentFrame(screen);  // nothing installed
  EXPECT_EQ(LastPresented.calls, 0);
  EXPECT_EQ(SetPresentOperation(screen, RecordPresentation), nullptr);
  struct Case {
    int zoom, width, height;
  };
  const Case cases[] = {{2, 250, 300}, {1, 500, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom);
    screen.ZoomDivisor = c.zoom;
    screen.FrameBuffer[(c.height - 1) * FrameStride + c.width - 1] = 0x123456;
    const int before = LastPresented.calls;
    PresentFrame(screen);
    EXPECT_EQ(LastPresented.calls, before + 1);
    EXPECT_EQ(LastPresented.pixels, screen.FrameBuffer);
    EXPECT_EQ(LastPresented.width, c.width);
    EXPECT_EQ(LastPresented.height, c.height);
    EXPECT_EQ(LastPresented.stride, FrameStride);
    EXPECT_EQ(LastPresented.corner, 0x123456u);
  }
  EXPECT_EQ(SetPresentOperation(screen, nullptr), RecordPresentation);
}

// A program whose buffer could not be created runs without a picture.
TEST_F(FrameBufferTest, WithoutABufferNothingIsWrittenOrPresented) {
  LastPresented = {};
  SetPresentOperation(screen, RecordPresentation);
  FreeFrameBuffer(screen);
  std::memset(m.LcdPixels, 0xFF, sizeof m.LcdPixels);
  for (int zoom : {1, 2}) {
    screen.ZoomDivisor = zoom;
    ComposeSkin(screen, zoom);
    StoreLcdLine(m, screen, 0);
    BlankLcdArea(screen);
    PresentFrame(screen);
  }
  EXPECT_EQ(LastPresented.calls, 0);
  EXPECT_EQ(screen.FrameBuffer, nullptr);
  // The line was shaded all the same: its dots are the history now.
  for (int x = 0; x < LcdWidth; ++x) ASSERT_EQ(m.PreviousLcdPixels[x], 1) << x;
}

// Presentations from two threads never overlap, while the other thread's writers run.
std::atomic<int> PresentersInside{0};
std::atomic<int> MostInside{0};
std::atomic<int> PresentCalls{0};

void CountingPresentation(const uint32_t* pixels, int width, int height, int stride) {
  const int inside = PresentersInside.fetch_add(1) + 1;
  int most = MostInside.load();
  while (inside > most && !MostInside.compare_exchange_weak(most, inside)) {
  }
  volatile uint32_t sum = 0;
  for (int y = 0; y < height; y += 7) sum = sum + pixels[y * stride + width - 1];
  PresentCalls.fetch_add(1);
  PresentersInside.fetch_sub(1);
}

TEST_F(FrameBufferTest, PresentationsFromTwoThreadsAreSerialised) {
  SetPresentOperation(screen, CountingPresentation);
  std::thread emulation([this] {
    for (int i = 0; i < 300; ++i) {
      StoreLcdLine(m, screen, i % 64);
      BlankLcdArea(screen);
      PresentFrame(screen);
    }
  });
  for (int i = 0; i < 300; ++i) {
    if (i % 50 == 0) ComposeSkin(screen, i % 100 == 0 ? 1 : 2);
    PresentFrame(screen);
  }
  emulation.join();
  EXPECT_EQ(PresentCalls.load(), 600);
  EXPECT_EQ(MostInside.load(), 1);
}

}  // namespace
