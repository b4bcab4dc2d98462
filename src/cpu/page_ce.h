// SPDX-License-Identifier: MIT
// The extension page behind prefix 0xCE: indexed arithmetic and loads, shifts and rotates,
// the page registers, page-0 absolute loads, multiply and divide, and the signed branches.
#pragma once

#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cpu_state.h"
#include "cpu/opcode_page.h"
#include "cpu/operands.h"

namespace ce_page {

template <unsigned Op, class Bus, class State>
ZV_INLINE void Unimplemented(State&, Bus bus) { bus.Unimplemented(0xCE00 + Op); }

// The run of four indexed forms, by the low two bits of the second byte: [IX+dd], [IY+dd],
// [IX+L], [IY+L]. The two displaced forms consume their dd byte.
template <unsigned Op, class Bus, class State>
ZV_INLINE uint32_t IndexedAddress(State& s, Bus bus) {
  if constexpr ((Op & 3) < 2) {
    const uint32_t address = (Op & 3) == 0 ? AddrIXd(s, bus) : AddrIYd(s, bus);
    s.PC += 1;
    return address;
  } else {
    return (Op & 3) == 2 ? AddrIXL(s) : AddrIYL(s);
  }
}

// ---- 0x00-0x3F: 8-bit arithmetic and logic ----

// Bits 5-3: ADD, ADC, SUB, SBC, AND, OR, CP, XOR; CP here sets V by the subtraction rule.
// Bits 2-0: A with one of the four indexed forms, or [HL] with A, #nn, [IX], [IY]. A store
// the bus drops still sets the flags.
template <unsigned Op, class Bus, class State>
ZV_INLINE void ArithLogic(State& s, Bus bus) {
  constexpr AluOp byBits = static_cast<AluOp>(Op >> 3);
  constexpr AluOp K = byBits == AluOp::Cp ? AluOp::CpV : byBits;
  constexpr unsigned form = Op & 7;
  if constexpr (form < 4) {
    const uint32_t b = bus.Read(IndexedAddress<Op>(s, bus));
    const uint32_t r = Alu8<K>(s, RegA(s), b);
    if constexpr (AluStores(K)) SetA(s, r);
  } else {
    const uint32_t a = bus.Read(s.HL);
    uint32_t b;
    if constexpr (form == 4) {
      b = RegA(s);
    } else if constexpr (form == 5) {
      b = bus.Code(s.PC);
      s.PC += 1;
    } else {
      b = bus.Read(form == 6 ? s.IX : s.IY);
    }
    const uint32_t r = Alu8<K>(s, a, b);
    if constexpr (AluStores(K)) bus.Write(s.HL, static_cast<uint8_t>(r));
  }
}

// ---- 0x40-0x7F: byte loads and memory moves, each run of four over the indexed forms ----

// LD r,[form] for A, B, L, H; [IX+L] and [IY+L] are formed with L as it was before the load.
template <unsigned Op, class Bus, class State>
ZV_INLINE void IndexedLoad(State& s, Bus bus) {
  SetByte<(Op >> 3) & 3>(s, bus.Read(IndexedAddress<Op>(s, bus)));
}

// LD [form],r for A, B, L, H.
template <unsigned Op, class Bus, class State>
ZV_INLINE void IndexedStore(State& s, Bus bus) {
  const uint32_t address = IndexedAddress<Op>(s, bus);
  bus.Write(address, static_cast<uint8_t>(GetByte<(Op >> 3) & 3>(s)));
}

// LD [HL],[form], LD [IX],[form], LD [IY],[form]: the read, then the store.
template <unsigned Op, class Bus, class State>
ZV_INLINE void IndexedMove(State& s, Bus bus) {
  const uint8_t v = bus.Read(IndexedAddress<Op>(s, bus));
  if constexpr (Op < 0x68) bus.Write(s.HL, v);
  else if constexpr (Op < 0x78) bus.Write(s.IX, v);
  else bus.Write(s.IY, v);
}

// ---- 0x80-0xA7: the operand quartet A, B, [BR:ll], [HL] by the low two bits ----

// A memory operand is read once and written back, at the address formed before the read.
template <unsigned Op, class Bus, class Operation, class State>
ZV_INLINE void OnQuartet(State& s, Bus bus, Operation operation) {
  if constexpr ((Op & 3) < 2) {
    SetByte<Op & 3>(s, operation(GetByte<Op & 3>(s)));
  } else {
    uint32_t address;
    if constexpr ((Op & 3) == 2) {
      address = AddrBR(s, bus);
      s.PC += 1;
    } else {
      address = s.HL;
    }
    bus.Write(address, static_cast<uint8_t>(operation(bus.Read(address))));
  }
}

// 0x80-0x9F: SLA, SLL, SRA, SRL, RL, RLC, RR, RRC, four each. SLA and SRA clear V, apart
// from SRA [HL], which keeps it.
template <unsigned Op, class Bus, class State>
ZV_INLINE void ShiftRotate(State& s, Bus bus) {
  constexpr ShiftOp K = static_cast<ShiftOp>((Op - 0x80) >> 2);
  constexpr bool clearV = K == ShiftOp::Sla || (K == ShiftOp::Sra && Op != 0x8B);
  OnQuartet<Op>(s, bus, [&s](uint32_t x) { return Shift8<K, clearV>(s, x); });
}

// CPL: x XOR 0xFF with the logic flags.
template <unsigned Op, class Bus, class State>
ZV_INLINE void Complement(State& s, Bus bus) {
  OnQuartet<Op>(s, bus, [&s](uint32_t x) { return Alu8<AluOp::Xor>(s, x, 0xFF); });
}

// NEG: 0 - x, flags and V as a subtraction.
template <unsigned Op, class Bus, class State>
ZV_INLINE void Negate(State& s, Bus bus) {
  OnQuartet<Op>(s, bus, [&s](uint32_t x) { return Alu8<AluOp::Sub>(s, 0, x); });
}

// ---- 0xB0-0xBF: logic and compare with an immediate byte ----

// Bits 3-2: AND, OR, XOR, CP; bits 1-0: B, L, H, and BR for CP only. The compare clears V,
// as the one-byte page's does.
template <unsigned Op, class Bus, class State>
ZV_INLINE void WithImmediate(State& s, Bus bus) {
  constexpr AluOp kinds[4] = {AluOp::And, AluOp::Or, AluOp::Xor, AluOp::Cp};
  constexpr AluOp K = kinds[(Op >> 2) & 3];
  constexpr unsigned reg = Op & 3;
  const uint32_t nn = bus.Code(s.PC);
  s.PC += 1;
  if constexpr (reg == 3) {
    Alu8<K>(s, s.BR >> 8, nn);
  } else {
    constexpr unsigned byte = reg == 0 ? 1 : reg + 1;  // B, L, H as GetByte numbers them
    const uint32_t r = Alu8<K>(s, GetByte<byte>(s), nn);
    if constexpr (AluStores(K)) SetByte<byte>(s, r);
  }
}

// ---- 0xC0-0xCF: special and page registers ----

// LD EP,#nn, LD XP,#nn, LD YP,#nn.
template <unsigned Op, class Bus, class State>
ZV_INLINE void LoadPageImmediate(State& s, Bus bus) {
  SetPage(Wide<Op & 3>(s), bus.Code(s.PC));
  s.PC += 1;
}

// ---- 0xD0-0xDF: loads and stores at a page-0 address, multiply, divide ----

// [nnnn] of this page: a 16-bit address in page 0, whatever EP holds. Bit 2: a load into
// or a store from A, B, L, H.
template <unsigned Op, class Bus, class State>
ZV_INLINE void PageZero(State& s, Bus bus) {
  const uint32_t address = FetchWord(s, bus);
  s.PC += 2;
  if constexpr ((Op & 4) == 0) SetByte<Op & 3>(s, bus.Read(address));
  else bus.Write(address, static_cast<uint8_t>(GetByte<Op & 3>(s)));
}

// MLT: HL = L x A. DIV: HL = HL / A, the remainder dropped; a zero divisor gives 0.
template <unsigned Op, class Bus, class State>
ZV_INLINE void MultiplyDivide(State& s, Bus) {
  uint32_t r;
  if constexpr (Op == 0xD8) {
    r = RegL(s) * RegA(s);
  } else {
    const uint32_t divisor = RegA(s);
    r = divisor == 0 ? 0 : (s.HL & 0xFFFF) / divisor;
  }
  s.LastResult = r;
  SetLow16(s.HL, r);
  FlagsMulDiv16(s, r);
}

// ---- 0xE0-0xFF: JRS and CARS on the signed and overflow conditions ----

// By the low three bits: LT, LE, GT, GE, V, NV, P, M.
template <unsigned Op, class State>
ZV_INLINE bool SignedCondition(const State& s) {
  const bool z = s.SC & FlagZ, v = s.SC & FlagV, n = s.SC & FlagN;
  if constexpr ((Op & 7) == 0) return n != v;
  else if constexpr ((Op & 7) == 1) return z || n != v;
  else if constexpr ((Op & 7) == 2) return !z && n == v;
  else if constexpr ((Op & 7) == 3) return n == v;
  else if constexpr ((Op & 7) == 4) return v;
  else if constexpr ((Op & 7) == 5) return !v;
  else if constexpr ((Op & 7) == 6) return !n;
  else return n;
}

template <unsigned Op, class Bus, class State>
ZV_INLINE void SignedJump(State& s, Bus bus) {
  s.PC = SignedCondition<Op>(s) ? Rel8Target(s, bus) : s.PC + 1;
}

// The return address goes to the stack before rr is read, and goes there unreduced: past
// the top of memory it reads 0x100000.
template <unsigned Op, class Bus, class State>
ZV_INLINE void SignedCall(State& s, Bus bus) {
  if (SignedCondition<Op>(s)) {
    PushReturn(s, s.PC + 1, bus);
    s.PC = Rel8Target(s, bus);
  } else {
    s.PC += 1;
  }
}

}  // namespace ce_page

