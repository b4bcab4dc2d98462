// SPDX-License-Identifier: MIT
// The debugging instance: StepInstruction against RunCpu on random images, and the record
// of each instruction's bus traffic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "bus/keys.h"
#include "cpu/debug_step.h"
#include "cpu_test_util.h"

namespace {

using namespace cputest;

// Everything an instruction can change: the registers, the address space, the LCD
// controller's two words and the hook's counts.
struct Snapshot {
  CpuState cpu;
  std::vector<uint8_t> memory;
  int32_t contrast = 0, latch = 0;
  std::vector<uint32_t> hooks;

  static Snapshot Capture(const Machine& m) {
    return {m.Cpu, std::vector<uint8_t>(m.EmuMemory, m.EmuMemory + EmuMemorySize), m.LcdContrast,
            m.LcdCommandLatch, std::vector<uint32_t>(m.UnimplementedCounts, m.UnimplementedCounts + 0x10000)};
  }
  // All but the registers.
  void Restore(Machine& m) const {
    std::memcpy(m.EmuMemory, memory.data(), EmuMemorySize);
    DropDecodedCode(m);
    m.LcdContrast = contrast;
    m.LcdCommandLatch = latch;
    std::memcpy(m.UnimplementedCounts, hooks.data(), sizeof m.UnimplementedCounts);
  }
};

void ExpectSameMachine(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.cpu.BA, b.cpu.BA);
  EXPECT_EQ(a.cpu.HL, b.cpu.HL);
  EXPECT_EQ(a.cpu.IX, b.cpu.IX);
  EXPECT_EQ(a.cpu.IY, b.cpu.IY);
  EXPECT_EQ(a.cpu.BR, b.cpu.BR);
  EXPECT_EQ(a.cpu.SC, b.cpu.SC);
  EXPECT_EQ(a.cpu.SP, b.cpu.SP);
  EXPECT_EQ(a.cpu.PC, b.cpu.PC);
  EXPECT_EQ(a.cpu.LastResult, b.cpu.LastResult);
  EXPECT_EQ(a.cpu.BudgetReload, b.cpu.BudgetReload);
  EXPECT_EQ(a.cpu.BudgetCounter, b.cpu.BudgetCounter);
  EXPECT_EQ(a.cpu.CpuEnabled, b.cpu.CpuEnabled);
  EXPECT_EQ(a.contrast, b.contrast);
  EXPECT_EQ(a.latch, b.latch);
  EXPECT_TRUE(a.memory == b.memory) << "the address spaces differ";
  EXPECT_TRUE(a.hooks == b.hooks) << "the hook's counts differ";
}

// A random machine: every byte of the address space random (the code, RAM, the I/O
// registers), the registers random within their ranges, the stack somewhere in page 0.
CpuState& RandomMachine(Machine& m, std::mt19937& rng) {
  CpuState& s = Fresh(m, 0);
  for (uint32_t a = 0; a < EmuMemorySize; ++a) m.EmuMemory[a] = static_cast<uint8_t>(rng());
  DropDecodedCode(m);
  m.LcdCommandLatch = rng() % 2 ? LcdCommandContrast : 0;
  s.BA = rng() & 0xFFFF;
  s.HL = rng() & 0xFFFFFF;
  s.IX = rng() & 0xFFFFFF;
  s.IY = rng() & 0xFFFFFF;
  s.BR = rng() & 0xFF00;
  s.SC = rng() & 0xFF;
  s.SP = rng() & 0xFFFF;
  s.PC = rng() & AddressMask;
  s.LastResult = rng();
  return s;
}

// A slice as a debugger runs it.
void SteppedSlice(Machine& m, BusRecord& record) {
  CpuState& s = m.Cpu;
  if (!s.CpuEnabled) return;
  while (s.BudgetCounter > 0) StepInstruction(m, record);
  s.BudgetCounter += s.BudgetReload;
}

// Slices as the frame driver sets them up, with the budgets of the run loop's edge cases
// among them: one instruction, an overrun, none at all.
const int32_t Budgets[] = {128, 128, 1, 5, 127, 0, -3, 128, 4096};

TEST(DebugStep, SlicesEndInRunCpusStateOnRandomImages) {
  BusRecord record;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto machine = NewMachine();
    Machine& m = *machine;
    const CpuState start = RandomMachine(m, rng);
    const Snapshot before = Snapshot::Capture(m);

    for (int32_t budget : Budgets) {
      m.Cpu.BudgetReload = budget;
      m.Cpu.BudgetCounter = budget;
      RunCpu(m);
    }
    const Snapshot afterPlain = Snapshot::Capture(m);

    before.Restore(m);
    m.Cpu = start;
    for (int32_t budget : Budgets) {
      m.Cpu.BudgetReload = budget;
      m.Cpu.BudgetCounter = budget;
      SteppedSlice(m, record);
    }
    ExpectSameMachine(afterPlain, Snapshot::Capture(m));
    if (HasFailure()) return;
  }
}

