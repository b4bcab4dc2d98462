// SPDX-License-Identifier: MIT
// The run loop's decoded form of the code that cannot change, held against the debugging
// instance (which fetches every byte through the bus and decodes nothing): every entry of
// the three pages run from the cartridge and the low area, the loops that the run loop
// takes many passes of at once, code in RAM that rewrites itself and code in RAM called
// from the cartridge, and the form dropped on a load.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cpu/debug_step.h"
#include "cpu_test_util.h"
#include "machine/cartridge.h"

namespace {

using namespace cputest;

void ExpectSameMachine(const Machine& plain, const Machine& stepped) {
  const CpuState& a = plain.Cpu;
  const CpuState& b = stepped.Cpu;
  EXPECT_EQ(a.BA, b.BA);
  EXPECT_EQ(a.HL, b.HL);
  EXPECT_EQ(a.IX, b.IX);
  EXPECT_EQ(a.IY, b.IY);
  EXPECT_EQ(a.BR, b.BR);
  EXPECT_EQ(a.SC, b.SC);
  EXPECT_EQ(a.SP, b.SP);
  EXPECT_EQ(a.PC, b.PC);
  EXPECT_EQ(a.LastResult, b.LastResult);
  EXPECT_EQ(a.BudgetCounter, b.BudgetCounter);
  EXPECT_EQ(plain.LcdContrast, stepped.LcdContrast);
  EXPECT_EQ(plain.LcdCommandLatch, stepped.LcdCommandLatch);
  EXPECT_EQ(std::memcmp(plain.EmuMemory, stepped.EmuMemory, EmuMemorySize), 0) << "the address spaces differ";
  EXPECT_EQ(std::memcmp(plain.UnimplementedCounts, stepped.UnimplementedCounts, sizeof plain.UnimplementedCounts), 0)
      << "the hook's counts differ";
}

// One slice of the given budget: RunCpu on one machine, the debugger's steps on the other.
void RunSliceOnBoth(Machine& plain, Machine& stepped, int32_t budget) {
  plain.Cpu.BudgetReload = budget;
  plain.Cpu.BudgetCounter = budget;
  RunCpu(plain);
  CpuState& s = stepped.Cpu;
  s.BudgetReload = budget;
  s.BudgetCounter = budget;
  BusRecord record;
  while (s.BudgetCounter > 0) StepInstruction(stepped, record);
  s.BudgetCounter += s.BudgetReload;
}

// Two machines with the same memory and registers, the CPU at pc.
struct Pair {
  std::unique_ptr<Machine> plain = NewMachine(), stepped = NewMachine();

  explicit Pair(uint32_t pc) {
    Fresh(*plain, pc);
    Fresh(*stepped, pc);
  }
  void Poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
    cputest::Poke(*plain, address, bytes);
    cputest::Poke(*stepped, address, bytes);
  }
  void SetCpu(const CpuState& cpu) {
    plain->Cpu = cpu;
    stepped->Cpu = cpu;
  }
  void Slice(int32_t budget) { RunSliceOnBoth(*plain, *stepped, budget); }
};

// Every entry of the three pages, with random operands and registers, from an address in
// the cartridge area and one in the low area, twice each: decoded on the first run, from
// the decoded form on the second. Two random bytes after each one run too.
TEST(DecodedCode, EveryEntryFromTheCartridgeAndTheLowAreaRunsAsStepped) {
  std::mt19937 rng(38);
  Pair both(0);
  for (uint32_t a = 0; a < EmuMemorySize; ++a) {
    const uint8_t v = static_cast<uint8_t>(rng());
    both.plain->EmuMemory[a] = v;
    both.stepped->EmuMemory[a] = v;
  }
  for (uint32_t entry = 0; entry < 0x300; ++entry) {
    SCOPED_TRACE(testing::Message() << "entry " << Hex(entry));
    for (uint32_t pc : {CartridgeStart + (rng() % 0xF0000), rng() % 0xF00}) {
      SCOPED_TRACE(testing::Message() << "at " << Hex(pc));
      const uint8_t r1 = static_cast<uint8_t>(rng()), r2 = static_cast<uint8_t>(rng());
      if (entry < 0x100) {
        both.Poke(pc, {static_cast<uint8_t>(entry), r1, r2});
      } else {
        both.Poke(pc, {static_cast<uint8_t>(entry < 0x200 ? 0xCE : 0xCF), static_cast<uint8_t>(entry), r1, r2});
      }
      CpuState cpu{};
      cpu.BA = rng() & 0xFFFF;
      cpu.HL = rng() & 0xFFFFFF;
      cpu.IX = rng() & 0xFFFFFF;
      cpu.IY = rng() & 0xFFFFFF;
      cpu.BR = rng() & 0xFF00;
      cpu.SC = rng() & 0xFF;
      cpu.SP = rng() & 0xFFFF;
      cpu.LastResult = rng();
      cpu.PC = pc;
      cpu.CpuEnabled = 1;
      for (int pass = 0; pass < 2; ++pass) {
        both.SetCpu(cpu);
        both.Slice(3 * InstructionCost);
        ExpectSameMachine(*both.plain, *both.stepped);
        if (HasFailure()) return;
      }
    }
  }
}

