// SPDX-License-Identifier: MIT
// The hand-over of frames and window moves from the emulation thread to the window: one
// wake-up per batch, the last frame copied once, the moves summed, none of it lost.
#include "shell/window/hand_over.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "display/frame_buffer.h"

namespace {

std::atomic<int> Wakes{0};
void CountWake() { ++Wakes; }

// What a take saw: whether copy ran, and the frame it was given.
struct Taken {
  bool copied = false;
  int width = 0, height = 0;
  int firstRow = -1, endRow = -1;
  std::vector<uint32_t> pixels;
  TakenMove move;
};

Taken Take() {
  Taken taken;
  taken.move = TakeHandOvers([&](const uint32_t* pixels, int width, int height, int firstRow, int endRow) {
    taken.copied = true;
    taken.width = width;
    taken.height = height;
    taken.firstRow = firstRow;
    taken.endRow = endRow;
    for (int y = 0; y < height; ++y)
      taken.pixels.insert(taken.pixels.end(), pixels + y * FrameWidth, pixels + y * FrameWidth + width);
  });
  return taken;
}

class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetHandOverWake(CountWake);
    ResetHandOvers();
    Take();  // whatever an earlier test left
    Wakes = 0;
  }
  void TearDown() override {
    Take();
    SetHandOverWake(previous_);
  }
  HandOverWake previous_ = nullptr;
};

TEST_F(HandOverTest, OneWakeUpPerBatchAndTheLastFrameCopiedOnce) {
  // Three frames of 3 x 2 pixels, 7 a row, each a different colour.
  std::vector<uint32_t> frame(7 * 2);
  for (uint32_t colour : {1u, 2u, 3u}) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 7; ++x) frame[y * 7 + x] = x < 3 ? colour * 100 + y * 10 + x : 0xDEAD;
    HandOverFrame(frame.data(), 3, 2, 7);
  }
  HandOverMove(2, -1);
  EXPECT_EQ(Wakes, 1);

  Taken taken = Take();
  ASSERT_TRUE(taken.copied);
  EXPECT_EQ(taken.width, 3);
  EXPECT_EQ(taken.height, 2);
  EXPECT_EQ(taken.pixels, (std::vector<uint32_t>{300, 301, 302, 310, 311, 312}));
  EXPECT_EQ(taken.move.dx, 2);
  EXPECT_EQ(taken.move.dy, -1);

  // Nothing new: no copy, no move, no wake-up.
  taken = Take();
  EXPECT_FALSE(taken.copied);
  EXPECT_EQ(taken.move.dx, 0);
  EXPECT_EQ(taken.move.dy, 0);
  EXPECT_EQ(Wakes, 1);

  // A move alone wakes the window again, and brings no frame.
  HandOverMove(-5, 4);
  HandOverMove(1, 1);
  EXPECT_EQ(Wakes, 2);
  taken = Take();
  EXPECT_FALSE(taken.copied);
  EXPECT_EQ(taken.move.dx, -4);
  EXPECT_EQ(taken.move.dy, 5);
}

// Only news travels: a frame like the last one handed over wakes no one, and a take is
// told which rows changed since the one before it, over however many frames.
TEST_F(HandOverTest, AFrameLikeTheLastOneWakesNoOneAndTheTakeLearnsWhichRowsChanged) {
  constexpr int Width = 4, Height = 6;
  std::vector<uint32_t> frame(Width * Height, 5);
  HandOverFrame(frame.data(), Width, Height, Width);
  Taken taken = Take();
  ASSERT_TRUE(taken.copied);
  EXPECT_EQ(taken.firstRow, 0);  // the first frame comes whole
  EXPECT_EQ(taken.endRow, Height);
  ASSERT_EQ(Wakes, 1);

  // The same picture again, as an idle pass or a paused machine presents it.
  HandOverFrame(frame.data(), Width, Height, Width);
  HandOverFrame(frame.data(), Width, Height, Width);
  EXPECT_EQ(Wakes, 1);
  EXPECT_FALSE(Take().copied);

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changes;  // (row, column) of each frame's one new pixel
    int firstRow, endRow;
  };
  const Case cases[] = {
      {"one row", {{2, 3}}, 2, 3},
      {"the top row", {{0, 0}}, 0, 1},
      {"the bottom row", {{Height - 1, 1}}, Height - 1, Height},
      {"two frames, their rows joined", {{1, 0}, {4, 2}}, 1, 5},
      {"a row changed and changed back", {{3, 1}, {3, 1}}, 3, 4},
  };
  uint32_t colour = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int wakes = Wakes;
    for (auto [row, column] : c.changes) {
      frame[row * Width + column] = frame[row * Width + column] == 5 ? ++colour : 5;
      HandOverFrame(frame.data(), Width, Height, Width);
    }
    EXPECT_EQ(Wakes, wakes + 1);
    taken = Take();
    ASSERT_TRUE(taken.copied);
    EXPECT_EQ(taken.firstRow, c.firstRow);
    EXPECT_EQ(taken.endRow, c.endRow);
    EXPECT_EQ(taken.pixels, frame);  // the frame as it now is, whatever rows moved
  }

  // Another size is a new picture, whole, even with the same pixels; so is the next
  // frame after a reset (a new window's).
  HandOverFrame(frame.data(), Width, Height - 1, Width);
  taken = Take();
  EXPECT_EQ(taken.firstRow, 0);
  EXPECT_EQ(taken.endRow, Height - 1);
  ResetHandOvers();
  HandOverFrame(frame.data(), Width, Height - 1, Width);
  taken = Take();
  ASSERT_TRUE(taken.copied);
  EXPECT_EQ(taken.firstRow, 0);
  EXPECT_EQ(taken.endRow, Height - 1);
}

TEST_F(HandOverTest, SizesAreKeptToTheFrameBuffer) {
  std::vector<uint32_t> big(FrameWidth * FrameHeight * 2, 7);
  HandOverFrame(big.data(), FrameWidth + 40, FrameHeight + 1, FrameWidth + 40);
  Taken taken = Take();
  EXPECT_EQ(taken.width, FrameWidth);
  EXPECT_EQ(taken.height, FrameHeight);
  HandOverFrame(big.data(), -3, 10, FrameWidth);
  taken = Take();
  ASSERT_TRUE(taken.copied);
  EXPECT_EQ(taken.width, 0);
  EXPECT_TRUE(taken.pixels.empty());
}

TEST_F(HandOverTest, NoWakeUpIsLostBetweenTwoThreads) {
  // The handing thread hands frames numbered 1..N as fast as it can; the window thread
  // takes whenever it has been woken. However the two interleave, the last frame and the
  // whole sum of the moves reach the window.
  constexpr uint32_t Frames = 20000;
  std::atomic<bool> done{false};
  std::thread handing([&] {
    uint32_t pixel = 0;
    for (uint32_t n = 1; n <= Frames; ++n) {
      pixel = n;
      HandOverFrame(&pixel, 1, 1, 1);
      HandOverMove(1, 0);
    }
    done = true;
  });
  uint32_t last = 0;
  long moved = 0;
  int seenWakes = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((last != Frames || moved != Frames) && std::chrono::steady_clock::now() < limit) {
    if (Wakes.load() == seenWakes) {
      std::this_thread::yield();
      continue;
    }
    seenWakes = Wakes.load();
    Taken taken = Take();
    if (taken.copied) last = taken.pixels.at(0);
    moved += taken.move.dx;
  }
  handing.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(last, Frames);
  EXPECT_EQ(moved, long(Frames));
  EXPECT_LE(Wakes.load(), int(2 * Frames));
}

}  // namespace
