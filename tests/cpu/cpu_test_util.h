// SPDX-License-Identifier: MIT
// Helpers for CPU tests: a machine of its own, bytes placed in memory, one instruction run, and
// the one harness for instruction tables: a row is a byte program with the registers and
// memory before it, and after one step of a machine of its own the registers, PC, the whole
// address space and the hook's counts are compared with what the row expects.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bus/memory.h"
#include "cpu/cpu.h"

namespace cputest {

constexpr uint32_t Z = FlagZ, C = FlagC, V = FlagV, N = FlagN;

// A machine of its own for a test (about 1.3 MiB: never on the stack).
inline std::unique_ptr<Machine> NewMachine() { return std::make_unique<Machine>(); }

// Clears the machine's memory and unimplemented-code counts and puts the LCD controller's
// two words back; returns its CPU at PC = pc with SP 0x2000 and every other register 0.
inline CpuState& Fresh(Machine& m, uint32_t pc = 0x1000) {
  std::memset(m.EmuMemory, 0, sizeof m.EmuMemory);
  DropDecodedCode(m);
  ClearUnimplementedCounts(m);
  m.LcdContrast = 31;
  m.LcdCommandLatch = 0;
  CpuState& s = m.Cpu;
  s = CpuState{};
  s.SP = 0x2000;
  s.PC = pc;
  s.CpuEnabled = 1;
  return s;
}

// Stores bytes straight into memory from address on (any region, bypassing the bus).
// What the run loop decoded of the code is dropped with it.
inline void Poke(Machine& m, uint32_t address, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) m.EmuMemory[address++ & AddressMask] = b;
  DropDecodedCode(m);
}

// Runs exactly one instruction of the machine's CPU: a budget of 1 lets the loop through once.
inline void Step(Machine& m) {
  m.Cpu.BudgetReload = 0;
  m.Cpu.BudgetCounter = 1;
  RunCpu(m);
}

inline uint32_t HookCallsTotal(const Machine& m) {
  uint32_t total = 0;
  for (uint32_t count : m.UnimplementedCounts) total += count;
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

inline void Store(Machine& m, uint32_t at, const std::vector<uint8_t>& values) {
  for (uint8_t v : values) m.EmuMemory[at++ & AddressMask] = v;
  DropDecodedCode(m);
}

inline void ExpectRegister(const char* name, uint32_t got, uint32_t want, uint32_t before) {
  const uint32_t expected = want == Same ? before : want;
  EXPECT_EQ(got, expected) << name << " is " << Hex(got) << ", expected " << Hex(expected);
}

inline void Place(CpuState& s, const Regs& r) {
  s.BA = r.BA;
  s.HL = r.HL;
  s.IX = r.IX;
  s.IY = r.IY;
  s.BR = r.BR;
  s.SC = r.SC;
  s.SP = r.SP;
}

// Each case on a machine of its own.
inline void RunCase(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::unique_ptr<Machine> machine = NewMachine();
  Machine& m = *machine;
  CpuState& s = Fresh(m, c.pc);
  Place(s, c.in);
  s.LastResult = 0x5EED;
  for (const Bytes& b : c.mem) Store(m, b.at, b.values);
  Store(m, c.pc, c.code);
  // Memory after the step, for comparing the whole address space.
  std::vector<uint8_t> expectedMemory(m.EmuMemory, m.EmuMemory + EmuMemorySize);
  for (const Bytes& b : c.writes) {
    uint32_t at = b.at;
    for (uint8_t v : b.values) expectedMemory[at++ & AddressMask] = v;
  }

  Step(m);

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
    if (m.EmuMemory[a] != expectedMemory[a]) {
      ADD_FAILURE() << "memory " << Hex(a) << " is " << Hex(m.EmuMemory[a]) << ", expected "
                    << Hex(expectedMemory[a]);
      ++reported;
    }
  }
  for (uint32_t code = 0; code < 0x10000; ++code) {
    const uint32_t expected = static_cast<int32_t>(code) == c.unimplemented ? 1 : 0;
    EXPECT_EQ(m.UnimplementedCounts[code], expected) << "UnimplementedOpcode(" << Hex(code) << ")";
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