// Every budget from one instruction to past the loop's end, and a run of frame-sized
// slices through it, against the instructions one by one.
void ExpectLoopRunsAsStepped(Pair& both, const CpuState& start, int32_t largestBudget) {
  for (int32_t budget = 1; budget <= largestBudget; ++budget) {
    SCOPED_TRACE(testing::Message() << "budget " << budget);
    both.SetCpu(start);
    both.Slice(budget);
    ExpectSameMachine(*both.plain, *both.stepped);
    if (testing::Test::HasFailure()) return;
  }
  both.SetCpu(start);
  for (int slice = 0; slice < 12; ++slice) {
    SCOPED_TRACE(testing::Message() << "slice " << slice);
    both.Slice(slice == 3 ? 1 : 128);
    ExpectSameMachine(*both.plain, *both.stepped);
    if (testing::Test::HasFailure()) return;
  }
}

// DJR NZ to itself: B runs down to 0 (from 0, 256 times round), nothing else changes, and
// the slice may end at any pass.
TEST(DecodedCode, ACountdownLoopEndsWhereTheStepsEnd) {
  for (uint32_t b : {0u, 1u, 2u, 3u, 31u, 32u, 33u, 200u, 255u}) {
    SCOPED_TRACE(testing::Message() << "B " << b);
    Pair both(0x2400);
    both.Poke(0x2400, {0xF5, 0xFF, 0x80, 0xF1, 0xFC});  // DJR NZ,self; INC A; JRS back to the DJR
    CpuState start = both.plain->Cpu;
    start.BA = (b << 8) | 0x11;
    start.SC = 0xC5;
    ExpectLoopRunsAsStepped(both, start, 4 * 300);
    if (HasFailure()) return;
  }
}

// LD A,[BR:ll], then AND, CP or BIT with #nn, then JRS C, NC, Z or NZ back to the load: on
// RAM whose byte keeps the loop going or ends it, on the key register (whose value comes
// from outside the CPU), with C and V set beforehand, which the tests keep.
TEST(DecodedCode, APollLoopEndsWhereTheStepsEnd) {
  struct Target {
    uint8_t br, ll, value;
  };
  const Target targets[] = {{0x10, 0x80, 0x00}, {0x10, 0x80, 0x10}, {0x10, 0x80, 0xFF}, {0x10, 0x80, 0x7F},
                            {0x20, 0x52, 0x00}};
  for (uint8_t test : {0x22, 0x32, 0x96}) {
    for (uint8_t branch = 0xE4; branch <= 0xE7; ++branch) {
      for (const Target& t : targets) {
        SCOPED_TRACE(testing::Message() << "test " << Hex(test) << ", branch " << Hex(branch) << ", [" << Hex(t.br)
                                        << ":" << Hex(t.ll) << "] " << Hex(t.value));
        Pair both(0x3000);
        // LD A,[BR:ll]; test A,#10; JRS cc back to the load; INC B; JRS back to the load.
        both.Poke(0x3000, {0x44, t.ll, test, 0x10, branch, 0xFB, 0x81, 0xF1, 0xF8});
        both.Poke(0x1080, {t.value});
        CpuState start = both.plain->Cpu;
        start.BR = static_cast<uint32_t>(t.br) << 8;
        start.SC = 0x06;  // C and V
        start.LastResult = 0x1234;
        ExpectLoopRunsAsStepped(both, start, 4 * 40);
        if (HasFailure()) return;
      }
    }
  }
}

