// The bus: region rules, I/O register rules, the key register and the LCD controller.
#include <gtest/gtest.h>

#include <cstring>

#include "bus/memory.h"

namespace {

// Checks the bus rules address by address: a test acts through WriteMemory or ReadMemory and
// compares the outcome with the raw array EmuMemory or the LCD globals. Looking behind the bus
// matters because a register rule can answer a read in place of the stored byte. Memory, keys,
// contrast and latch are globals shared by the tests, so SetUp gives them known values before each
// one. The timer and key tables also reset their own inputs for each case.
class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(EmuMemory, 0, sizeof EmuMemory);
    for (auto& k : KeyState) k = 0;
    LcdContrast = 31;
    LcdCommandLatch = 0;
  }
  // The keys are global, so they are released here as well, and a later test outside this fixture
  // does not find one held.
  void TearDown() override {
    for (auto& k : KeyState) k = 0;
  }
};

TEST_F(BusTest, RegionsStoreOrDropWrites) {
  struct Case {
    uint32_t address;
    bool stored;
  };
  const Case cases[] = {
      {0x0000, false}, {0x0FFF, false}, {0x1000, true},   {0x1FFF, true},    {0x2000, true},
      {0x20FD, true},  {0x2100, false}, {0xFFFFF, false}, {0x101000, false}, {0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    // The mask keeps the index inside the array: 0xFFFFFFFF looks at byte 0xFFFFF.
    uint8_t before = EmuMemory[c.address & AddressMask];
    WriteMemory(c.address, 0x5A);
    EXPECT_EQ(EmuMemory[c.address & AddressMask], c.stored ? 0x5A : before);
  }
}

TEST_F(BusTest, ReadsFoldTo20BitsAfterExactRegisterChecks) {
  EmuMemory[0xFFFFF] = 0x42;
  EXPECT_EQ(ReadMemory(0x1FFFFF), 0x42);
  // Placed in the array directly, under the two registers, so that each read shows whether the
  // register or the stored byte answered.
  EmuMemory[0x2052] = 0x11;
  EmuMemory[0x20FF] = 0x22;
  EXPECT_EQ(ReadMemory(0x2052), 0xFF);    // the keys, none held
  EXPECT_EQ(ReadMemory(0x102052), 0x11);  // folds onto the stored byte
  EXPECT_EQ(ReadMemory(0x20FF), 0xFF);    // latch not 0x81
  EXPECT_EQ(ReadMemory(0x1020FF), 0x22);
}

TEST_F(BusTest, TimerControlsClearOnceAndKeepOnlyTheEnable) {
  struct Case {
    uint32_t control;
    uint8_t value;
    bool clears;
    uint8_t kept;
  };
  // Bit 1 of the value clears the counter and is not stored, while bit 0 is kept: 0x03 clears and
  // leaves 0x01, 0xFD leaves 0x01 without clearing.
  const Case cases[] = {
      {0x2008, 0x03, true, 0x01}, {0x2008, 0xFC, false, 0x00}, {0x2008, 0xFD, false, 0x01},
      {0x2008, 0x02, true, 0x00}, {0x2040, 0x03, true, 0x01},  {0x2040, 0xFC, false, 0x00},
      {0x2040, 0xFD, false, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.control << " " << int(c.value));
    EmuMemory[0x2009] = 0x12;
    EmuMemory[0x200A] = 0x34;
    EmuMemory[0x200B] = 0x56;
    EmuMemory[0x2041] = 0x78;
    WriteMemory(c.control, c.value);
    EXPECT_EQ(EmuMemory[c.control], c.kept);
    // A clear through 0x2008 covers the three bytes from 0x2009, one through 0x2040 only 0x2041,
    // and neither may touch the other's counter.
    if (c.control == 0x2008) {
      EXPECT_EQ(EmuMemory[0x2009], c.clears ? 0 : 0x12);
      EXPECT_EQ(EmuMemory[0x200A], c.clears ? 0 : 0x34);
      EXPECT_EQ(EmuMemory[0x200B], c.clears ? 0 : 0x56);
      EXPECT_EQ(EmuMemory[0x2041], 0x78);
    } else {
      EXPECT_EQ(EmuMemory[0x2041], c.clears ? 0 : 0x78);
      EXPECT_EQ(EmuMemory[0x2009], 0x12);
    }
  }
}

TEST_F(BusTest, CounterBytesAndPlainRegisters) {
  WriteMemory(0x2009, 0x77);
  WriteMemory(0x2041, 0x77);
  WriteMemory(0x2052, 0x00);
  EXPECT_EQ(EmuMemory[0x2009], 0);
  EXPECT_EQ(EmuMemory[0x2041], 0);
  EXPECT_EQ(EmuMemory[0x2052], 0);
  for (uint32_t a : {0x200Au, 0x200Bu, 0x2080u, 0x2081u, 0x2085u, 0x208Au, 0x20FDu}) {
    WriteMemory(a, 0x9C);
    EXPECT_EQ(ReadMemory(a), 0x9C) << std::hex << a;
  }
}

TEST_F(BusTest, LcdControllerProtocol) {
  WriteMemory(0x20FE, 0x81);
  EXPECT_EQ(LcdCommandLatch, 0x81);
  EXPECT_EQ(EmuMemory[0x20FE], 0);  // the command port never stores
  WriteMemory(0x20FF, 0x45);
  // Only the low six bits reach the contrast: 0x45 & 0x3F = 0x05.
  EXPECT_EQ(LcdContrast, 0x05);
  WriteMemory(0x20FF, 0x7F);  // the latch is not consumed
  EXPECT_EQ(LcdContrast, 0x3F);
  EXPECT_EQ(ReadMemory(0x20FF), 0x3F);
  EXPECT_EQ(EmuMemory[0x20FF], 0);
  WriteMemory(0x20FE, 0x80);
  EXPECT_EQ(ReadMemory(0x20FF), 0xFF);
  WriteMemory(0x20FF, 0x10);
  // With 0x80 latched, the data port ignores the write and the contrast keeps its earlier value.
  EXPECT_EQ(LcdContrast, 0x3F);
  EXPECT_EQ(EmuMemory[0x20FF], 0);
}

TEST_F(BusTest, KeyRegisterIsActiveLow) {
  struct Case {
    std::initializer_list<int> held;
    uint8_t expected;
  };
  // A held key pulls its bit to 0: KeyA is bit 0 and KeyUp bit 3, so the pair reads 0xFF - 0x01 -
  // 0x08 = 0xF6.
  const Case cases[] = {
      {{}, 0xFF},
      {{KeyA, KeyUp}, 0xF6},
      {{KeyPower}, 0x7F},
      {{KeyRight}, 0xBF},
      {{KeyLeft}, 0xDF},
      {{KeyDown}, 0xEF},
      {{KeyC}, 0xFB},
      {{KeyB}, 0xFD},
      {{KeyShake}, 0xFF},  // no bit of its own
      {{KeyLeft, KeyRight, KeyUp, KeyDown, KeyA, KeyB, KeyC, KeyPower}, 0x00},
  };
  for (const Case& c : cases) {
    for (auto& k : KeyState) k = 0;
    for (int i : c.held) KeyState[i] = 1;
    EXPECT_EQ(ReadMemory(0x2052), c.expected);
  }
}

}  // namespace
