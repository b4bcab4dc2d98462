// SPDX-License-Identifier: MIT
// The ALU and the flag rules: the 8-bit and 16-bit operations that the three opcode pages
// share, each forming its result in 32 bits, keeping it in LastResult and setting the
// flags by its rule.
#pragma once

#include <cstdint>

#include "cpu/cpu_state.h"

// ---- Overflow tests on 8-bit values ----

// Set when a and b have the same sign and r the other: then r differs in sign from both.
ZV_INLINE uint32_t OverflowAdd(uint32_t a, uint32_t b, uint32_t r) { return (((a ^ r) & (b ^ r)) >> 7) & 1; }
// Set when a and b differ in sign and r has the sign of a.
ZV_INLINE uint32_t OverflowSub(uint32_t a, uint32_t b, uint32_t r) { return (((a ^ b) & (b ^ r)) >> 7) & 1; }

// ---- Flag rules. r is unreduced unless the rule says otherwise. ----

// Z, C and N of an 8-bit result by its low nine bits: Z from bits 0-7, N from bit 7, C from
// bit 8. An addition's r (0 .. 0x1FF) carried exactly when bit 8 is set; a subtraction's
// (-0x100 .. 0xFF) borrowed exactly when bit 8 is set, so its C is this C inverted.
struct FlagTable9 {
  uint8_t flags[0x200];
};
inline constexpr FlagTable9 ZcnOf9Bits = [] {
  FlagTable9 table = {};
  for (uint32_t r = 0; r < 0x200; ++r) {
    table.flags[r] = static_cast<uint8_t>(((r & 0xFF) == 0 ? FlagZ : 0) | ((r & 0x100) ? FlagC : 0) |
                                          ((r & 0x80) ? FlagN : 0));
  }
  return table;
}();

ZV_INLINE uint32_t Zcn(uint32_t r) { return ZcnOf9Bits.flags[r & 0x1FF]; }

// C set when r > 0xFF.
template <class State>
ZV_INLINE void FlagsAdd8(State& s, uint32_t a, uint32_t b, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | Zcn(r) | (OverflowAdd(a, b, r) << 2);
}

// C means no borrow: set unless r has a bit above bit 7.
template <class State>
ZV_INLINE void FlagsSub8(State& s, uint32_t a, uint32_t b, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (Zcn(r) ^ FlagC) | (OverflowSub(a, b, r) << 2);
}

// The one-byte page's CP: as FlagsSub8 with V cleared.
template <class State>
ZV_INLINE void FlagsCmp8(State& s, uint32_t r) { s.SC = (s.SC & ~FlagsZCVN) | (Zcn(r) ^ FlagC); }

// r is a byte.
template <class State>
ZV_INLINE void FlagsLogic8(State& s, uint32_t r) { s.SC = (s.SC & ~(FlagZ | FlagN)) | Zcn(r); }

template <class State>
ZV_INLINE void FlagsTest8(State& s, uint32_t r) { s.SC = (s.SC & ~(FlagZ | FlagC)) | (r == 0 ? FlagZ : 0); }

// BIT [BR:ll],#nn's own rule: Z from r, C cleared, N set by bit 7 of r but never cleared
// by it, V kept.
template <class State>
ZV_INLINE void FlagsTestBR8(State& s, uint32_t r) {
  s.SC = (s.SC & ~(FlagZ | FlagC)) | (r == 0 ? FlagZ : 0) | ((r & 0x80) ? FlagN : 0);
}

// INC and DEC take the stored, reduced result.
template <class State>
ZV_INLINE void FlagsInc8(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | Zcn(r) | (r == 0 ? FlagC : 0);
}

template <class State>
ZV_INLINE void FlagsDec8(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | Zcn(r) | (r != 0xFF ? FlagC : 0);
}

// r is at most 0x1FFFF: C is bit 16, N bit 15.
template <class State>
ZV_INLINE void FlagsAdd16(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFFFF) == 0 ? FlagZ : 0) | ((r >> 15) & FlagC) | ((r >> 12) & FlagN);
}

template <class State>
ZV_INLINE void FlagsSub16(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFFFF) == 0 ? FlagZ : 0) | ((r >> 16) == 0 ? FlagC : 0) |
         (((r >> 15) & 1) << 3);
}

template <class State>
ZV_INLINE void FlagsInc16(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? (FlagZ | FlagC) : 0) | (((r >> 15) & 1) << 3);
}

template <class State>
ZV_INLINE void FlagsDec16(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? FlagZ : 0) | (r != 0xFFFF ? FlagC : 0) | (((r >> 15) & 1) << 3);
}

// r is the 8-bit result, carry the bit that left the operand. SLA and most SRA forms clear
// V; the other shifts and rotates leave it as it was.
template <class State>
ZV_INLINE void FlagsShift8(State& s, uint32_t r, uint32_t carry, bool clearV) {
  const uint32_t kept = clearV ? ~FlagsZCVN : ~(FlagZ | FlagC | FlagN);
  s.SC = (s.SC & kept) | Zcn(r) | ((carry & 1) << 1);
}

// r is the 16-bit product or quotient; C and V always end up clear.
template <class State>
ZV_INLINE void FlagsMulDiv16(State& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? FlagZ : 0) | (((r >> 15) & 1) << 3);
}

template <class State>
ZV_INLINE uint32_t CarryIn(const State& s) { return (s.SC >> 1) & 1; }