struct CePage {
  template <unsigned Op, class Bus, class State>
  ZV_INLINE static void Execute(State& s, Bus bus) {
    using namespace ce_page;
    switch (Op) {
      // ---- 0x00-0x3F: arithmetic and logic; the operands are, by bits 2-0,
      // A,[IX+dd]  A,[IY+dd]  A,[IX+L]  A,[IY+L]  [HL],A  [HL],#nn  [HL],[IX]  [HL],[IY]
      ZV_ROW8(0x00, ArithLogic)  // ADD
      ZV_ROW8(0x08, ArithLogic)  // ADC
      ZV_ROW8(0x10, ArithLogic)  // SUB
      ZV_ROW8(0x18, ArithLogic)  // SBC
      ZV_ROW8(0x20, ArithLogic)  // AND
      ZV_ROW8(0x28, ArithLogic)  // OR
      ZV_ROW8(0x30, ArithLogic)  // CP
      ZV_ROW8(0x38, ArithLogic)  // XOR

      // ---- 0x40-0x7F: loads and moves; each row of four over [IX+dd], [IY+dd], [IX+L], [IY+L]
      ZV_ROW4(0x40, IndexedLoad)    // LD A,[form]
      ZV_ROW4(0x44, IndexedStore)   // LD [form],A
      ZV_ROW4(0x48, IndexedLoad)    // LD B,[form]
      ZV_ROW4(0x4C, IndexedStore)   // LD [form],B
      ZV_ROW4(0x50, IndexedLoad)    // LD L,[form]
      ZV_ROW4(0x54, IndexedStore)   // LD [form],L
      ZV_ROW4(0x58, IndexedLoad)    // LD H,[form]
      ZV_ROW4(0x5C, IndexedStore)   // LD [form],H
      ZV_ROW4(0x60, IndexedMove)    // LD [HL],[form]
      ZV_ROW4(0x64, Unimplemented)  // (none)
      ZV_ROW4(0x68, IndexedMove)    // LD [IX],[form]
      ZV_ROW8(0x6C, Unimplemented)  // (none)
      ZV_ROW4(0x74, Unimplemented)  // (none)
      ZV_ROW4(0x78, IndexedMove)    // LD [IY],[form]
      ZV_ROW4(0x7C, Unimplemented)  // (none)

      // ---- 0x80-0x9F: shifts and rotates; each row of four over A, B, [BR:ll], [HL]
      ZV_ROW4(0x80, ShiftRotate)  // SLA
      ZV_ROW4(0x84, ShiftRotate)  // SLL
      ZV_ROW4(0x88, ShiftRotate)  // SRA
      ZV_ROW4(0x8C, ShiftRotate)  // SRL
      ZV_ROW4(0x90, ShiftRotate)  // RL
      ZV_ROW4(0x94, ShiftRotate)  // RLC
      ZV_ROW4(0x98, ShiftRotate)  // RR
      ZV_ROW4(0x9C, ShiftRotate)  // RRC

      // ---- 0xA0-0xAF: complement, negate, sign extension
      ZV_ROW4(0xA0, Complement)  // CPL A / B / [BR:ll] / [HL]
      ZV_ROW4(0xA4, Negate)      // NEG A / B / [BR:ll] / [HL]
      case 0xA8: SetB(s, (RegA(s) & 0x80) ? 0xFF : 0x00); return;  // SEP
      case 0xA9: Unimplemented<0xA9>(s, bus); return;  // (none)
      case 0xAA: Unimplemented<0xAA>(s, bus); return;  // (none)
      case 0xAB: Unimplemented<0xAB>(s, bus); return;  // (none)
      ZV_ROW4(0xAC, Unimplemented)  // (none)

      // ---- 0xB0-0xBF: logic and compare with an immediate byte
      case 0xB0: WithImmediate<0xB0>(s, bus); return;  // AND B,#nn
      case 0xB1: WithImmediate<0xB1>(s, bus); return;  // AND L,#nn
      case 0xB2: WithImmediate<0xB2>(s, bus); return;  // AND H,#nn
      case 0xB3: Unimplemented<0xB3>(s, bus); return;  // (none)
      case 0xB4: WithImmediate<0xB4>(s, bus); return;  // OR B,#nn
      case 0xB5: WithImmediate<0xB5>(s, bus); return;  // OR L,#nn
      case 0xB6: WithImmediate<0xB6>(s, bus); return;  // OR H,#nn
      case 0xB7: Unimplemented<0xB7>(s, bus); return;  // (none)
      case 0xB8: WithImmediate<0xB8>(s, bus); return;  // XOR B,#nn
      case 0xB9: WithImmediate<0xB9>(s, bus); return;  // XOR L,#nn
      case 0xBA: WithImmediate<0xBA>(s, bus); return;  // XOR H,#nn
      case 0xBB: Unimplemented<0xBB>(s, bus); return;  // (none)
      case 0xBC: WithImmediate<0xBC>(s, bus); return;  // CP B,#nn
      case 0xBD: WithImmediate<0xBD>(s, bus); return;  // CP L,#nn
      case 0xBE: WithImmediate<0xBE>(s, bus); return;  // CP H,#nn
      case 0xBF: WithImmediate<0xBF>(s, bus); return;  // CP BR,#nn

      // ---- 0xC0-0xCF: special and page registers
      case 0xC0: SetA(s, s.BR >> 8); return;  // LD A,BR
      case 0xC1: SetA(s, s.SC); return;  // LD A,SC
      case 0xC2: s.BR = RegA(s) << 8; return;  // LD BR,A
      case 0xC3: s.SC = RegA(s); return;  // LD SC,A: all eight bits
      case 0xC4: Unimplemented<0xC4>(s, bus); s.PC += 1; return;  // LD NB,#nn: NB is not held, nn skipped
      case 0xC5: LoadPageImmediate<0xC5>(s, bus); return;  // LD EP,#nn
      case 0xC6: LoadPageImmediate<0xC6>(s, bus); return;  // LD XP,#nn
      case 0xC7: LoadPageImmediate<0xC7>(s, bus); return;  // LD YP,#nn
      case 0xC8: Unimplemented<0xC8>(s, bus); return;  // (none)
      case 0xC9: SetA(s, s.HL >> 16); return;  // LD A,EP
      case 0xCA: SetA(s, s.IX >> 16); return;  // LD A,XP
      case 0xCB: SetA(s, s.IY >> 16); return;  // LD A,YP
      case 0xCC: Unimplemented<0xCC>(s, bus); return;  // (none)
      case 0xCD: SetPage(s.HL, RegA(s)); return;  // LD EP,A
      case 0xCE: SetPage(s.IX, RegA(s)); return;  // LD XP,A
      case 0xCF: SetPage(s.IY, RegA(s)); return;  // LD YP,A

      // ---- 0xD0-0xDF: loads and stores at a page-0 address, multiply, divide
      case 0xD0: PageZero<0xD0>(s, bus); return;  // LD A,[nnnn]
      case 0xD1: PageZero<0xD1>(s, bus); return;  // LD B,[nnnn]
      case 0xD2: PageZero<0xD2>(s, bus); return;  // LD L,[nnnn]
      case 0xD3: PageZero<0xD3>(s, bus); return;  // LD H,[nnnn]
      case 0xD4: PageZero<0xD4>(s, bus); return;  // LD [nnnn],A
      case 0xD5: PageZero<0xD5>(s, bus); return;  // LD [nnnn],B
      case 0xD6: PageZero<0xD6>(s, bus); return;  // LD [nnnn],L
      case 0xD7: PageZero<0xD7>(s, bus); return;  // LD [nnnn],H
      case 0xD8: MultiplyDivide<0xD8>(s, bus); return;  // MLT
      case 0xD9: MultiplyDivide<0xD9>(s, bus); return;  // DIV
      case 0xDA: Unimplemented<0xDA>(s, bus); return;  // (none)
      case 0xDB: Unimplemented<0xDB>(s, bus); return;  // (none)
      ZV_ROW4(0xDC, Unimplemented)  // (none)

      // ---- 0xE0-0xEF: JRS on the signed conditions
      case 0xE0: SignedJump<0xE0>(s, bus); return;  // JRS LT,rr
      case 0xE1: SignedJump<0xE1>(s, bus); return;  // JRS LE,rr
      case 0xE2: SignedJump<0xE2>(s, bus); return;  // JRS GT,rr
      case 0xE3: SignedJump<0xE3>(s, bus); return;  // JRS GE,rr
      case 0xE4: SignedJump<0xE4>(s, bus); return;  // JRS V,rr
      case 0xE5: SignedJump<0xE5>(s, bus); return;  // JRS NV,rr
      case 0xE6: SignedJump<0xE6>(s, bus); return;  // JRS P,rr
      case 0xE7: SignedJump<0xE7>(s, bus); return;  // JRS M,rr
      ZV_ROW8(0xE8, Unimplemented)  // (none)

      // ---- 0xF0-0xFF: CARS on the same conditions
      case 0xF0: SignedCall<0xF0>(s, bus); return;  // CARS LT,rr
      case 0xF1: SignedCall<0xF1>(s, bus); return;  // CARS LE,rr
      case 0xF2: SignedCall<0xF2>(s, bus); return;  // CARS GT,rr
      case 0xF3: SignedCall<0xF3>(s, bus); return;  // CARS GE,rr
      case 0xF4: SignedCall<0xF4>(s, bus); return;  // CARS V,rr
      case 0xF5: SignedCall<0xF5>(s, bus); return;  // CARS NV,rr
      case 0xF6: SignedCall<0xF6>(s, bus); return;  // CARS P,rr
      case 0xF7: SignedCall<0xF7>(s, bus); return;  // CARS M,rr
      ZV_ROW8(0xF8, Unimplemented)  // (none)
    }
  }
};
