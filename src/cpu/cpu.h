// SPDX-License-Identifier: MIT
// The CPU's run loop: what the machine calls. The register record and the hook are in
// cpu_state.h, the operand and addressing rules in operands.h, the ALU and the flag rules
// in alu.h, the three opcode pages in page_main.h, page_ce.h and page_cf.h.
#pragma once

#include <cstdint>

#include "bus/memory.h"  // the address space the CPU runs in, for RunCpu's callers
#include "cpu/cpu_state.h"

// Runs the machine's CPU until the slice's budget is spent, InstructionCost per instruction,
// then adds BudgetReload to what is left of BudgetCounter; returns PC. A CPU that is not
// enabled runs nothing and keeps its budget.
uint32_t RunCpu(Machine& m);
