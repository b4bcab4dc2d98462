// SPDX-License-Identifier: MIT
// The run loop, the effective addresses, the stack, the relative branches and the flag rules.
#include <gtest/gtest.h>

#include <vector>

#include "bus/keys.h"
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/operands.h"
#include "cpu_test_util.h"

namespace {

using namespace cputest;

// Runs the CPU on small programs and also calls its helpers one at a time. The RunCpu tests put
// code bytes in memory, set the PC and mostly a budget, and judge the run by the PC, the registers
// or the budget left. The addressing and branch tests place operand bytes at the PC and check the
// address a helper returns, the stack tests check SP and the byte order, and the flag tests
// compare SC alone. Memory, keys and LCD state are global, not part of CpuState, so a test writes
// what it depends on before the call.
constexpr uint8_t kNop = 0xFF;

TEST(RunCpu, DisabledCpuRunsNothing) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  s.CpuEnabled = 0;
  s.BudgetReload = 128;
  s.BudgetCounter = 128;
  EXPECT_EQ(RunCpu(m), 0x1000u);
  EXPECT_EQ(s.PC, 0x1000u);
  EXPECT_EQ(s.BudgetCounter, 128);
}

TEST(RunCpu, BudgetRunsFourPerInstructionAndCarriesTheOverrun) {
  struct Case {
    int32_t counter, reload;
    uint32_t instructions;
    int32_t after;
  };
  const Case cases[] = {
      {128, 128, 32, 128}, {1, 128, 1, 125}, {4, 0, 1, 0}, {5, 0, 2, -3}, {0, 7, 0, 7}, {-8, 128, 0, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.counter << "/" << c.reload);
    auto machine = NewMachine();
    Machine& m = *machine;
    CpuState& s = Fresh(m, 0x1000);
    for (uint32_t a = 0x1000; a < 0x1100; ++a) m.EmuMemory[a] = kNop;
    s.BudgetCounter = c.counter;
    s.BudgetReload = c.reload;
    EXPECT_EQ(RunCpu(m), 0x1000u + c.instructions);
    EXPECT_EQ(s.BudgetCounter, c.after);
  }
}

TEST(RunCpu, PrefixedInstructionCostsFour) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  Poke(m, 0x1000, {0xCE, 0xFF, 0xCF, 0xFF, kNop});  // two unimplemented two-byte entries
  s.BudgetCounter = 8;
  s.BudgetReload = 0;
  RunCpu(m);
  EXPECT_EQ(s.PC, 0x1004u);
  EXPECT_EQ(s.BudgetCounter, 0);
  EXPECT_EQ(m.UnimplementedCounts[0xCEFF], 1u);
  EXPECT_EQ(m.UnimplementedCounts[0xCFFF], 1u);
}

TEST(RunCpu, PcWrapsAtTheTopOfTheAddressSpace) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0xFFFFF);
  m.EmuMemory[0xFFFFF] = kNop;
  m.EmuMemory[0x00000] = kNop;
  s.BudgetCounter = 8;
  s.BudgetReload = 0;
  EXPECT_EQ(RunCpu(m), 0x00001u);
}