TEST(DebugStep, ADisabledCpuRunsNothing) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0x1000);
  Poke(m, 0x1000, {0x80});  // INC A
  s.CpuEnabled = 0;
  s.BudgetCounter = 128;
  BusRecord record;
  record.count = 3;
  EXPECT_FALSE(StepInstruction(m, record));
  EXPECT_EQ(record.count, 0u);
  EXPECT_EQ(s.PC, 0x1000u);
  EXPECT_EQ(s.BA, 0u);
  EXPECT_EQ(s.BudgetCounter, 128);
}

// One step takes the cost and folds PC as the run loop does, and leaves the reload alone.
TEST(DebugStep, OneStepIsOneInstruction) {
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, 0xFFFFF);
  Poke(m, 0xFFFFF, {0xFF, 0x80});  // NOP at the top, then INC A at 0
  Poke(m, 0x00000, {0x80});
  s.BudgetReload = 128;
  s.BudgetCounter = 2;
  BusRecord record;
  EXPECT_TRUE(StepInstruction(m, record));
  EXPECT_EQ(s.PC, 0x00000u);
  EXPECT_EQ(s.BudgetCounter, -2);
  EXPECT_TRUE(StepInstruction(m, record));  // the budget is not tested
  EXPECT_EQ(s.BA, 1u);
  EXPECT_EQ(s.BudgetCounter, -6);
  EXPECT_EQ(s.BudgetReload, 128);
}

// What the bus can change: RAM, the I/O registers and the LCD controller's two words.
struct Writable {
  uint8_t bytes[CartridgeStart - RamStart];
  int32_t contrast, latch;

  static Writable Capture(const Machine& m) {
    Writable w;
    std::memcpy(w.bytes, m.EmuMemory + RamStart, sizeof w.bytes);
    w.contrast = m.LcdContrast;
    w.latch = m.LcdCommandLatch;
    return w;
  }
  void Restore(Machine& m) const {
    std::memcpy(m.EmuMemory + RamStart, bytes, sizeof bytes);
    m.LcdContrast = contrast;
    m.LcdCommandLatch = latch;
  }
  bool operator==(const Writable& o) const {
    return std::memcmp(bytes, o.bytes, sizeof bytes) == 0 && contrast == o.contrast && latch == o.latch;
  }
};

// Replays a record against the machine as it was before the step: each read must return
// what the bus returns at that point, and the writes through the bus must leave exactly
// what the step left.
void ExpectRecordReplays(Machine& m, const Writable& before, const Writable& after, const BusRecord& record) {
  before.Restore(m);
  for (const BusAccess& access : record) {
    if (access.kind == BusAccessKind::DataWrite) {
      WriteMemory(m, access.address, access.value);
    } else {
      EXPECT_EQ(ReadMemory(m, access.address), access.value)
          << (access.kind == BusAccessKind::CodeFetch ? "code" : "data") << " at " << Hex(access.address);
    }
  }
  EXPECT_TRUE(Writable::Capture(m) == after) << "the recorded writes do not make the step's changes";
  after.Restore(m);
}

TEST(DebugStep, RecordsAreTheWholeBusTrafficOfRandomInstructions) {
  BusRecord record;
  uint32_t largest = 0;
  for (uint32_t seed = 100; seed < 110; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto machine = NewMachine();
    Machine& m = *machine;
    CpuState& s = RandomMachine(m, rng);
    // The stack and the pointers in RAM and I/O, so that the writes land somewhere.
    s.SP = 0x1000 + (rng() & 0x11FF);
    s.HL = (s.HL & 0xFF) | 0x1F00 | ((rng() % 2) << 13);
    s.IX = 0x1000 + (rng() & 0x10FF);
    for (int i = 0; i < 300; ++i) {
      const uint32_t pc = s.PC;
      const Writable before = Writable::Capture(m);
      ASSERT_TRUE(StepInstruction(m, record));
      ASSERT_GE(record.count, 1u);
      EXPECT_EQ(record.accesses[0].kind, BusAccessKind::CodeFetch);
      EXPECT_EQ(record.accesses[0].address, pc);
      largest = std::max(largest, record.count);
      ExpectRecordReplays(m, before, Writable::Capture(m), record);
      if (HasFailure()) return;
    }
  }
  EXPECT_LE(largest, MaxBusAccesses);
}

struct Access {
  BusAccessKind kind;
  uint32_t address;
  uint8_t value;
};

constexpr BusAccessKind F = BusAccessKind::CodeFetch, R = BusAccessKind::DataRead, W = BusAccessKind::DataWrite;

struct RecordCase {
  const char* name;
  uint32_t pc;
  std::vector<uint8_t> code;
  Regs in;
  std::vector<Bytes> mem;
  std::vector<Access> want;
};

void RunRecordCase(const RecordCase& c) {
  SCOPED_TRACE(c.name);
  auto machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, c.pc);
  Place(s, c.in);
  for (const Bytes& b : c.mem) Store(m, b.at, b.values);
  Store(m, c.pc, c.code);
  BusRecord record;
  ASSERT_TRUE(StepInstruction(m, record));
  ASSERT_EQ(record.count, c.want.size());
  for (uint32_t i = 0; i < record.count; ++i) {
    SCOPED_TRACE(testing::Message() << "access " << i);
    EXPECT_EQ(record.accesses[i].kind, c.want[i].kind);
    EXPECT_EQ(record.accesses[i].address, c.want[i].address) << Hex(record.accesses[i].address);
    EXPECT_EQ(record.accesses[i].value, c.want[i].value) << Hex(record.accesses[i].value);
  }
}

