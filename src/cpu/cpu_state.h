// The CPU's register record and the hook for instructions that are not carried out: what
// the opcode pages work on. The run loop (cpu.h) and the debug step (debug_step.h) sit
// above the pages and drive them.
#pragma once

#include <cstdint>

// The one CPU of the machine. Page registers live above the 16-bit registers:
// EP in bits 16-23 of HL, XP in bits 16-23 of IX, YP in bits 16-23 of IY.
struct CpuState {
  uint32_t BA = 0;          // A in bits 0-7, B in bits 8-15
  uint32_t HL = 0;          // L, H, EP
  uint32_t IX = 0;          // IX, XP
  uint32_t IY = 0;          // IY, YP
  uint32_t BR = 0;          // BR times 256
  uint32_t SC = 0;          // flags in bits 0-7
  uint32_t SP = 0;          // 16-bit stack pointer, stack in page 0
  uint32_t PC = 0;          // 20-bit flat program counter
  uint32_t LastResult = 0;  // unreduced result of the current instruction's arithmetic
  int32_t BudgetReload = 0;
  int32_t BudgetCounter = 0;
  uint8_t CpuEnabled = 0;   // RunCpu executes nothing while 0
};

// The machine's CPU. Run by the emulation thread; reset by the user-interface thread
// under SliceLock.
extern CpuState Cpu;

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
// page, 0xCE00 or 0xCF00 plus the second byte on the extension pages. It only counts.
void UnimplementedOpcode(int32_t code);

// How often each code reached UnimplementedOpcode, indexed by the code. Emulation thread;
// read for diagnostics while the machine does not run.
extern uint32_t UnimplementedCounts[0x10000];
void ClearUnimplementedCounts();