// Code bytes at the two registers with a read rule of their own, and past the top of the
// address space, come through the bus: the key register with A held reads 0xFE and the
// LCD data port, addressing the contrast, reads it, whatever the array holds there.
TEST(RunCpu, CodeAtTheSpecialRegistersAndPastTheTopComesThroughTheBus) {
  struct Case {
    const char* name;
    uint32_t pc;
    std::vector<uint8_t> code;
    uint32_t ba, pc_after;
  };
  const Case cases[] = {
      {"LD A,#nn with nn at the key register", 0x2051, {0xB0}, 0x00FE, 0x2053},
      {"LD A,#nn with nn at the LCD data port", 0x20FE, {0xB0}, 0x002A, 0x2100},
      {"JRS with its displacement at the key register", 0x2051, {0xF1}, 0x0000, 0x2050},
      {"the opcode at the key register", 0x2052, {}, 0x0000, 0x2053},  // 0xFE is unimplemented
      {"LD A,[IX+dd] with dd at the key register", 0x2050, {0xCE, 0x40}, 0x0055, 0x2053},
      {"LD BA,#mmnn with mm past the top", 0xFFFFE, {0xC4, 0x34}, 0x7734, 0x00001},
      {"ADD A,#nn just below the I/O page reads its operand there", 0x1FFF, {0x02}, 0x0011, 0x2001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = NewMachine();
    Machine& m = *machine;
    CpuState& s = Fresh(m, c.pc);
    Store(m, 0x2050, {0x00, 0x00, 0x80, 0x00});  // INC A where the key register is
    m.EmuMemory[0x20FF] = 0x80;
    m.EmuMemory[0x0000] = 0x77;
    m.EmuMemory[0x2000] = 0x11;
    Store(m, c.pc, c.code);
    m.EmuMemory[0x1800 - 2] = 0x55;  // [IX+dd] with IX 0x1800 and dd 0xFE
    s.IX = 0x1800;
    m.LcdCommandLatch = LcdCommandContrast;
    m.LcdContrast = 0x2A;
    m.KeyState[KeyA].store(1);
    Step(m);
    m.KeyState[KeyA].store(0);
    EXPECT_EQ(s.BA, c.ba) << Hex(s.BA);
    EXPECT_EQ(s.PC, c.pc_after) << Hex(s.PC);
  }
}

TEST(Addressing, EffectiveAddresses) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  // The run loop's exact bus, for calling the operand rules directly.
  const PlainBus bus{&m};
  s.HL = 0x020000;
  s.BR = 0x2000;
  m.EmuMemory[0x1000] = 0x34;
  EXPECT_EQ(AddrBR(s, bus), 0x22034u);
  m.EmuMemory[0x1001] = 0x12;
  EXPECT_EQ(AddrAbs(s, bus), 0x21234u);

  struct Case {
    uint32_t index;
    uint8_t d;
    uint32_t want;
  };
  const Case displaced[] = {
      {0x01FFF0, 0x20, 0x20010}, {0x000005, 0xF0, 0xFFFF5}, {0x0FFFFF, 0x01, 0x00000}, {0x120000, 0x00, 0x20000},
  };
  for (const Case& c : displaced) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " " << int(c.d));
    s.IX = c.index;
    s.IY = c.index;
    m.EmuMemory[0x1000] = c.d;
    EXPECT_EQ(AddrIXd(s, bus), c.want);
    EXPECT_EQ(AddrIYd(s, bus), c.want);
    s.HL = c.d;  // L as the displacement
    EXPECT_EQ(AddrIXL(s), c.want);
    EXPECT_EQ(AddrIYL(s), c.want);
  }
}

TEST(Stack, CallFrameAndWordOrder) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  // The run loop's exact bus, for calling the operand rules directly.
  const PlainBus bus{&m};
  PushReturn(s, 0x10ABCD, bus);
  EXPECT_EQ(s.SP, 0x1FFDu);
  EXPECT_EQ(m.EmuMemory[0x1FFD], 0xCD);
  EXPECT_EQ(m.EmuMemory[0x1FFE], 0xAB);
  EXPECT_EQ(m.EmuMemory[0x1FFF], 0x10);
  EXPECT_EQ(PopReturn(s, bus), 0x10ABCDu);
  EXPECT_EQ(s.SP, 0x2000u);

  Push16(s, 0x1234, bus);
  EXPECT_EQ(m.EmuMemory[0x1FFE], 0x34);  // low byte at the lower address
  EXPECT_EQ(m.EmuMemory[0x1FFF], 0x12);
  EXPECT_EQ(Pop16(s, bus), 0x1234u);
  Push8(s, 0x77, bus);
  EXPECT_EQ(s.SP, 0x1FFFu);
  EXPECT_EQ(Pop8(s, bus), 0x77u);
}

