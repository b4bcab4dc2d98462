// SPDX-License-Identifier: MIT
// Pad inputs as [Hotkeys] values, and the buttons that hold a key or a pad input.
#include "shell/play/hotkey_bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "shell/input/key_map.h"

namespace {

TEST(PadHotkey, NamesAreThePrefixAndTheInputsNameAndReadBack) {
  struct Case {
    const char* text;
    std::optional<PadInput> expected;
  };
  const Case cases[] = {
      {"Pad:start", PadStart},
      {"pad:LeftShoulder", PadLeftShoulder},  // letter case is ignored
      {" Pad: lefttrigger ", PadLeftTrigger},
      {"Pad:leftx-", PadLeftXMinus},
      {"Pad:", std::nullopt},
      {"Pad:nothing", std::nullopt},
      {"Pad:a,b", std::nullopt},  // one input, not a list
      {"start", std::nullopt},    // the prefix is needed
      {"Ctrl+P", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParsePadHotkey(c.text), c.expected);
  }
  for (int input = 0; input < PadInputCount; ++input)
    EXPECT_EQ(ParsePadHotkey(PadHotkeyName(PadInput(input))), PadInput(input)) << PadInputNames[input];
  EXPECT_EQ(PadHotkeyName(PadRightTrigger), "Pad:righttrigger");
}

class ButtonsHoldingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(DefaultKeyMap), std::end(DefaultKeyMap), KeyMap);
    std::copy(std::begin(DefaultPadLayout), std::end(DefaultPadLayout), PadLayout);
  }
  void TearDown() override { SetUp(); }
};

TEST_F(ButtonsHoldingTest, TheLowestButtonOtherThanTheOneLeftOutIsFound) {
  KeyMap[KeyShake] = 0x1B;  // Escape, Power's too
  struct Case {
    uint16_t key;
    int except;
    int expected;
  };
  const Case cases[] = {
      {0x5A, -1, KeyA},          {0x5A, KeyA, -1},          {0x1B, -1, KeyPower},
      {0x1B, KeyPower, KeyShake}, {0x1B, KeyShake, KeyPower}, {0x70, -1, -1},
      {0, -1, -1},  // no key is no button's, even with a button mapped to 0
  };
  KeyMap[KeyC] = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ButtonWithKey(c.key, c.except), c.expected);
  }

  EXPECT_EQ(ButtonWithPadInput(PadLeftXMinus), KeyLeft);
  EXPECT_EQ(ButtonWithPadInput(PadY), KeyC);
  EXPECT_EQ(ButtonWithPadInput(PadY, KeyC), -1);
  EXPECT_EQ(ButtonWithPadInput(PadLeftShoulder), -1);
  PadLayout[KeyShake] |= PadBit(PadA);
  EXPECT_EQ(ButtonWithPadInput(PadA, KeyA), KeyShake);
  EXPECT_EQ(ButtonWithPadInput(PadInput(-1)), -1);
  EXPECT_EQ(ButtonWithPadInput(PadInputCount), -1);
}

}  // namespace
