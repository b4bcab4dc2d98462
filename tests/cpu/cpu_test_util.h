// Helpers for CPU tests: a clean machine, bytes placed in memory, one instruction run, and
// the one harness for instruction tables: a row is a byte program with the registers and
// memory before it, and after one step the registers, PC, the whole address space and
// the hook's counts are compared with what the row expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu.h"

namespace cputest {

constexpr uint32_t Z = FlagZ, C = FlagC, V = FlagV, N = FlagN;

// Clears memory and the unimplemented-code counts; returns a CPU at PC = pc with SP 0x2000
// and every other register 0.
inline CpuState Fresh(uint32_t pc = 0x1000) {
  std::memset(EmuMemory, 0, sizeof EmuMemory);
  ClearUnimplementedCounts();
  LcdContrast = 31;
  LcdCommandLatch = 0;
  CpuState s;
  s.SP = 0x2000;
  s.PC = pc;
  s.CpuEnabled = 1;
  return s;
}

// Stores bytes straight into memory from address on (any region, bypassing the bus).
inline void Poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) EmuMemory[address++ & AddressMask] = b;
}

// Runs exactly one instruction: a budget of 1 lets the loop through once.
inline void Step(CpuState& s) {
  s.BudgetReload = 0;
  s.BudgetCounter = 1;
  RunCpu(s);
}

inline uint32_t HookCallsTotal() {
  uint32_t total = 0;
  for (uint32_t count : UnimplementedCounts) total += count;
  return total;
}

inline std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The record's invariants after any instruction.
inline void ExpectInvariants(const CpuState& s) {
  EXPECT_LE(s.PC, AddressMask);
  EXPECT_LE(s.SP, 0xFFFFu);
  EXPECT_LE(s.BA, 0xFFFFu);
  EXPECT_LE(s.SC, 0xFFu);
  EXPECT_EQ(s.BR & ~0xFF00u, 0u);
  EXPECT_EQ(s.HL >> 24, 0u);
  EXPECT_EQ(s.IX >> 24, 0u);
  EXPECT_EQ(s.IY >> 24, 0u);
}

// ---- The instruction-table harness ----

// An expected register of this value means "as before".
constexpr uint32_t Same = 0xFFFFFFFF;

struct Regs {
  uint32_t BA = 0, HL = 0, IX = 0, IY = 0, BR = 0, SC = 0, SP = 0x2000;
};

struct Expected {
  uint32_t BA = Same, HL = Same, IX = Same, IY = Same, BR = Same, SC = Same, SP = Same;
};

struct Bytes {
  uint32_t at;
  std::vector<uint8_t> values;
};

struct Case {
  const char* name = "";
  uint32_t pc = 0x1000;             // the instruction's address
  std::vector<uint8_t> code = {};   // opcode (with its prefix) and operands, from pc on
  Regs in = {};
  std::vector<Bytes> mem = {};      // memory before the step, stored straight into EmuMemory
  Expected out = {};
  std::vector<Bytes> writes = {};   // every byte that the step changes, with its new value
  uint32_t next = 0;                // PC after the step
  int32_t unimplemented = -1;       // the one code handed to UnimplementedOpcode, if any
  uint32_t last = Same;             // LastResult, where a case pins it (0x5EED before the step)
};

inline void Store(uint32_t at, const std::vector<uint8_t>& values) {
  for (uint8_t v : values) EmuMemory[at++ & AddressMask] = v;
}

inline void ExpectRegister(const char* name, uint32_t got, uint32_t want, uint32_t before) {
  const uint32_t expected = want == Same ? before : want;
  EXPECT_EQ(got, expected) << name << " is " << Hex(got) << ", expected " << Hex(expected);
}

// Memory after the step, for comparing the whole address space.
inline uint8_t ExpectedMemory[EmuMemorySize];

inline void Place(CpuState& s, const Regs& r) {
  s.BA = r.BA;
  s.HL = r.HL;
  s.IX = r.IX;
  s.IY = r.IY;
  s.BR = r.BR;
  s.SC = r.SC;
  s.SP = r.SP;
}

inline void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  CpuState s = Fresh(c.pc);
  Place(s, c.in);
  s.LastResult = 0x5EED;
  for (const Bytes& b : c.mem) Store(b.at, b.values);
  Store(c.pc, c.code);
  std::memcpy(ExpectedMemory, EmuMemory, EmuMemorySize);
  for (const Bytes& b : c.writes) {
    uint32_t at = b.at;
    for (uint8_t v : b.values) ExpectedMemory[at++ & AddressMask] = v;
  }

  Step(s);

  ExpectRegister("BA", s.BA, c.out.BA, c.in.BA);
  ExpectRegister("HL", s.HL, c.out.HL, c.in.HL);
  ExpectRegister("IX", s.IX, c.out.IX, c.in.IX);
  ExpectRegister("IY", s.IY, c.out.IY, c.in.IY);
  ExpectRegister("BR", s.BR, c.out.BR, c.in.BR);
  ExpectRegister("SC", s.SC, c.out.SC, c.in.SC);
  ExpectRegister("SP", s.SP, c.out.SP, c.in.SP);
  ExpectRegister("PC", s.PC, c.next, 0);
  if (c.last != Same) ExpectRegister("LastResult", s.LastResult, c.last, 0);

  int reported = 0;
  for (uint32_t a = 0; a < EmuMemorySize && reported < 4; ++a) {
    if (EmuMemory[a] != ExpectedMemory[a]) {
      ADD_FAILURE() << "memory " << Hex(a) << " is " << Hex(EmuMemory[a]) << ", expected "
                    << Hex(ExpectedMemory[a]);
      ++reported;
    }
  }
  for (uint32_t code = 0; code < 0x10000; ++code) {
    const uint32_t expected = static_cast<int32_t>(code) == c.unimplemented ? 1 : 0;
    EXPECT_EQ(UnimplementedCounts[code], expected) << "UnimplementedOpcode(" << Hex(code) << ")";
  }
}

template <size_t Count>
void RunCases(const Case (&cases)[Count]) {
  for (const Case& c : cases) RunCase(c);
}

inline void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) RunCase(c);
}

}  // namespace cputest
