// SPDX-License-Identifier: MIT
// The run loop: every entry of the three opcode pages as a block of its own that ends by
// fetching and dispatching the next instruction.
#include "cpu/cpu.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "cpu/instruction_table.h"
#include "cpu/operands.h"
#include "cpu/page_main.h"

// How the blocks are reached. With ZV_THREADED (GCC and Clang, unless the build asks for the
// portable form) each block jumps through a table of label addresses straight to the next
// one, so that every entry has a dispatch jump of its own to predict. Otherwise one switch
// over the blocks in a loop.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(ZANTIVAR_PORTABLE_DISPATCH)
#define ZV_THREADED 1
#else
#define ZV_THREADED 0
#endif

namespace {

// The run loop's blocks, by number: the decode step (0, so that memory all zero is an
// entry not decoded yet), the 768 entries of the three pages (1 + page * 256 + the
// opcode), the path that fetches from memory, and the loops that wait (below).
constexpr uint16_t DecodeBlock = 0;
constexpr uint16_t PageBlocks = 1;
constexpr uint16_t FromMemoryBlock = PageBlocks + 0x300;
constexpr uint16_t CountdownBlock = FromMemoryBlock + 1;
constexpr uint16_t PollBlocks = CountdownBlock + 1;

// Two loops that programs wait in, each decoded at its first instruction:
// - the countdown, DJR NZ to itself: B counts down, nothing else changes;
// - the poll, LD A,[BR:ll], then AND A,#nn, CP A,#nn or BIT A,#nn, then JRS C, NC, Z or
//   NZ back to the load: nothing writes memory during a slice but the CPU, so once a pass
//   has gone round, every further pass reads the same byte and leaves the same registers.
// Their blocks run them for as many passes as the budget allows at once, ending where the
// instructions one by one would end. The poll's block is PollBlocks + 4 * the test's
// position in ZV_EACH_POLL_TEST + the condition.
#define ZV_EACH_POLL_TEST(X, arg) X(arg, 22) X(arg, 32) X(arg, 96)
constexpr uint8_t PollTests[] = {0x22, 0x32, 0x96};
// The fold: PC one past the top (an instruction that ends at 0xFFFFF), folded to 0 and
// dispatched again.
constexpr uint16_t FoldBlock = PollBlocks + 4 * sizeof PollTests;
constexpr uint16_t BlockCount = FoldBlock + 1;
// Every PC that an instruction forms by a jump, call or return is folded to 20 bits where it
// is formed; going on from one, PC reaches at most 0x100000 (an instruction at the top of
// the decoded range, 0xFFFFC, four bytes long; one past it, through the bus, ends folded).
// The decoded form's entries past the top lead to the fold, so that the dispatch need not
// fold PC itself: that fold lay on the chain from one PC to the next of every instruction.
constexpr uint32_t EntriesPastTheTop = 8;
[[maybe_unused]] constexpr uint32_t PollTestPosition(uint8_t test) {
  uint32_t i = 0;
  while (PollTests[i] != test) ++i;
  return i;
}

// An instruction that starts at pc has all its bytes (up to four) in memory that the bus
// never writes: the low area below RAM, or the cartridge area up to 0xFFFFC. Its decoded
// form then holds for as long as the image stays loaded.
constexpr uint32_t LastDecodableLowAddress = RamStart - 4;
ZV_INLINE bool Decodable(uint32_t pc) {
  return pc - CartridgeStart <= LastDirectCodeAddress - CartridgeStart || pc <= LastDecodableLowAddress;
}

// One instruction of code that cannot change, in the form the run loop decodes it into on
// its first execution there: the number of the block that carries it out. 0: not decoded
// yet.
struct DecodedInstruction {
  uint16_t Block = 0;
};

}  // namespace