// A loop in RAM that rewrites its own immediate and the opcode after it on every pass:
// the new bytes run on the next pass, on every budget and across slices.
TEST(DecodedCode, CodeInRamThatRewritesItselfRunsAsWritten) {
  Pair both(0x1000);
  both.Poke(0x1000, {
                        0xB0, 0x01,              // LD A,#1: its immediate rewritten below
                        0x80,                    // INC A, turned into DEC A and back
                        0xDA, 0x02, 0x08,        // XOR [BR:02],#08: flips INC A / DEC A at 0x1002
                        0xCE, 0xD4, 0x01, 0x10,  // LD [0x1001],A
                        0xF1, 0xF5,              // JRS 0x1000
                    });
  CpuState start = both.plain->Cpu;
  start.BR = 0x1000;

  // The bytes as written, pass by pass.
  both.SetCpu(start);
  both.Slice(5 * InstructionCost);
  EXPECT_EQ(both.plain->Cpu.PC, 0x1000u);
  EXPECT_EQ(both.plain->Cpu.BA & 0xFF, 2u);
  EXPECT_EQ(both.plain->EmuMemory[0x1001], 2);
  EXPECT_EQ(both.plain->EmuMemory[0x1002], 0x88);  // DEC A now
  both.Slice(5 * InstructionCost);
  EXPECT_EQ(both.plain->Cpu.BA & 0xFF, 1u);
  EXPECT_EQ(both.plain->EmuMemory[0x1001], 1);
  EXPECT_EQ(both.plain->EmuMemory[0x1002], 0x80);
  ExpectSameMachine(*both.plain, *both.stepped);

  ExpectLoopRunsAsStepped(both, start, 4 * 40);
}

// A loop in the cartridge that calls a routine in RAM and then rewrites the routine's
// immediate; the routine stores it and returns to the cartridge.
TEST(DecodedCode, CodeInRamCalledFromTheCartridgeRunsAsRewritten) {
  Pair both(0x2100);
  both.Poke(0x2100, {
                        0xCF, 0x6E, 0x00, 0x1F,  // LD SP,#1F00
                        0xB4, 0x10,              // LD BR,#10
                        0xF2, 0xF8, 0xEE,        // loop: CARL 0x1000
                        0x85, 0x01,              // INC [BR:01]: the routine's immediate
                        0xF1, 0xFA,              // JRS loop
                    });
  both.Poke(0x1000, {
                        0xB0, 0x00,              // LD A,#0
                        0xCE, 0xD4, 0x00, 0x11,  // LD [0x1100],A
                        0xF8,                    // RET
                    });
  const CpuState start = both.plain->Cpu;

  both.SetCpu(start);
  both.Slice((2 + 6 * 10) * InstructionCost);  // the set-up and ten rounds
  EXPECT_EQ(both.plain->Cpu.PC, 0x2106u);
  EXPECT_EQ(both.plain->EmuMemory[0x1001], 10);
  EXPECT_EQ(both.plain->EmuMemory[0x1100], 9);
  EXPECT_EQ(both.plain->Cpu.BA & 0xFF, 9u);
  ExpectSameMachine(*both.plain, *both.stepped);

  both.Poke(0x1001, {0});
  ExpectLoopRunsAsStepped(both, start, 4 * 60);
}

// The last instruction of the low area reaches into RAM for its displacement, which the
// program rewrites: it is not decoded, and runs as the bytes are at each pass.
TEST(DecodedCode, AnInstructionThatReachesIntoRamRunsAsTheBytesAre) {
  Pair both(0x0FFF);
  both.Poke(0x0FFF, {0xF5, 0xFF});  // DJR NZ with its displacement at 0x1000: to itself
  CpuState start = both.plain->Cpu;
  start.BA = 0x0300;
  both.SetCpu(start);
  both.Slice(InstructionCost);
  EXPECT_EQ(both.plain->Cpu.PC, 0x0FFFu);
  EXPECT_EQ(both.plain->Cpu.BA, 0x0200u);
  WriteMemory(*both.plain, 0x1000, 0x02);  // now DJR NZ,+2
  WriteMemory(*both.stepped, 0x1000, 0x02);
  both.Slice(InstructionCost);
  EXPECT_EQ(both.plain->Cpu.PC, 0x1002u);
  EXPECT_EQ(both.plain->Cpu.BA, 0x0100u);
  ExpectSameMachine(*both.plain, *both.stepped);
}

