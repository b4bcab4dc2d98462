// The CPU record and the hook for instructions that are not carried out.
#include "cpu/cpu_state.h"

#include <cstring>

CpuState Cpu;

uint32_t UnimplementedCounts[0x10000] = {};

void UnimplementedOpcode(int32_t code) { ++UnimplementedCounts[static_cast<uint32_t>(code) & 0xFFFF]; }

void ClearUnimplementedCounts() { std::memset(UnimplementedCounts, 0, sizeof UnimplementedCounts); }
