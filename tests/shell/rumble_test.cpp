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
// RecordMove gets only the two distances, so it finds the running test's record through this
// pointer. It is null outside a test, where RecordMove must not be called.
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
    shake.OffsetX = shake.OffsetY = 0;
    machine->RumbleActive = 1;
    std::srand(12345);
  }
  // The earlier operation goes back in before Recorded is cleared, so no move can reach RecordMove
  // while the pointer is null.
  void TearDown() override {
    SetWindowMoveOperation(previous);
    Recorded = nullptr;
    shake.Strength = 1;
    shake.OffsetX = shake.OffsetY = 0;
  }
  Moves moves;
  WindowMoveOperation previous = nullptr;
  // The window's shake that the step moves, and the machine whose motor it reads.
  WindowShake shake;
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
};

TEST(RandomShakeOffset, FollowsTheStrengthTable) {
  // (r mod modulus) - shift of a draw r in 0..32767; strengths outside 1..3 give 0.
  struct Case {
    // Strength 3 has modulus 6 and shift 3, so a draw of 7 gives 7 % 6 - 3 = -2, and the offsets
    // span -3..2.
    int strength, modulus, shift;
  } cases[] = {{0, 1, 0}, {1, 2, 1}, {2, 4, 2}, {3, 6, 3}, {4, 1, 0}, {-1, 1, 0}};
  WindowShake shake;
  for (const Case& c : cases) {
    shake.Strength = c.strength;
    std::srand(7);
    std::vector<int> draws;
    for (int i = 0; i < 3000; ++i) draws.push_back(std::rand() & 0x7FFF);
    // Seeding again replays the listed draws. For strengths 1 to 3 the comparison holds only if
    // RandomShakeOffset takes exactly one std::rand() per call; a second one would put the two
    // sequences out of step.
    std::srand(7);
    std::vector<int> seen(6, 0);
    for (int r : draws) {
      int offset = RandomShakeOffset(shake.Strength.load());
      ASSERT_EQ(offset, r % c.modulus - c.shift) << "strength " << c.strength;
      // Adding the shift gives back the remainder, 0..5 at most, which fits the six counters. The
      // assertion above must come first, as a wrong offset could index outside them.
      ++seen[offset + c.shift];
    }
    for (int v = 0; v < c.modulus; ++v) EXPECT_GT(seen[v], 0) << c.strength << " " << v;
  }
  shake.Strength = 1;
}

TEST_F(RumbleStep, StrengthZeroNeverMoves) {
  shake.Strength = 0;
  for (int frame = 0; frame < 200; ++frame) RumbleFrameStep(shake, *machine);
  EXPECT_TRUE(moves.each.empty());
  EXPECT_EQ(shake.OffsetX, 0);
  EXPECT_EQ(shake.OffsetY, 0);
}

TEST_F(RumbleStep, WeakMovesOnePixelLeftOrUpAndBackTheNextFrame) {
  shake.Strength = 1;
  int displaced = 0;
  for (int frame = 0; frame < 400; ++frame) {
    const int wasX = shake.OffsetX, wasY = shake.OffsetY;
    RumbleFrameStep(shake, *machine);
    ASSERT_GE(moves.x, -1);
    ASSERT_LE(moves.x, 0);
    ASSERT_GE(moves.y, -1);
    ASSERT_LE(moves.y, 0);
    // The window stands where the offsets say; a displaced axis is back after one frame.
    ASSERT_EQ(moves.x, shake.OffsetX);
    ASSERT_EQ(moves.y, shake.OffsetY);
    if (wasX != 0) {
      ASSERT_EQ(shake.OffsetX, 0);
    }
    if (wasY != 0) {
      ASSERT_EQ(shake.OffsetY, 0);
    }
    if (shake.OffsetX != 0 || shake.OffsetY != 0) ++displaced;
  }
  // A step that never moved the window would pass every check in the loop; this count rules that
  // out.
  EXPECT_GT(displaced, 50);
}

TEST_F(RumbleStep, StrongStaysWithinItsRange) {
  shake.Strength = 3;
  bool reachedLeftEdge = false;
  for (int frame = 0; frame < 400; ++frame) {
    RumbleFrameStep(shake, *machine);
    ASSERT_GE(moves.x, -3);
    ASSERT_LE(moves.x, 2);
    ASSERT_GE(moves.y, -3);
    ASSERT_LE(moves.y, 2);
    reachedLeftEdge |= moves.x == -3;
  }
  // The bounds alone would also hold for a weaker shake. Only strength 3 reaches -3, when a draw
  // is a multiple of 6.
  EXPECT_TRUE(reachedLeftEdge);
}

TEST_F(RumbleStep, ClearingTheFlagPutsTheWindowBack) {
  // The offsets are set without a recorded move, so the list holds the return alone: from (-3, 2)
  // back to rest is (3, -2).
  shake.OffsetX = -3;
  shake.OffsetY = 2;
  machine->RumbleActive = 0;
  RumbleFrameStep(shake, *machine);
  EXPECT_EQ(moves.each, (std::vector<std::pair<int, int>>{{3, -2}}));
  EXPECT_EQ(shake.OffsetX, 0);
  EXPECT_EQ(shake.OffsetY, 0);
  RumbleFrameStep(shake, *machine);  // at rest and inactive: nothing more
  EXPECT_EQ(moves.each.size(), 1u);
}

TEST_F(RumbleStep, ReturnIsByTheAppliedOffsetWhateverTheNewStrength) {
  shake.Strength = 3;
  shake.OffsetX = -3;
  shake.OffsetY = 1;
  // The strength drops while the window is still displaced by strength 3. A return worked out from
  // strength 1 could not undo the -3.
  shake.Strength = 1;
  RumbleFrameStep(shake, *machine);
  ASSERT_FALSE(moves.each.empty());
  EXPECT_EQ(moves.each.front(), std::make_pair(3, -1));
  EXPECT_EQ(shake.OffsetX, 0);
  EXPECT_EQ(shake.OffsetY, 0);
}

TEST_F(RumbleStep, WithoutAMoveOperationTheOffsetsStillAdvance) {
  // This replaces the fixture's recorder; TearDown still restores the operation that was set
  // before the test, since previous was taken in SetUp.
  SetWindowMoveOperation(nullptr);
  shake.OffsetX = 2;
  machine->RumbleActive = 0;
  RumbleFrameStep(shake, *machine);
  EXPECT_EQ(shake.OffsetX, 0);
}

}  // namespace
