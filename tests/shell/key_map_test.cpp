// SPDX-License-Identifier: MIT
// The key-down and key-up passes: which buttons follow which key.
#include "shell/input/key_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "bus/keys.h"
#include "shell/session/desktop_session.h"

namespace {

// The buttons as the desktop session's machine holds them.
std::atomic<uint8_t> (&KeyState())[KeyCount] { return DesktopSession().machine().KeyState; }

class KeyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(KeyMap), std::end(KeyMap), saved_.begin());
    std::copy(std::begin(DefaultKeyMap), std::end(DefaultKeyMap), KeyMap);
    ReleaseKeyboard();
    SetPadButtons(0);
    for (auto& flag : KeyState()) flag = 0;
  }
  void TearDown() override {
    std::copy(saved_.begin(), saved_.end(), KeyMap);
    ReleaseKeyboard();
    SetPadButtons(0);
    for (auto& flag : KeyState()) flag = 0;
  }

  // The nine flags as a string of '0' and '1', in KeyIndex order.
  static std::string Held() {
    std::string held;
    for (auto& flag : KeyState()) held += char('0' + flag.load());
    return held;
  }

 private:
  std::array<uint16_t, KeyCount> saved_;
};

TEST_F(KeyMapTest, DefaultKeysDriveTheirButtons) {
  struct Case {
    uint16_t code;
    const char* held;
  };
  const Case cases[] = {
      {0x25, "100000000"}, {0x27, "010000000"}, {0x26, "001000000"},
      {0x28, "000100000"}, {0x5A, "000010000"}, {0x58, "000001000"},
      {0x43, "000000100"}, {0x1B, "000000010"}, {0x53, "000000001"},
      {0x41, "000000000"}, {0x7A, "000000000"},  // 'a' is no key code: letters are upper case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    HandleKeyDown(c.code);
    EXPECT_EQ(Held(), c.held);
    HandleKeyUp(c.code);
    EXPECT_EQ(Held(), "000000000");
  }
}

TEST_F(KeyMapTest, HeldKeysCombineAndRepeatsAndStrayReleasesAreHarmless) {
  HandleKeyDown(0x25);
  HandleKeyDown(0x5A);
  HandleKeyDown(0x5A);  // an auto-repeated key-down sets the flag again
  EXPECT_EQ(Held(), "100010000");
  HandleKeyUp(0x0D);  // the Return that closed a menu, never pressed here
  HandleKeyUp(0x43);  // C, not held
  EXPECT_EQ(Held(), "100010000");
  HandleKeyUp(0x25);
  EXPECT_EQ(Held(), "000010000");
}

TEST_F(KeyMapTest, EntriesOnOneKeyMoveTogether) {
  KeyMap[KeyA] = 0x20;
  KeyMap[KeyB] = 0x20;
  KeyMap[KeyShake] = 0x20;
  HandleKeyDown(0x20);
  EXPECT_EQ(Held(), "000011001");
  HandleKeyUp(0x20);
  EXPECT_EQ(Held(), "000000000");
  HandleKeyDown(0x58);  // B's old key no longer drives it
  EXPECT_EQ(Held(), "000000000");
}

TEST_F(KeyMapTest, RemappedHeldEntryStaysHeldUntilTheNewKeyIsReleased) {
  HandleKeyDown(0x5A);
  KeyMap[KeyA] = 0x41;
  HandleKeyUp(0x5A);  // the old key's release no longer reaches A
  EXPECT_EQ(Held(), "000010000");
  HandleKeyUp(0x41);
  EXPECT_EQ(Held(), "000000000");
}

TEST_F(KeyMapTest, CodeThatNoKeyProducesLeavesItsEntryReleased) {
  KeyMap[KeyPower] = 0xFFFF;
  for (uint32_t code = 0; code < 0xFFFF; ++code) HandleKeyDown(uint16_t(code));
  EXPECT_EQ(KeyState()[KeyPower], 0);
  EXPECT_EQ(Held(), "111111101");
}

// The keyboard and the pads each keep their own held set; a button is held while either
// holds it.
TEST_F(KeyMapTest, KeyboardAndPadsHoldButtonsEachOnTheirOwn) {
  constexpr uint16_t A = 1u << KeyA, Left = 1u << KeyLeft, Power = 1u << KeyPower;
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* held;
  };
  const Step steps[] = {
      {"Z down", [] { HandleKeyDown(0x5A); }, "000010000"},
      {"the pad holds A and Left", [] { SetPadButtons(A | Left); }, "100010000"},
      {"Z up: the pad still holds A", [] { HandleKeyUp(0x5A); }, "100010000"},
      {"the pad lets go of A", [] { SetPadButtons(Left); }, "100000000"},
      {"cursor left down", [] { HandleKeyDown(0x25); }, "100000000"},
      {"the pad lets go of Left: the key still holds it", [] { SetPadButtons(0); }, "100000000"},
      {"the pad holds Power", [] { SetPadButtons(Power); }, "100000010"},
      {"the keyboard lets go of all it holds", [] { ReleaseKeyboard(); }, "000000010"},
      {"the same pad set again", [] { SetPadButtons(Power); }, "000000010"},
      {"Escape down and up: the pad still holds Power",
       [] { HandleKeyDown(0x1B); HandleKeyUp(0x1B); }, "000000010"},
      {"the pad lets go", [] { SetPadButtons(0); }, "000000000"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(Held(), step.held);
  }
}

// A pad set that names bits beyond the nine buttons changes nothing beyond them.
TEST_F(KeyMapTest, PadBitsBeyondTheButtonsAreIgnored) {
  SetPadButtons(0xFE00);
  EXPECT_EQ(Held(), "000000000");
  SetPadButtons(0xFFFF);
  EXPECT_EQ(Held(), "111111111");
  SetPadButtons(0);
  EXPECT_EQ(Held(), "000000000");
}

}  // namespace
