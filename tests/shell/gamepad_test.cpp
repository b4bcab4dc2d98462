// SPDX-License-Identifier: MIT
// The pad's plain logic: which inputs a reading holds (the dead zone and its hysteresis),
// the buttons they drive under a layout, and the text form of the layout.
#include "shell/input/gamepad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the chain from a PadReading to the handheld's buttons without a device: HeldPadInputs
// turns a reading and the previously held set into a new set, and PadButtonsHeld turns that set
// into button bits through PadLayout. The previous set is passed in by the caller, so a test can
// start from whichever state it needs or feed each result into the next call. PadLayout is a
// global, so tests that write it use this fixture, which saves it before each test and puts it
// back afterwards. The remaining tests cover the layout's text form and the path of the mappings
// file.
class GamepadLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { std::copy(std::begin(PadLayout), std::end(PadLayout), saved_); }
  void TearDown() override { std::copy(std::begin(saved_), std::end(saved_), PadLayout); }

  // The buttons as a string of '0' and '1' in KeyIndex order.
  static std::string Buttons(uint16_t held) {
    std::string text;
    // Bit 0 comes out first, so the text reads in the reverse order of a binary numeral: a value
    // of 16 (bit 4) gives "000010000".
    for (int i = 0; i < KeyCount; ++i) text += held & (1u << i) ? '1' : '0';
    return text;
  }

 private:
  PadInputSet saved_[KeyCount];
};

PadReading WithButton(int button) {
  // The exact comparisons in the tests rely on a default PadReading being at rest, with no button
  // down and no axis off centre.
  PadReading reading;
  reading.buttons[button] = true;
  return reading;
}

PadReading WithAxis(int axis, int16_t value) {
  PadReading reading;
  reading.axes[axis] = value;
  return reading;
}

TEST(GamepadTest, EachButtonIsItsOwnInput) {
  for (int button = 0; button < PadButtonCount; ++button) {
    SCOPED_TRACE(PadInputNames[button]);
    // The cast holds only while the button inputs are numbered from 0 in the same order as the
    // reading's buttons.
    EXPECT_EQ(HeldPadInputs(WithButton(button), 0), PadBit(PadInput(button)));
  }
  PadReading all;
  std::fill(std::begin(all.buttons), std::end(all.buttons), true);
  // Doubling the highest button's bit and taking one away sets that bit and all below it, as 8 * 2
  // - 1 = 15 does for bits 0 to 3. PadTouchpad must therefore stay the last button.
  EXPECT_EQ(HeldPadInputs(all, 0), PadBit(PadTouchpad) * 2 - 1);
  EXPECT_EQ(HeldPadInputs(PadReading{}, 0), 0u);
}

// One axis moved through a series of values: each step's held input depends on the step
// before, as a pad polled again and again sees it.
TEST(GamepadTest, AxisHalvesPressAtHalfTravelAndReleaseALittleLower) {
  struct Step {
    int16_t value;
    PadInputSet held;  // of the axis's two halves
  };
  struct Case {
    const char* name;
    int axis;
    PadInput minus, plus;
    std::vector<Step> steps;
  };
  // In held, 1 stands for the plus half and 2 for the minus half. 16384 presses and 14336 still
  // holds, while 14335 lets go; 16000 then presses nothing because it starts from rest. The step
  // from 16384 to -16384 swaps the halves in a single reading.
  const std::vector<Step> stick = {
      {0, 0},           {16383, 0},      {16384, 1},      {32767, 1},      {14336, 1},
      {14335, 0},       {16000, 0},      {16384, 1},      {-16384, 2},     {-14336, 2},
      {-14335, 0},      {-16383, 0},     {-32768, 2},     {0, 0},
  };
  const Case cases[] = {
      {"left x", 0, PadLeftXMinus, PadLeftXPlus, stick},
      {"left y", 1, PadLeftYMinus, PadLeftYPlus, stick},
      {"right x", 2, PadRightXMinus, PadRightXPlus, stick},
      {"right y", 3, PadRightYMinus, PadRightYPlus, stick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PadInputSet held = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.value);
      // Each result becomes the next call's previous set; with 0 passed instead, the 14336 step
      // would read as released.
      held = HeldPadInputs(WithAxis(c.axis, step.value), held);
      const PadInputSet expected = (step.held & 1 ? PadBit(c.plus) : 0) |
                                   (step.held & 2 ? PadBit(c.minus) : 0);
      EXPECT_EQ(held, expected);
    }
  }
}

