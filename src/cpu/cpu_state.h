// SPDX-License-Identifier: MIT
// The CPU's register record and the hook for instructions that are not carried out: what
// the opcode pages work on. The run loop (cpu.h) and the debug step (debug_step.h) sit
// above the pages and drive them.
#pragma once

#include <cstdint>

#include "bus/machine.h"  // CpuState, the register record

// SC bits.
constexpr uint32_t FlagZ = 0x01;
constexpr uint32_t FlagC = 0x02;
constexpr uint32_t FlagV = 0x04;
constexpr uint32_t FlagN = 0x08;
constexpr uint32_t FlagsZCVN = 0x0F;

// On the functions that the run loop's blocks are built from, so that each block is
// straight-line code over the registers: GCC's flatten on the run loop inlines them all,
// Clang's only the calls written in the run loop itself, so for Clang they are marked
// always_inline. Not in the fuzzers' build (ZANTIVAR_CPU_LIGHT_INLINING): with their
// instrumentation, forcing every page into the run loop takes Clang over ten minutes.
#if defined(__clang__) && !defined(ZANTIVAR_CPU_LIGHT_INLINING)
#define ZV_INLINE [[gnu::always_inline]] inline
#else
#define ZV_INLINE inline
#endif

// Every instruction costs this much of the slice's budget, prefixed ones too.
constexpr int32_t InstructionCost = 4;

// The hook for instructions that are not carried out: the opcode itself on the one-byte
// page, 0xCE00 or 0xCF00 plus the second byte on the extension pages. It only counts,
// into the machine's UnimplementedCounts.
inline void UnimplementedOpcode(Machine& m, int32_t code) {
  ++m.UnimplementedCounts[static_cast<uint32_t>(code) & 0xFFFF];
}
void ClearUnimplementedCounts(Machine& m);