// The machine's decoded code: with the threaded dispatch the blocks' label addresses first,
// then an entry per address. The dispatch reaches both from the one pointer it loads
// (`jmp *blocks[area->Entries[PC]]` in one addressing form), so that the table of label
// addresses takes no machine register of its own for the whole run loop.
struct DecodedCodeArea {
  const void* Blocks[BlockCount];
  DecodedInstruction Entries[EmuMemorySize + EntriesPastTheTop];
};

namespace {

// The decoded form of the instruction at pc (which must be folded to 20 bits).
DecodedInstruction Decode(const Machine& m, uint32_t pc) {
  DecodedInstruction d;
  if (!Decodable(pc)) {
    d.Block = FromMemoryBlock;  // RAM, the I/O block, the top: fetched every time
    return d;
  }
  const uint8_t op = m.EmuMemory[pc];
  if (op == 0xCE || op == 0xCF) {
    d.Block = static_cast<uint16_t>(PageBlocks + (op == 0xCE ? 0x100 : 0x200) + m.EmuMemory[pc + 1]);
    return d;
  }
  d.Block = PageBlocks + op;
  if (op == 0xF5 && m.EmuMemory[pc + 1] == 0xFF) {  // DJR NZ to itself
    d.Block = CountdownBlock;
  } else if (op == 0x44 && Decodable(pc + 4) && m.EmuMemory[pc + 4] >= 0xE4 && m.EmuMemory[pc + 4] <= 0xE7 &&
             m.EmuMemory[pc + 5] == 0xFB) {  // LD A,[BR:ll]; a test; JRS cc back to the load
    for (uint32_t i = 0; i < sizeof PollTests; ++i) {
      if (m.EmuMemory[pc + 2] == PollTests[i])
        d.Block = static_cast<uint16_t>(PollBlocks + 4 * i + (m.EmuMemory[pc + 4] - 0xE4));
    }
  }
  return d;
}

// The machine's decoded code, made on first use: every entry zero, to be decoded; the
// blocks' addresses from the run loop's table (none with the portable dispatch).
void MakeDecodedCode(Machine& m, const void* const* blocks) {
  if (m.DecodedCode) return;
  auto* area = static_cast<DecodedCodeArea*>(std::calloc(1, sizeof(DecodedCodeArea)));
  if (area == nullptr) throw std::bad_alloc();
  if (blocks != nullptr) std::copy(blocks, blocks + BlockCount, area->Blocks);
  for (uint32_t i = 0; i < EntriesPastTheTop; ++i) area->Entries[EmuMemorySize + i].Block = FoldBlock;
  m.DecodedCode.reset(area);
}

}  // namespace

#if ZV_THREADED
#define ZV_LABEL_ADDRESS(page, hh) &&page##_##hh,
#define ZV_ENTRY(page, base, hh) page##_##hh:
#define ZV_GO(block) goto *m.DecodedCode->Blocks[block]
#define ZV_GO_FROM(area, block) goto *(area)->Blocks[block]
#else
#define ZV_ENTRY(page, base, hh) case PageBlocks + (base) + 0x##hh:
#define ZV_GO_FROM(area, number) \
  do {                           \
    (void)(area);                \
    ZV_GO(number);               \
  } while (false)
#define ZV_GO(number)  \
  do {                 \
    block = (number);  \
    goto dispatch;     \
  } while (false)
#endif
#define ZV_DISPATCH(page, base, op) ZV_GO(PageBlocks + (base) + (op))

// Takes the next instruction's cost and leaves when the budget was spent. `left` is the
// budget plus one instruction's cost, less one: an instruction runs while the budget is
// above 0, that is while `left` stays at or above 0 once the cost is taken.
#define ZV_TAKE_COST                           \
  do {                                         \
    left -= InstructionCost;                   \
    if (left < 0) goto done;                   \
  } while (false)