TEST(GamepadTest, TriggersPressAtHalfTravelAndNeverBelowRest) {
  struct Case {
    int axis;
    PadInput input;
  };
  for (const Case c : {Case{4, PadLeftTrigger}, Case{5, PadRightTrigger}}) {
    SCOPED_TRACE(PadInputNames[c.input]);
    EXPECT_EQ(HeldPadInputs(WithAxis(c.axis, 16383), 0), 0u);
    EXPECT_EQ(HeldPadInputs(WithAxis(c.axis, 16384), 0), PadBit(c.input));
    // Passing the trigger's own bit as the previous set stands in for an earlier press, so the
    // release point is tested without a series of polls.
    EXPECT_EQ(HeldPadInputs(WithAxis(c.axis, 14336), PadBit(c.input)), PadBit(c.input));
    EXPECT_EQ(HeldPadInputs(WithAxis(c.axis, 14335), PadBit(c.input)), 0u);
    // A trigger has one end: a value below rest (as a raw axis may report) presses nothing.
    EXPECT_EQ(HeldPadInputs(WithAxis(c.axis, -32768), PadBit(c.input)), 0u);
  }
}

TEST(GamepadTest, HysteresisBelongsToEachInputOnItsOwn) {
  // The right half held before says nothing about the left half, nor about the other axis.
  PadReading reading;
  // Both values lie between the release point 14336 and the press point 16384, so each half counts
  // only if that very half was held before.
  reading.axes[0] = -15000;
  reading.axes[1] = 15000;
  EXPECT_EQ(HeldPadInputs(reading, PadBit(PadLeftXPlus) | PadBit(PadRightYPlus)), 0u);
  EXPECT_EQ(HeldPadInputs(reading, PadBit(PadLeftXMinus)), PadBit(PadLeftXMinus));
}