TEST(Stack, WrapsIn16BitsAndReachesPastPageZero) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  // The run loop's exact bus, for calling the operand rules directly.
  const PlainBus bus{&m};
  s.SP = 0x0001;
  PushReturn(s, 0x012345, bus);  // SP becomes 0xFFFE; bytes at 0xFFFE, 0xFFFF, 0x10000 are dropped
  EXPECT_EQ(s.SP, 0xFFFEu);
  EXPECT_EQ(m.EmuMemory[0xFFFE], 0);
  EXPECT_EQ(m.EmuMemory[0x10000], 0);
  m.EmuMemory[0xFFFE] = 0x11;
  m.EmuMemory[0xFFFF] = 0x22;
  m.EmuMemory[0x10000] = 0x03;  // reads return cartridge bytes above 0xFFFF
  EXPECT_EQ(PopReturn(s, bus), 0x032211u);
  EXPECT_EQ(s.SP, 0x0001u);
}

TEST(Branches, Rel8AndRel16Targets) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x5000);
  // The run loop's exact bus, for calling the operand rules directly.
  const PlainBus bus{&m};
  struct Case8 {
    uint8_t d;
    uint32_t want;
  };
  for (const Case8& c : {Case8{0x00, 0x5000}, Case8{0x7F, 0x507F}, Case8{0x80, 0x4F80}, Case8{0xFE, 0x4FFE}}) {
    m.EmuMemory[0x5000] = c.d;
    EXPECT_EQ(Rel8Target(s, bus) & AddressMask, c.want) << int(c.d);
  }
  struct Case16 {
    uint16_t d;
    uint32_t want;
  };
  const Case16 cases[] = {
      {0x0000, 0x5001}, {0x0010, 0x5011}, {0xFFF0, 0x4FF1}, {0x7FFF, 0x5000 - 0x8000 + 0x100000},
      {0xFFFF, 0x15000}, {0x7FFE, 0xCFFF}, {0x8000, 0x5000 - 0x7FFF + 0x100000},
  };
  for (const Case16& c : cases) {
    m.EmuMemory[0x5000] = c.d & 0xFF;
    m.EmuMemory[0x5001] = c.d >> 8;
    EXPECT_EQ(Rel16Target(s, bus) & AddressMask, c.want) << std::hex << c.d;
  }
}

TEST(Flags, OverflowTests) {
  EXPECT_EQ(OverflowAdd(0x7F, 0x01, 0x80), 1u);
  EXPECT_EQ(OverflowAdd(0x80, 0x80, 0x00), 1u);
  EXPECT_EQ(OverflowAdd(0x01, 0x01, 0x02), 0u);
  EXPECT_EQ(OverflowAdd(0x80, 0x7F, 0xFF), 0u);
  // These values fix which way V goes after a subtraction: 0xFF - 0x01 sets it and 0x80 - 0x01
  // does not. The Sub8 row for 0xFF and 0x01 in the next test expects the same.
  EXPECT_EQ(OverflowSub(0xFF, 0x01, 0xFE), 1u);
  EXPECT_EQ(OverflowSub(0x80, 0x01, 0x7F), 0u);
  EXPECT_EQ(OverflowSub(0x05, 0x03, 0x02), 0u);
}