TEST(DebugStep, RecordsOfSingleInstructions) {
  const RecordCase cases[] = {
      {"NOP", 0x1000, {0xFF}, {}, {}, {{F, 0x1000, 0xFF}}},
      {"an unimplemented CE entry fetches its two bytes only", 0x1000, {0xCE, 0x64}, {}, {},
       {{F, 0x1000, 0xCE}, {F, 0x1001, 0x64}}},
      {"LD A,[HL] with EP 0x10 hands the bus the unreduced address", 0x1000, {0x45}, {.HL = 0x101800},
       {{0x1800, {0x2B}}}, {{F, 0x1000, 0x45}, {R, 0x101800, 0x2B}}},
      {"JRS at the top fetches its displacement at 0x100000", 0xFFFFF, {0xF1, 0x05}, {}, {},
       {{F, 0xFFFFF, 0xF1}, {F, 0x100000, 0x05}}},
      {"LD A,[nnnn] on the key register reads the keys", 0x1000, {0xCE, 0xD0, 0x52, 0x20}, {},
       {{0x2052, {0x00}}}, {{F, 0x1000, 0xCE}, {F, 0x1001, 0xD0}, {F, 0x1002, 0x52}, {F, 0x1003, 0x20}, {R, 0x2052, 0xFF}}},
      {"LD [HL],A into the cartridge is recorded though the bus drops it", 0x1000, {0x68}, {.BA = 0x11, .HL = 0x8000},
       {}, {{F, 0x1000, 0x68}, {W, 0x8000, 0x11}}},
      {"INC [BR:ll]: the read, then the write of the result", 0x1000, {0x85, 0x10}, {.BR = 0x1800},
       {{0x1810, {0x41}}}, {{F, 0x1000, 0x85}, {F, 0x1001, 0x10}, {R, 0x1810, 0x41}, {W, 0x1810, 0x42}}},
      {"CALL [nnnn]: the operand, the push, then the target", 0x1000, {0xFB, 0x00, 0x18}, {},
       {{0x1800, {0x34, 0x12}}},
       {{F, 0x1000, 0xFB}, {F, 0x1001, 0x00}, {F, 0x1002, 0x18}, {W, 0x1FFD, 0x03}, {W, 0x1FFE, 0x10},
        {W, 0x1FFF, 0x00}, {R, 0x1800, 0x34}, {R, 0x1801, 0x12}}},
      {"PUSH ALE, the largest store", 0x1000, {0xCF, 0xB9},
       {.BA = 0xB2A1, .HL = 0x0E4C3B, .IX = 0x0A6D5C, .IY = 0x0B8F7E, .BR = 0x9900}, {},
       {{F, 0x1000, 0xCF}, {F, 0x1001, 0xB9}, {W, 0x1FFF, 0xB2}, {W, 0x1FFE, 0xA1}, {W, 0x1FFD, 0x4C},
        {W, 0x1FFC, 0x3B}, {W, 0x1FFB, 0x6D}, {W, 0x1FFA, 0x5C}, {W, 0x1FF9, 0x8F}, {W, 0x1FF8, 0x7E},
        {W, 0x1FF7, 0x99}, {W, 0x1FF6, 0x0E}, {W, 0x1FF5, 0x0A}, {W, 0x1FF4, 0x0B}}},
      {"POP ALE, the largest load", 0x1000, {0xCF, 0xBD}, {.SP = 0x1FF4},
       {{0x1FF4, {0x0B, 0x0A, 0x0E, 0x99, 0x7E, 0x8F, 0x5C, 0x6D, 0x3B, 0x4C, 0xA1, 0xB2}}},
       {{F, 0x1000, 0xCF}, {F, 0x1001, 0xBD}, {R, 0x1FF4, 0x0B}, {R, 0x1FF5, 0x0A}, {R, 0x1FF6, 0x0E},
        {R, 0x1FF7, 0x99}, {R, 0x1FF8, 0x7E}, {R, 0x1FF9, 0x8F}, {R, 0x1FFA, 0x5C}, {R, 0x1FFB, 0x6D},
        {R, 0x1FFC, 0x3B}, {R, 0x1FFD, 0x4C}, {R, 0x1FFE, 0xA1}, {R, 0x1FFF, 0xB2}}},
      {"RETE at SP 0xFFFF reads up to 0x10002", 0x1000, {0xF9}, {.SP = 0xFFFF},
       {{0xFFFF, {0x0F, 0x56, 0x34, 0x01}}, {0x0000, {0x11, 0x22, 0x33}}},
       {{F, 0x1000, 0xF9}, {R, 0xFFFF, 0x0F}, {R, 0x10000, 0x56}, {R, 0x10001, 0x34}, {R, 0x10002, 0x01}}},
  };
  for (const RecordCase& c : cases) RunRecordCase(c);
}

}  // namespace