TEST_F(GamepadLayoutTest, DefaultLayoutDrivesEachButton) {
  std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
  struct Case {
    PadInputSet held;
    const char* buttons;
  };
  const Case cases[] = {
      {PadBit(PadDpLeft), "100000000"},      {PadBit(PadLeftXMinus), "100000000"},
      {PadBit(PadDpRight), "010000000"},     {PadBit(PadLeftXPlus), "010000000"},
      {PadBit(PadDpUp), "001000000"},        {PadBit(PadLeftYMinus), "001000000"},
      {PadBit(PadDpDown), "000100000"},      {PadBit(PadLeftYPlus), "000100000"},
      {PadBit(PadA), "000010000"},           {PadBit(PadB), "000001000"},
      {PadBit(PadX), "000000100"},           {PadBit(PadY), "000000100"},
      {PadBit(PadStart), "000000010"},       {PadBit(PadBack), "000000001"},
      {PadBit(PadGuide), "000000000"},       {PadBit(PadRightXMinus), "000000000"},
      {PadBit(PadLeftTrigger), "000000000"}, {PadBit(PadLeftShoulder), "000000000"},
      {PadBit(PadDpLeft) | PadBit(PadLeftXMinus), "100000000"},
      {PadBit(PadA) | PadBit(PadB) | PadBit(PadStart), "000011010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatPadInputs(c.held));
    EXPECT_EQ(Buttons(PadButtonsHeld(c.held)), c.buttons);
  }
}

TEST_F(GamepadLayoutTest, StickDiagonalsHoldTwoDirections) {
  std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
  struct Case {
    int16_t x, y;
    const char* buttons;
  };
  // Each axis is judged by itself, not by the stick's distance from the centre. Full travel at 45
  // degrees gives about 32767 * 0.707 = 23170 on each axis, past 16384, so two directions hold;
  // half of that, 11585, reaches neither.
  const Case cases[] = {
      {23170, -23170, "011000000"},  {-23170, -23170, "101000000"},
      {23170, 23170, "010100000"},   {-23170, 23170, "100100000"},
      {11585, -11585, "000000000"},  // half way out at 45 degrees: inside the dead zone
      {32767, -10000, "010000000"},  // mostly right
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    PadReading reading;
    reading.axes[0] = c.x;
    reading.axes[1] = c.y;
    EXPECT_EQ(Buttons(PadButtonsHeld(HeldPadInputs(reading, 0))), c.buttons);
  }
}

TEST_F(GamepadLayoutTest, OneInputMayDriveSeveralButtons) {
  std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
  PadLayout[KeyB] = PadBit(PadA);
  // One held input out of a button's set is enough: PadA alone drives KeyShake although PadBack is
  // in the set too. With KeyA's default binding that makes positions 4, 5 and 8 of the expected
  // text.
  PadLayout[KeyShake] = PadBit(PadA) | PadBit(PadBack);
  EXPECT_EQ(Buttons(PadButtonsHeld(PadBit(PadA))), "000011001");
  EXPECT_EQ(Buttons(PadButtonsHeld(PadBit(PadB))), "000000000");  // B's old button is free
}

TEST(GamepadTest, EveryNameReadsBackAsItsInput) {
  for (int input = 0; input < PadInputCount; ++input) {
    SCOPED_TRACE(PadInputNames[input]);
    const PadInputSet set = PadBit(PadInput(input));
    EXPECT_EQ(FormatPadInputs(set), PadInputNames[input]);
    EXPECT_EQ(ParsePadInputs(PadInputNames[input]), set);
  }
  // PadRightTrigger has to be the highest input for this to cover the whole set, which must
  // survive being written out and read back.
  const PadInputSet all = PadBit(PadRightTrigger) * 2 - 1;
  EXPECT_EQ(ParsePadInputs(FormatPadInputs(all)), all);
  // Names are written in input order, joined by a comma without a space, so a d-pad direction
  // comes before a stick direction.
  EXPECT_EQ(FormatPadInputs(DefaultPadLayout[KeyLeft]), "dpleft,leftx-");
  EXPECT_EQ(FormatPadInputs(DefaultPadLayout[KeyC]), "x,y");
}

// One bad or empty entry voids the whole list, even beside a good name as in "a,,b". A stick axis
// needs its sign attached, so "leftx" and "leftx +" both fail.
TEST(GamepadTest, TextThatIsNoListOfNamesReadsAsNothing) {
  for (const char* text : {"", " ", ",", "a,", ",a", "a,,b", "leftx", "leftx +", "left x-", "dpad",
                           "a b", "a;b", "b0", "+a0", "37", "start\r"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParsePadInputs(text), std::nullopt);
  }
  // The explicit length keeps the NUL inside the view; built from the bare literal, it would end
  // at "a" and read as a valid name.
  EXPECT_EQ(ParsePadInputs(std::string_view("a\0b", 3)), std::nullopt);
  EXPECT_EQ(ParsePadInputs("START"), PadBit(PadStart));
  // Case is ignored, and blanks and tabs around an entry are dropped, though not those within a
  // name.
  EXPECT_EQ(ParsePadInputs("\tb , DpUp\t"), PadBit(PadB) | PadBit(PadDpUp));
}

TEST(GamepadTest, FirstInputOfASetIsTheLowest) {
  EXPECT_EQ(FirstPadInput(PadBit(PadA)), PadA);
  EXPECT_EQ(FirstPadInput(PadBit(PadRightTrigger)), PadRightTrigger);
  EXPECT_EQ(FirstPadInput(PadBit(PadLeftYMinus) | PadBit(PadDpUp)), PadDpUp);  // buttons first
}

TEST(GamepadTest, MappingsFileSitsBesideTheSettingsFile) {
  EXPECT_EQ(GamepadMappingsPath("/home/u/.config/zantivar/ZantivarEmu.ini"),
            "/home/u/.config/zantivar/gamecontrollerdb.txt");
  // The slash stays with the directory, so a file in the root keeps its leading slash, and a bare
  // file name yields a bare file name.
  EXPECT_EQ(GamepadMappingsPath("/ZantivarEmu.ini"), "/gamecontrollerdb.txt");
  EXPECT_EQ(GamepadMappingsPath("ZantivarEmu.ini"), "gamecontrollerdb.txt");
}

}  // namespace
