// SPDX-License-Identifier: MIT
// The run loop: every entry of the three opcode pages as a block of its own that ends by
// fetching and dispatching the next instruction.
#include "cpu/cpu.h"

#include "cpu/operands.h"
#include "cpu/page_main.h"

// How the blocks are reached. With ZV_THREADED (GCC and Clang, unless the build asks for the
// portable form) each block jumps through a table of label addresses straight to the next
// one, so that every entry has a dispatch jump of its own to predict. Otherwise one switch
// over the 768 entries in a loop.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZANTIVAR_PORTABLE_DISPATCH)
#define ZV_THREADED 1
#else
#define ZV_THREADED 0
#endif

#if ZV_THREADED
#define ZV_LABEL_ADDRESS(page, hh) &&page##_##hh,
#define ZV_ENTRY(page, base, hh) page##_##hh:
#define ZV_DISPATCH(page, base, op) goto *page##Table[op]
#else
#define ZV_ENTRY(page, base, hh) case (base) + 0x##hh:
#define ZV_DISPATCH(page, base, op) \
  do {                              \
    entry = (base) + (op);          \
    goto dispatch;                  \
  } while (false)
#endif

// Takes the next instruction's cost and leaves when the budget was spent. `left` is the
// budget plus one instruction's cost, less one: an instruction runs while the budget is
// above 0, that is while `left` stays at or above 0 once the cost is taken.
#define ZV_TAKE_COST                           \
  do {                                         \
    left -= InstructionCost;                   \
    if (left < 0) goto done;                   \
  } while (false)

// The end of every block: the next instruction's cost, then its opcode fetched and its
// block run. A PC past the top (not yet folded to 20 bits), or one where the code must come
// through the bus, goes the exact way.
#define ZV_NEXT_INSTRUCTION                      \
  do {                                           \
    ZV_TAKE_COST;                                \
    if (!DirectCodeFetch(s.PC)) goto exact;      \
    const uint8_t next = bus.Code(s.PC);         \
    s.PC += 1;                                   \
    ZV_DISPATCH(main, 0x000, next);              \
  } while (false)

// A one-byte page entry; 0xCE and 0xCF dispatch on their second byte.
#define ZV_MAIN_BLOCK(unused, hh)                                      \
  ZV_ENTRY(main, 0x000, hh) {                                          \
    if constexpr (0x##hh == 0xCE) {                                    \
      ZV_DISPATCH(ce, 0x100, FetchSecondByte(s, bus));                 \
    } else if constexpr (0x##hh == 0xCF) {                             \
      ZV_DISPATCH(cf, 0x200, FetchSecondByte(s, bus));                 \
    } else {                                                           \
      MainPage::Execute<0x##hh>(s, bus);                               \
      ZV_NEXT_INSTRUCTION;                                             \
    }                                                                  \
  }
#define ZV_CE_BLOCK(unused, hh)          \
  ZV_ENTRY(ce, 0x100, hh) {              \
    CePage::Execute<0x##hh>(s, bus);     \
    ZV_NEXT_INSTRUCTION;                 \
  }
#define ZV_CF_BLOCK(unused, hh)          \
  ZV_ENTRY(cf, 0x200, hh) {              \
    CfPage::Execute<0x##hh>(s, bus);     \
    ZV_NEXT_INSTRUCTION;                 \
  }