// The next instruction, its cost taken, through its decoded form: PC (at most 0x100000,
// see EntriesPastTheTop) moved over the opcode (and prefix), and the instruction's block
// run, or the decode step, or the fetch from memory, or the fold.
#define ZV_DISPATCH_DECODED                                   \
  do {                                                        \
    const DecodedCodeArea* const area = m.DecodedCode.get();  \
    const uint32_t decoded = area->Entries[s.PC].Block;       \
    s.PC += 1;                                                \
    ZV_GO_FROM(area, decoded);                                \
  } while (false)

// The end of every block.
#define ZV_NEXT_INSTRUCTION                      \
  do {                                           \
    ZV_TAKE_COST;                                \
    ZV_DISPATCH_DECODED;                         \
  } while (false)

// A one-byte page entry; 0xCE and 0xCF dispatch on their second byte (where the code comes
// from memory: a decoded prefix goes straight to its page's entry).
#define ZV_MAIN_BLOCK(unused, hh)                                      \
  ZV_ENTRY(main, 0x000, hh) {                                          \
    if constexpr (0x##hh == 0xCE) {                                    \
      ZV_DISPATCH(ce, 0x100, bus.Code(s.PC));                          \
    } else if constexpr (0x##hh == 0xCF) {                             \
      ZV_DISPATCH(cf, 0x200, bus.Code(s.PC));                          \
    } else {                                                           \
      MainPage::Execute<0x##hh>(s, bus);                               \
      ZV_NEXT_INSTRUCTION;                                             \
    }                                                                  \
  }
#define ZV_CE_BLOCK(unused, hh)          \
  ZV_ENTRY(ce, 0x100, hh) {              \
    s.PC += 1;                           \
    CePage::Execute<0x##hh>(s, bus);     \
    ZV_NEXT_INSTRUCTION;                 \
  }
#define ZV_CF_BLOCK(unused, hh)          \
  ZV_ENTRY(cf, 0x200, hh) {              \
    s.PC += 1;                           \
    CfPage::Execute<0x##hh>(s, bus);     \
    ZV_NEXT_INSTRUCTION;                 \
  }

// The poll (see PollBlocks): the load, the test and the branch, each with its cost, so that
// the run may stop between any two; once the branch has gone back, the whole passes that
// the budget still allows are taken at once (but where the byte read is one of the bus's
// two special registers, whose value comes from outside the CPU), and the instructions one
// by one end the slice as they would have.
#if ZV_THREADED
#define ZV_POLL_ENTRY(test, cc) poll_##test##_##cc:
#define ZV_POLL_LABELS(unused, test) &&poll_##test##_0, &&poll_##test##_1, &&poll_##test##_2, &&poll_##test##_3,
#else
#define ZV_POLL_ENTRY(test, cc) case PollBlocks + 4 * PollTestPosition(0x##test) + cc:
#endif
#define ZV_POLL_ONE(test, cc)                                                          \
  ZV_POLL_ENTRY(test, cc) {                                                            \
    const uint32_t address = AddrBR(s, bus);                                           \
    MainPage::Execute<0x44>(s, bus);                                                   \
    ZV_TAKE_COST;                                                                      \
    s.PC += 1;                                                                         \
    MainPage::Execute<0x##test>(s, bus);                                               \
    ZV_TAKE_COST;                                                                      \
    s.PC += 1;                                                                         \
    if (!main_page::Condition<cc>(s)) {                                                \
      s.PC += 1;                                                                       \
      ZV_NEXT_INSTRUCTION;                                                             \
    }                                                                                  \
    s.PC = Rel8Target(s, bus);                                                         \
    if ((address | 0xAD) != (RegLcdData | 0xAD)) left -= 3 * InstructionCost * (left / (3 * InstructionCost)); \
    ZV_NEXT_INSTRUCTION;                                                               \
  }
