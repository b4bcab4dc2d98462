// A stand-in for the CPU's instruction-at-a-time instance until it lands in cpu/: the same
// interface, one instruction run through RunCpu with a budget of 1 and no reload, and an
// empty bus record (so watchpoints see nothing yet).
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

enum class BusAccessKind : uint8_t { CodeFetch, DataRead, DataWrite };

struct BusAccess {
  BusAccessKind kind;
  uint32_t address;
  uint8_t value;
};

constexpr uint32_t MaxBusAccesses = 16;

struct BusRecord {
  uint32_t count = 0;
  BusAccess accesses[MaxBusAccesses] = {};

  const BusAccess* begin() const { return accesses; }
  const BusAccess* end() const { return accesses + count; }
};

inline bool StepInstruction(CpuState& s, BusRecord& record) {
  record.count = 0;
  if (!s.CpuEnabled) return false;
  const int32_t reload = s.BudgetReload;
  const int32_t counter = s.BudgetCounter;
  s.BudgetReload = 0;
  s.BudgetCounter = 1;
  RunCpu(s);
  s.BudgetReload = reload;
  s.BudgetCounter = counter - 4;
  return true;
}
