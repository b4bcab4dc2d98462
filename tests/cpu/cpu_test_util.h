// Helpers for CPU tests: a clean machine, bytes placed in memory, one instruction run.
#pragma once

#include <cstring>
#include <initializer_list>

#include "cpu/cpu.h"

namespace cputest {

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

}  // namespace cputest
