// SPDX-License-Identifier: MIT
// The CPU one instruction at a time, with the instruction's bus traffic: a second instance
// of the opcode pages for debugging. The run loop (cpu.h) does not use it and pays nothing
// for it.
#pragma once

#include <cstdint>

#include "cpu/cpu_state.h"

enum class BusAccessKind : uint8_t {
  CodeFetch,  // an opcode or operand byte
  DataRead,   // a data byte, stack pops included
  DataWrite,  // a data store, stack pushes included, also where the bus drops it
};

// One access, in the order the instruction made it.
struct BusAccess {
  BusAccessKind kind;
  uint32_t address;  // as the instruction formed it and the bus received it, before any fold
                     // to 20 bits: 0x100000 for the operand after PC 0xFFFFF, 0x10xxxx for
                     // [HL] with EP 0x10
  uint8_t value;     // the byte the bus returned, or the byte handed to it to store
};

// Room for the largest instruction: PUSH ALE and POP ALE, two code bytes and twelve
// stack bytes.
constexpr uint32_t MaxBusAccesses = 16;

// The bus traffic of one instruction. Fixed size: filling it allocates nothing.
struct BusRecord {
  uint32_t count = 0;
  BusAccess accesses[MaxBusAccesses] = {};

  const BusAccess* begin() const { return accesses; }
  const BusAccess* end() const { return accesses + count; }
};

// Runs exactly one instruction of the machine's CPU as RunCpu's loop does for each: the opcode fetch, the cost
// taken from BudgetCounter, the handler, PC folded to 20 bits. BudgetCounter is not
// tested and BudgetReload is not added back. record is emptied, then holds every access
// of the instruction. Returns false, with nothing run and the record empty, when the CPU
// is not enabled.
//
// A slice run as
//   CpuState& s = m.Cpu;
//   if (s.CpuEnabled) { while (s.BudgetCounter > 0) StepInstruction(m, record);
//                       s.BudgetCounter += s.BudgetReload; }
// ends in exactly the state, memory and counts that RunCpu(m) would leave; the steps may be
// spread over as many calls as a debugger likes, stopping between any two.
bool StepInstruction(Machine& m, BusRecord& record);
