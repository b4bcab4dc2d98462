// SPDX-License-Identifier: MIT
// The bus: region rules, I/O register rules, the key register and the LCD controller.
#include <gtest/gtest.h>

#include <memory>

#include "bus/memory.h"

namespace {

// Each test on a machine of its own: memory clear, no key held, the contrast at 31 and
// the command latch 0.
class BusTest : public ::testing::Test {
 protected:
  // Declared before the reference below because members initialise in declaration order: the
  // machine must exist before m binds to it.
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  Machine& m = *machine_;
};

TEST_F(BusTest, RegionsStoreOrDropWrites) {
  struct Case {
    uint32_t address;
    bool stored;
  };
  // The pairs sit on the region edges: 0x0FFF drops a write and 0x1000 stores it, 0x20FD stores
  // and 0x2100 drops.
  const Case cases[] = {
      {0x0000, false}, {0x0FFF, false}, {0x1000, true},   {0x1FFF, true},    {0x2000, true},
      {0x20FD, true},  {0x2100, false}, {0xFFFFF, false}, {0x101000, false}, {0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    // Masking keeps the index inside the array: 0xFFFFFFFF looks at byte 0xFFFFF.
    uint8_t before = m.EmuMemory[c.address & AddressMask];
    WriteMemory(m, c.address, 0x5A);
    EXPECT_EQ(m.EmuMemory[c.address & AddressMask], c.stored ? 0x5A : before);
  }
}

TEST_F(BusTest, ReadsFoldTo20BitsAfterExactRegisterChecks) {
  // Set directly in the array, since a bus write to this address is dropped.
  m.EmuMemory[0xFFFFF] = 0x42;
  EXPECT_EQ(ReadMemory(m, 0x1FFFFF), 0x42);
  m.EmuMemory[0x2052] = 0x11;
  m.EmuMemory[0x20FF] = 0x22;
  EXPECT_EQ(ReadMemory(m, 0x2052), 0xFF);    // the keys, none held
  EXPECT_EQ(ReadMemory(m, 0x102052), 0x11);  // folds onto the stored byte
  EXPECT_EQ(ReadMemory(m, 0x20FF), 0xFF);    // latch not 0x81
  EXPECT_EQ(ReadMemory(m, 0x1020FF), 0x22);
}

TEST_F(BusTest, TimerControlsClearOnceAndKeepOnlyTheEnable) {
  struct Case {
    uint32_t control;
    uint8_t value;
    bool clears;
    uint8_t kept;
  };
  // Bit 1 of the value triggers the clear and bit 0 is all that is stored. 0x03 clears and leaves
  // 0x01; 0xFD has bit 1 off, so the counters survive and 0x01 remains.
  const Case cases[] = {
      {0x2008, 0x03, true, 0x01}, {0x2008, 0xFC, false, 0x00}, {0x2008, 0xFD, false, 0x01},
      {0x2008, 0x02, true, 0x00}, {0x2040, 0x03, true, 0x01},  {0x2040, 0xFC, false, 0x00},
      {0x2040, 0xFD, false, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.control << " " << int(c.value));
    // Seeded again for each case, because an earlier one may have zeroed these bytes on the shared
    // machine.
    m.EmuMemory[0x2009] = 0x12;
    m.EmuMemory[0x200A] = 0x34;
    m.EmuMemory[0x200B] = 0x56;
    m.EmuMemory[0x2041] = 0x78;
    WriteMemory(m, c.control, c.value);
    EXPECT_EQ(m.EmuMemory[c.control], c.kept);
    if (c.control == 0x2008) {
      EXPECT_EQ(m.EmuMemory[0x2009], c.clears ? 0 : 0x12);
      EXPECT_EQ(m.EmuMemory[0x200A], c.clears ? 0 : 0x34);
      EXPECT_EQ(m.EmuMemory[0x200B], c.clears ? 0 : 0x56);
      // The two timers are independent: a clear through 0x2008 must not reach the counter at
      // 0x2041, nor one through 0x2040 the byte at 0x2009.
      EXPECT_EQ(m.EmuMemory[0x2041], 0x78);
    } else {
      EXPECT_EQ(m.EmuMemory[0x2041], c.clears ? 0 : 0x78);
      EXPECT_EQ(m.EmuMemory[0x2009], 0x12);
    }
  }
}

TEST_F(BusTest, CounterBytesAndPlainRegisters) {
  WriteMemory(m, 0x2009, 0x77);
  WriteMemory(m, 0x2041, 0x77);
  WriteMemory(m, 0x2052, 0x00);
  EXPECT_EQ(m.EmuMemory[0x2009], 0);
  EXPECT_EQ(m.EmuMemory[0x2041], 0);
  EXPECT_EQ(m.EmuMemory[0x2052], 0);
  for (uint32_t a : {0x200Au, 0x200Bu, 0x2080u, 0x2081u, 0x2085u, 0x208Au, 0x20FDu}) {
    WriteMemory(m, a, 0x9C);
    EXPECT_EQ(ReadMemory(m, a), 0x9C) << std::hex << a;
  }
}

TEST_F(BusTest, LcdControllerProtocol) {
  WriteMemory(m, 0x20FE, 0x81);
  EXPECT_EQ(m.LcdCommandLatch, 0x81);
  EXPECT_EQ(m.EmuMemory[0x20FE], 0);  // the command port never stores
  // With 0x81 latched, the data port keeps the low six bits: 0x45 & 0x3F is 0x05.
  WriteMemory(m, 0x20FF, 0x45);
  EXPECT_EQ(m.LcdContrast, 0x05);
  WriteMemory(m, 0x20FF, 0x7F);  // the latch is not consumed
  EXPECT_EQ(m.LcdContrast, 0x3F);
  EXPECT_EQ(ReadMemory(m, 0x20FF), 0x3F);
  EXPECT_EQ(m.EmuMemory[0x20FF], 0);
  // Under another command the port reads 0xFF, and the write of 0x10 below leaves the contrast at
  // 0x3F.
  WriteMemory(m, 0x20FE, 0x80);
  EXPECT_EQ(ReadMemory(m, 0x20FF), 0xFF);
  WriteMemory(m, 0x20FF, 0x10);
  EXPECT_EQ(m.LcdContrast, 0x3F);
  EXPECT_EQ(m.EmuMemory[0x20FF], 0);
}

TEST_F(BusTest, KeyRegisterIsActiveLow) {
  struct Case {
    std::initializer_list<int> held;
    uint8_t expected;
  };
  // Each held key pulls its bit to 0. A is bit 0 and Up bit 3, so both together give 0xFF - 0x01 -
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
    // Releases the previous case's keys; the loop variable must be a reference to change the
    // machine's own state.
    for (auto& k : m.KeyState) k = 0;
    for (int i : c.held) m.KeyState[i] = 1;
    EXPECT_EQ(ReadMemory(m, 0x2052), c.expected);
  }
}

}  // namespace