#define ZV_POLL_BLOCKS(unused, test) ZV_POLL_ONE(test, 0) ZV_POLL_ONE(test, 1) ZV_POLL_ONE(test, 2) ZV_POLL_ONE(test, 3)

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
  static const void* const blockTable[BlockCount] = {
      &&decode, ZV_EACH_OPCODE(ZV_LABEL_ADDRESS, main) ZV_EACH_OPCODE(ZV_LABEL_ADDRESS, ce) ZV_EACH_OPCODE(ZV_LABEL_ADDRESS, cf)
      &&from_memory, &&countdown, ZV_EACH_POLL_TEST(ZV_POLL_LABELS, _) &&fold};
  static_assert(DecodeBlock == 0 && PageBlocks == 1, "the table's order");
  MakeDecodedCode(m, blockTable);
#else
  MakeDecodedCode(m, nullptr);
  uint32_t block = 0;
#endif
  int64_t left = int64_t{state.BudgetCounter} + InstructionCost - 1;
  ZV_TAKE_COST;
  {
  next:  // the cost taken; PC as the last instruction left it
    ZV_DISPATCH_DECODED;
#if !ZV_THREADED
  dispatch:
    switch (block) {
      case DecodeBlock:
        goto decode;
      case FromMemoryBlock:
        goto from_memory;
      case CountdownBlock:
        goto countdown;
      case FoldBlock:
        goto fold;
#endif
      ZV_EACH_OPCODE(ZV_MAIN_BLOCK, _)
      ZV_EACH_OPCODE(ZV_CE_BLOCK, _)
      ZV_EACH_OPCODE(ZV_CF_BLOCK, _)
      ZV_EACH_POLL_TEST(ZV_POLL_BLOCKS, _)
#if !ZV_THREADED
#if defined(__GNUC__) || defined(__clang__)
      default:
        __builtin_unreachable();  // every block number comes from Decode or a page: no range test
#endif
    }
#endif
  decode:  // PC one past the instruction, as the dispatch left it; its entry filled, then run
    {
      s.PC -= 1;
      const DecodedInstruction decoded = Decode(m, s.PC);
      m.DecodedCode->Entries[s.PC] = decoded;
      s.PC += 1;
      ZV_GO(decoded.Block);
    }
  countdown: {  // DJR NZ to itself, PC at its displacement, its cost taken
    const uint32_t b = RegB(s);
    const int64_t runs = b == 0 ? 256 : b;             // until B is 0, this one included
    const int64_t allowed = 1 + left / InstructionCost;  // this one and those the budget allows
    if (runs <= allowed) {
      left -= InstructionCost * (runs - 1);
      SetB(s, 0);
      s.PC += 1;
      ZV_NEXT_INSTRUCTION;
    }
    SetB(s, b - static_cast<uint32_t>(allowed));
    left -= InstructionCost * allowed;  // below 0: the slice ends with PC at the DJR
    s.PC -= 1;
    goto done;
  }
  fold:  // PC one past an entry past the top (as the dispatch left it): folded, and the instruction there run
    s.PC = (s.PC - 1) & AddressMask;
    ZV_DISPATCH_DECODED;
  from_memory:  // RAM, the I/O block, the top: the opcode fetched each time (PC as at decode)
    s.PC -= 1;
    if (!DirectCodeFetch(s.PC)) {
      // Every byte through the bus, out of line: the I/O block and the top.
      PutRegisters(s, record);
      ExecuteExactly(m, record);
      TakeRegisters(s, record);
      ZV_TAKE_COST;
      goto next;
    }
    {
      const uint8_t first = bus.Code(s.PC);
      s.PC += 1;
      ZV_DISPATCH(main, 0x000, first);
    }
  }
done:
  PutRegisters(s, record);
  record.PC &= AddressMask;  // PC as the last instruction left it: 0x100000 after one that ends at the top
  // What the slice left (0, or below 0 after an overrun) plus the reload. The frame driver
  // sets both fields afresh before every slice, so none of it reaches the next one; a caller
  // can read from it how much the run spent.
  record.BudgetCounter = static_cast<int32_t>(left + 1) + record.BudgetReload;
  state = record;
  return state.PC;
}
