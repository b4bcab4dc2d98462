// The CPU record, the run loop and the hook for instructions that are not carried out.
#include "cpu/cpu.h"

#include <cstring>

CpuState Cpu;

uint32_t UnimplementedCounts[0x10000] = {};

void UnimplementedOpcode(int32_t code) { ++UnimplementedCounts[static_cast<uint32_t>(code) & 0xFFFF]; }

void ClearUnimplementedCounts() { std::memset(UnimplementedCounts, 0, sizeof UnimplementedCounts); }

uint32_t RunCpu(CpuState& s) {
  if (!s.CpuEnabled) return s.PC;
  while (s.BudgetCounter > 0) {
    uint8_t opcode = ReadMemory(s.PC);
    s.PC = s.PC + 1;
    s.BudgetCounter -= 4;  // every instruction costs 4, prefixed ones too
    ExecuteMainPage(s, opcode);
    s.PC &= AddressMask;
  }
  s.BudgetCounter += s.BudgetReload;  // an overrun carries into the next slice
  return s.PC;
}
