// The CPU record, the run loop and the hook for instructions that are not carried out.
#include "cpu/cpu.h"

#include <cstring>

CpuState Cpu;

uint32_t UnimplementedCounts[0x10000] = {};

void UnimplementedOpcode(int32_t code) { ++UnimplementedCounts[static_cast<uint32_t>(code) & 0xFFFF]; }

void ClearUnimplementedCounts() { std::memset(UnimplementedCounts, 0, sizeof UnimplementedCounts); }

// The registers are worked on in a copy whose address never escapes, so that the
// compiler may keep them in machine registers: through the reference every store into
// EmuMemory could alias them. flatten pulls the three pages and the bus into the loop.
[[gnu::flatten]] uint32_t RunCpu(CpuState& state) {
  if (!state.CpuEnabled) return state.PC;
  CpuState s = state;
  while (s.BudgetCounter > 0) {
    uint8_t opcode = ReadMemory(s.PC);
    s.PC = s.PC + 1;
    s.BudgetCounter -= 4;  // every instruction costs 4, prefixed ones too
    ExecuteMainPage(s, opcode);
    s.PC &= AddressMask;
  }
  s.BudgetCounter += s.BudgetReload;  // an overrun carries into the next slice
  state = s;
  return s.PC;
}