// ---- The ALU ----

// The first eight are in the order that three bits of an arithmetic opcode select them.
enum class AluOp : unsigned {
  Add, Adc, Sub, Sbc, And, Or, Cp, Xor,
  CpV,          // the CE page's compare: flags of the subtraction, V included
  Bit,          // an AND whose result is only tested
  SbcAddCarry,  // the CF page's SBC HL: a subtraction that adds C
};

// True for the operations whose result the instruction stores.
constexpr bool AluStores(AluOp op) { return op != AluOp::Cp && op != AluOp::CpV && op != AluOp::Bit; }

// a Op b on bytes: r formed in 32 bits and kept in LastResult, the flags set by the
// operation's rule, the stored byte returned. ADC and SBC take C as found, so an SBC after a
// SUB that did not borrow subtracts one more. CP forms a - b for the flags alone.
template <AluOp Op, class State>
ZV_INLINE uint32_t Alu8(State& s, uint32_t a, uint32_t b) {
  uint32_t r;
  if constexpr (Op == AluOp::Add) r = a + b;
  else if constexpr (Op == AluOp::Adc) r = a + b + CarryIn(s);
  else if constexpr (Op == AluOp::Sub || Op == AluOp::Cp || Op == AluOp::CpV) r = a - b;
  else if constexpr (Op == AluOp::Sbc) r = a - b - CarryIn(s);
  else if constexpr (Op == AluOp::And || Op == AluOp::Bit) r = a & b;
  else if constexpr (Op == AluOp::Or) r = a | b;
  else if constexpr (Op == AluOp::Xor) r = a ^ b;
  else static_assert(Op == AluOp::Add, "no 8-bit form");
  s.LastResult = r;
  if constexpr (Op == AluOp::Add || Op == AluOp::Adc) FlagsAdd8(s, a, b, r);
  else if constexpr (Op == AluOp::Sub || Op == AluOp::Sbc || Op == AluOp::CpV) FlagsSub8(s, a, b, r);
  else if constexpr (Op == AluOp::Cp) FlagsCmp8(s, r);
  else if constexpr (Op == AluOp::Bit) FlagsTest8(s, r);
  else FlagsLogic8(s, r);
  return r & 0xFF;
}

// a Op b on 16-bit values (the page byte is not part of them), as Alu8.
template <AluOp Op, class State>
ZV_INLINE uint32_t Alu16(State& s, uint32_t a, uint32_t b) {
  uint32_t r;
  if constexpr (Op == AluOp::Add) r = a + b;
  else if constexpr (Op == AluOp::Adc) r = a + b + CarryIn(s);
  else if constexpr (Op == AluOp::Sub || Op == AluOp::Cp) r = a - b;
  else if constexpr (Op == AluOp::Sbc) r = a - b - CarryIn(s);
  else if constexpr (Op == AluOp::SbcAddCarry) r = a - b + CarryIn(s);
  else static_assert(Op == AluOp::Add, "no 16-bit form");
  s.LastResult = r;
  if constexpr (Op == AluOp::Add || Op == AluOp::Adc) FlagsAdd16(s, r);
  else FlagsSub16(s, r);
  return r & 0xFFFF;
}

// INC and DEC on 8 or 16 bits: a + 1 or a - 1 unreduced in LastResult, the flags from
// the stored, reduced value, which is returned.
template <bool Increment, unsigned Bits, class State>
ZV_INLINE uint32_t IncDec(State& s, uint32_t a) {
  constexpr uint32_t mask = (1u << Bits) - 1;
  s.LastResult = Increment ? a + 1 : a - 1;
  const uint32_t r = s.LastResult & mask;
  if constexpr (Bits == 8) Increment ? FlagsInc8(s, r) : FlagsDec8(s, r);
  else Increment ? FlagsInc16(s, r) : FlagsDec16(s, r);
  return r;
}

// In the order that CE 80-9F select them, four opcodes each.
enum class ShiftOp : unsigned { Sla, Sll, Sra, Srl, Rl, Rlc, Rr, Rrc };

// A shift or rotate of the byte x: the unreduced result in LastResult, the stored byte
// returned. RL and RR shift in C as the instruction finds it.
template <ShiftOp Op, bool ClearV, class State>
ZV_INLINE uint32_t Shift8(State& s, uint32_t x) {
  constexpr bool left = Op == ShiftOp::Sla || Op == ShiftOp::Sll || Op == ShiftOp::Rl || Op == ShiftOp::Rlc;
  uint32_t r;
  if constexpr (Op == ShiftOp::Sla || Op == ShiftOp::Sll) r = x << 1;
  else if constexpr (Op == ShiftOp::Sra) r = (x >> 1) | (x & 0x80);
  else if constexpr (Op == ShiftOp::Srl) r = x >> 1;
  else if constexpr (Op == ShiftOp::Rl) r = (x << 1) | CarryIn(s);
  else if constexpr (Op == ShiftOp::Rlc) r = (x << 1) | (x >> 7);
  else if constexpr (Op == ShiftOp::Rr) r = (x >> 1) | (CarryIn(s) << 7);
  else r = (x >> 1) | ((x & 1) << 7);
  s.LastResult = r;
  FlagsShift8(s, r & 0xFF, left ? x >> 7 : x & 1, ClearV);
  return r & 0xFF;
}