namespace {

// The run loop's registers, a record of their own whose address never escapes, so that
// the compiler may keep them in machine registers (through a reference, every store into
// the machine's memory could alias them). The machine itself is reached through one
// pointer that takes a machine register of its own, so not every register fits: with GCC
// the six that nearly every instruction works on are members, and BR, SP and the last
// result are fields of the run loop's copy of the machine's record, reached through
// references (all nine members spilled the others around every block: cpu/alu ran at 0.56
// of the speed it has this way). Clang, with every register a member, kept A, B, the flags
// and PC in memory; for it only the four that nearly every instruction works on are
// members.
#if defined(__clang__)
struct RunState {
  uint32_t BA, HL, SC, PC;
  uint32_t& IX;
  uint32_t& IY;
  uint32_t& BR;
  uint32_t& SP;
  uint32_t& LastResult;
};
#else
struct RunState {
  uint32_t BA, HL, SC, PC, IX, IY;
  uint32_t& BR;
  uint32_t& SP;
  uint32_t& LastResult;
};
#endif

// The registers from the run loop's own into a machine record, and back.
inline void PutRegisters(const RunState& s, CpuState& record) {
  record.BA = s.BA;
  record.HL = s.HL;
  record.SC = s.SC;
  record.PC = s.PC;
  record.IX = s.IX;
  record.IY = s.IY;
  record.BR = s.BR;
  record.SP = s.SP;
  record.LastResult = s.LastResult;
}

inline void TakeRegisters(RunState& s, const CpuState& record) {
  s.BA = record.BA;
  s.HL = record.HL;
  s.SC = record.SC;
  s.PC = record.PC;
  s.IX = record.IX;
  s.IY = record.IY;
  s.BR = record.BR;
  s.SP = record.SP;
  s.LastResult = record.LastResult;
}

// One instruction, but for its cost, with every byte through the bus: for a PC where the
// blocks' code fetch would not be exact.
[[gnu::noinline]] void ExecuteExactly(Machine& m, CpuState& state) { ExecuteInstruction(state, PlainBus{&m}); }

}  // namespace

// flatten pulls the pages and the bus into the blocks (but in the fuzzers' build, which
// leaves the inlining to the compiler).
#if defined(ZANTIVAR_CPU_LIGHT_INLINING)
#define ZV_RUN_LOOP
#else
#define ZV_RUN_LOOP [[gnu::flatten]]
#endif
ZV_RUN_LOOP uint32_t RunCpu(Machine& m) {
  CpuState& state = m.Cpu;
  if (!state.CpuEnabled) return state.PC;
  CpuState record = state;
  RunState s{record.BA, record.HL, record.SC, record.PC, record.IX, record.IY, record.BR, record.SP, record.LastResult};
  const DirectCodeBus bus{&m};
#if ZV_THREADED
  static const void* const mainTable[256] = {ZV_EACH_OPCODE(ZV_LABEL_ADDRESS, main)};
  static const void* const ceTable[256] = {ZV_EACH_OPCODE(ZV_LABEL_ADDRESS, ce)};
  static const void* const cfTable[256] = {ZV_EACH_OPCODE(ZV_LABEL_ADDRESS, cf)};
#else
  uint32_t entry = 0;
#endif
  int64_t left = int64_t{state.BudgetCounter} + InstructionCost - 1;
  ZV_TAKE_COST;
  {
  exact:  // the cost taken; PC as the last instruction left it
    s.PC &= AddressMask;
    if (!DirectCodeFetch(s.PC)) {
      PutRegisters(s, record);
      ExecuteExactly(m, record);
      TakeRegisters(s, record);
      ZV_TAKE_COST;
      goto exact;
    }
    const uint8_t first = bus.Code(s.PC);
    s.PC += 1;
    ZV_DISPATCH(main, 0x000, first);
#if !ZV_THREADED
  dispatch:
    switch (entry) {
#endif
      ZV_EACH_OPCODE(ZV_MAIN_BLOCK, _)
      ZV_EACH_OPCODE(ZV_CE_BLOCK, _)
      ZV_EACH_OPCODE(ZV_CF_BLOCK, _)
#if !ZV_THREADED
    }
#endif
  }
done:
  PutRegisters(s, record);
  record.PC &= AddressMask;  // the last instruction's PC, which the blocks leave unfolded
  // What the slice left (0, or below 0 after an overrun) plus the reload. The frame driver
  // sets both fields afresh before every slice, so none of it reaches the next one; a caller
  // can read from it how much the run spent.
  record.BudgetCounter = static_cast<int32_t>(left + 1) + record.BudgetReload;
  state = record;
  return state.PC;
}