// PCs formed past the top of the address space or below 0, which every jump, call and
// return folds to 20 bits where it forms them (the run loop's dispatch does not fold): an
// instruction that ends at the top, JP HL with a page above 0x0F, JRS back past 0, RET to a
// 24-bit address and JRL forward past the top. Each runs twice, the second time from the
// decoded form, then ADD A,B at the folded target.
TEST(DecodedCode, PcsFormedPastTheTopOrBelowZeroFoldAsStepped) {
  struct Case {
    const char* what;
    uint32_t pc;
    uint32_t codeAt;
    std::vector<uint8_t> code;
    uint32_t hl, sp;
    std::vector<uint8_t> stack;
    uint32_t target;
  };
  const Case cases[] = {
      {"LD SP,#1234 at 0xFFFFC", 0xFFFFC, 0xFFFFC, {0xCF, 0x6E, 0x34, 0x12}, 0, 0x2000, {}, 0x00000},
      {"JP HL, EP 0x12", 0x20000, 0x20000, {0xF4}, 0x120005, 0x2000, {}, 0x20005},
      {"JRS -8 from 0", 0x00000, 0x00000, {0xF1, 0xF8}, 0, 0x2000, {}, 0xFFFF9},
      {"RET to 0x10ABCD", 0x30000, 0x30000, {0xF8}, 0, 0x1F00, {0xCD, 0xAB, 0x10}, 0x0ABCD},
      {"JRL past the top", 0xFFF00, 0xFFF00, {0xF3, 0x0E, 0x01}, 0, 0x2000, {}, 0x00010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair both(c.pc);
    for (uint32_t i = 0; i < c.code.size(); ++i) both.Poke(c.codeAt + i, {c.code[i]});
    for (uint32_t i = 0; i < c.stack.size(); ++i) both.Poke(c.sp + i, {c.stack[i]});
    both.Poke(c.target, {0x01});  // ADD A,B
    CpuState start = both.plain->Cpu;
    start.HL = c.hl;
    start.SP = c.sp;
    start.BA = 0x0201;
    for (int pass = 0; pass < 2; ++pass) {
      both.SetCpu(start);
      both.Slice(2 * InstructionCost);
      EXPECT_EQ(both.plain->Cpu.PC, (c.target + 1) & AddressMask);
      EXPECT_EQ(both.plain->Cpu.BA & 0xFF, 0x03u);  // the ADD ran at the target
      ExpectSameMachine(*both.plain, *both.stepped);
    }
  }
}

// A load replaces the code and drops what was decoded of the image before it.
TEST(DecodedCode, ALoadDropsTheDecodedForm) {
  auto machine = NewMachine();
  Machine& m = *machine;
  std::vector<uint8_t> image(0x2200, 0xFF);
  auto run = [&](std::initializer_list<uint8_t> code) {
    std::copy(code.begin(), code.end(), image.begin() + 0x9A);
    InsertImage(m, image.data(), image.size());
    m.Cpu.BudgetReload = 0;
    m.Cpu.BudgetCounter = 64 * InstructionCost;
    RunCpu(m);
  };
  run({0xB0, 0x11, 0xB1, 0x05, 0xF5, 0xFF, 0xF1, 0xFF});  // LD A,#11; LD B,#5; DJR NZ,self; JRS self
  EXPECT_EQ(m.Cpu.BA, 0x0011u);
  EXPECT_EQ(m.Cpu.PC, 0x00A0u);
  // Each address that ran before now holds another instruction.
  run({0xB1, 0x22, 0xF5, 0x01, 0x80, 0xF1, 0xFF});  // LD B,#22; DJR NZ to the next; INC A; JRS self
  EXPECT_EQ(m.Cpu.BA, 0x2101u);                     // B counted once, A from 0 to 1
  EXPECT_EQ(m.Cpu.PC, 0x009Fu);
}

}  // namespace
