// SPDX-License-Identifier: MIT
// The rumble shake: the random displacement and the end-of-frame step's moves.
#include "shell/session/rumble.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Where the moves have taken the window, and each move as it came.
struct Moves {
  int x = 0, y = 0;
  std::vector<std::pair<int, int>> each;
};
Moves* Recorded = nullptr;
void RecordMove(int dx, int dy) {
  Recorded->x += dx;
  Recorded->y += dy;
  Recorded->each.push_back({dx, dy});
}

class RumbleStep : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorded = &moves;
    previous = SetWindowMoveOperation(RecordMove);
    ShakeOffsetX = ShakeOffsetY = 0;
    machine->RumbleActive = 1;
    std::srand(12345);
  }
  void TearDown() override {
    SetWindowMoveOperation(previous);
    Recorded = nullptr;
    RumbleStrength = 1;
    ShakeOffsetX = ShakeOffsetY = 0;
  }
  Moves moves;
  WindowMoveOperation previous = nullptr;
  // The machine whose motor the step reads.
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
};

TEST(RandomShakeOffset, FollowsTheStrengthTable) {
  // (r mod modulus) - shift of a draw r in 0..32767; strengths outside 1..3 give 0.
  struct Case {
    int strength, modulus, shift;
  } cases[] = {{0, 1, 0}, {1, 2, 1}, {2, 4, 2}, {3, 6, 3}, {4, 1, 0}, {-1, 1, 0}};
  for (const Case& c : cases) {
    RumbleStrength = c.strength;
    std::srand(7);
    std::vector<int> draws;
    for (int i = 0; i < 3000; ++i) draws.push_back(std::rand() & 0x7FFF);
    std::srand(7);
    std::vector<int> seen(6, 0);
    for (int r : draws) {
      int offset = RandomShakeOffset();
      ASSERT_EQ(offset, r % c.modulus - c.shift) << "strength " << c.strength;
      ++seen[offset + c.shift];
    }
    for (int v = 0; v < c.modulus; ++v) EXPECT_GT(seen[v], 0) << c.strength << " " << v;
  }
  RumbleStrength = 1;
}

TEST_F(RumbleStep, StrengthZeroNeverMoves) {
  RumbleStrength = 0;
  for (int frame = 0; frame < 200; ++frame) RumbleFrameStep(*machine);
  EXPECT_TRUE(moves.each.empty());
  EXPECT_EQ(ShakeOffsetX, 0);
  EXPECT_EQ(ShakeOffsetY, 0);
}

TEST_F(RumbleStep, WeakMovesOnePixelLeftOrUpAndBackTheNextFrame) {
  RumbleStrength = 1;
  int displaced = 0;
  for (int frame = 0; frame < 400; ++frame) {
    const int wasX = ShakeOffsetX, wasY = ShakeOffsetY;
    RumbleFrameStep(*machine);
    ASSERT_GE(moves.x, -1);
    ASSERT_LE(moves.x, 0);
    ASSERT_GE(moves.y, -1);
    ASSERT_LE(moves.y, 0);
    // The window stands where the offsets say; a displaced axis is back after one frame.
    ASSERT_EQ(moves.x, ShakeOffsetX);
    ASSERT_EQ(moves.y, ShakeOffsetY);
    if (wasX != 0) {
      ASSERT_EQ(ShakeOffsetX, 0);
    }
    if (wasY != 0) {
      ASSERT_EQ(ShakeOffsetY, 0);
    }
    if (ShakeOffsetX != 0 || ShakeOffsetY != 0) ++displaced;
  }
  EXPECT_GT(displaced, 50);
}

TEST_F(RumbleStep, StrongStaysWithinItsRange) {
  RumbleStrength = 3;
  bool reachedLeftEdge = false;
  for (int frame = 0; frame < 400; ++frame) {
    RumbleFrameStep(*machine);
    ASSERT_GE(moves.x, -3);
    ASSERT_LE(moves.x, 2);
    ASSERT_GE(moves.y, -3);
    ASSERT_LE(moves.y, 2);
    reachedLeftEdge |= moves.x == -3;
  }
  EXPECT_TRUE(reachedLeftEdge);
}

TEST_F(RumbleStep, ClearingTheFlagPutsTheWindowBack) {
  ShakeOffsetX = -3;
  ShakeOffsetY = 2;
  machine->RumbleActive = 0;
  RumbleFrameStep(*machine);
  EXPECT_EQ(moves.each, (std::vector<std::pair<int, int>>{{3, -2}}));
  EXPECT_EQ(ShakeOffsetX, 0);
  EXPECT_EQ(ShakeOffsetY, 0);
  RumbleFrameStep(*machine);  // at rest and inactive: nothing more
  EXPECT_EQ(moves.each.size(), 1u);
}

TEST_F(RumbleStep, ReturnIsByTheAppliedOffsetWhateverTheNewStrength) {
  RumbleStrength = 3;
  ShakeOffsetX = -3;
  ShakeOffsetY = 1;
  RumbleStrength = 1;
  RumbleFrameStep(*machine);
  ASSERT_FALSE(moves.each.empty());
  EXPECT_EQ(moves.each.front(), std::make_pair(3, -1));
  EXPECT_EQ(ShakeOffsetX, 0);
  EXPECT_EQ(ShakeOffsetY, 0);
}

TEST_F(RumbleStep, WithoutAMoveOperationTheOffsetsStillAdvance) {
  SetWindowMoveOperation(nullptr);
  ShakeOffsetX = 2;
  machine->RumbleActive = 0;
  RumbleFrameStep(*machine);
  EXPECT_EQ(ShakeOffsetX, 0);
}

}  // namespace