// Each rule applied to SC = start; the upper nibble must always survive.
TEST(Flags, RulesSetOnlyTheirFlags) {
  enum Rule { Add8, Sub8, Cmp8, Logic8, Test8, Inc8, Dec8, Add16, Sub16, Inc16, Dec16 };
  struct Case {
    Rule rule;
    // The result r is passed with its upper bits intact, because the carry comes from them: 0xFF +
    // 0x01 arrives as 0x100, which sets C, while its low byte of 0 sets Z. A negative difference
    // such as 3 - 5 has high bits set, and C stays clear.
    uint32_t start, a, b, r, want;
  };
  // Nonzero start values show which flags a rule leaves alone or clears: from 0x0F with a zero
  // result, Logic8 keeps 0x06 and Test8 keeps 0x0C, each adding Z.
  const Case cases[] = {
      {Add8, 0xF0, 0x7F, 0x01, 0x80, 0xF0 | FlagV | FlagN},
      {Add8, 0x0F, 0xFF, 0x01, 0x100, FlagZ | FlagC},
      {Add8, 0x00, 0xFF, 0xFF, 0x1FE, FlagC | FlagN},
      {Sub8, 0x00, 5, 3, 2, FlagC},
      {Sub8, 0x00, 3, 5, 3u - 5u, FlagN},
      {Sub8, 0x0F, 7, 7, 0, FlagZ | FlagC},
      {Sub8, 0x00, 0xFF, 0x01, 0xFE, FlagC | FlagV | FlagN},
      {Sub8, 0x00, 0, 0, 0u - 1u, FlagN},  // SBC 0 - 0 - 1 borrows
      {Cmp8, 0x0F, 0xFF, 0x01, 0xFE, FlagC | FlagN},
      {Cmp8, 0x00, 3, 5, 3u - 5u, FlagN},
      {Logic8, 0x06, 0, 0, 0x80, 0x06 | FlagN},
      {Logic8, 0x0F, 0, 0, 0x00, 0x06 | FlagZ},
      {Test8, 0x0F, 0, 0, 0x00, 0x0C | FlagZ},
      {Test8, 0x0F, 0, 0, 0x10, 0x0C},
      {Inc8, 0x0F, 0, 0, 0x00, FlagZ | FlagC},
      {Inc8, 0x00, 0, 0, 0x80, FlagN},
      {Dec8, 0x00, 0, 0, 0xFF, FlagN},
      {Dec8, 0x00, 0, 0, 0x00, FlagZ | FlagC},
      {Dec8, 0x0F, 0, 0, 0x05, FlagC},
      {Add16, 0xF4, 0, 0, 0x10000, 0xF0 | FlagZ | FlagC},
      {Add16, 0x00, 0, 0, 0x8000, FlagN},
      {Sub16, 0x00, 0, 0, 0u - 1u, FlagN},
      {Sub16, 0x04, 0, 0, 0x0000, FlagZ | FlagC},
      {Sub16, 0x00, 0, 0, 0x10000, FlagZ},  // a bit above 15 clears C
      {Inc16, 0x00, 0, 0, 0x0000, FlagZ | FlagC},
      {Dec16, 0x00, 0, 0, 0xFFFF, FlagN},
      {Dec16, 0x00, 0, 0, 0x0000, FlagZ | FlagC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rule " << c.rule << " r=" << std::hex << c.r);
    CpuState s;
    s.SC = c.start;
    // Only Add8 and Sub8 take the operands, which they need for V; the other rules work from r
    // alone, so most of their rows leave a and b at 0.
    switch (c.rule) {
      case Add8: FlagsAdd8(s, c.a, c.b, c.r); break;
      case Sub8: FlagsSub8(s, c.a, c.b, c.r); break;
      case Cmp8: FlagsCmp8(s, c.r); break;
      case Logic8: FlagsLogic8(s, c.r); break;
      case Test8: FlagsTest8(s, c.r); break;
      case Inc8: FlagsInc8(s, c.r); break;
      case Dec8: FlagsDec8(s, c.r); break;
      case Add16: FlagsAdd16(s, c.r); break;
      case Sub16: FlagsSub16(s, c.r); break;
      case Inc16: FlagsInc16(s, c.r); break;
      case Dec16: FlagsDec16(s, c.r); break;
    }
    EXPECT_EQ(s.SC, c.want);
  }
}

}  // namespace
