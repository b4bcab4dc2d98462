// SPDX-License-Identifier: MIT
// The extension page behind prefix 0xCF: the 16-bit side of the instruction set, i.e.
// arithmetic and compares on BA, HL, IX, IY and SP, the byte and whole-set stack
// operations, word transfers through [HL], [IX] and [IY], and the 16-bit register moves.
#pragma once

#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cpu_state.h"
#include "cpu/opcode_page.h"
#include "cpu/operands.h"

namespace cf_page {

template <unsigned Op, class Bus, class State>
ZV_INLINE void Unimplemented(State&, Bus bus) { bus.Unimplemented(0xCF00 + Op); }

// ---- 0x00-0x3F: 16-bit arithmetic into BA (0x00-0x1F) and HL (0x20-0x3F) ----

// Bits 4-2: ADD, ADC, SUB, SBC, -, -, CP, -; bits 1-0 the source BA, HL, IX, IY. SBC HL,s
// adds the carry where SBC BA,s subtracts it: with HL = 0xFFFF, s = 0 and C = 1, r is
// 0x10000, whose bit above bit 15 clears C, and HL becomes 0 with Z set.
template <unsigned Op, class Bus, class State>
ZV_INLINE void ArithmeticBaHl(State& s, Bus) {
  constexpr unsigned dst = Op >> 5;
  constexpr unsigned kind = (Op >> 2) & 7;
  constexpr AluOp kinds[8] = {AluOp::Add, AluOp::Adc, AluOp::Sub, dst == 0 ? AluOp::Sbc : AluOp::SbcAddCarry,
                              AluOp::Add, AluOp::Add, AluOp::Cp,  AluOp::Add};
  static_assert(kind < 4 || kind == 6, "not an arithmetic entry");
  constexpr AluOp K = kinds[kind];
  const uint32_t r = Alu16<K>(s, Low16<dst>(s), Low16<Op & 3>(s));
  if constexpr (AluStores(K)) SetLow16(Wide<dst>(s), r);
}

// ---- 0x40-0x6F: 16-bit arithmetic into IX, IY and SP ----

// ADD (0x40-0x45) and SUB (0x48-0x4D) into IX, IY, SP by bits 2-1, from BA or HL by bit 0.
// SP has no page byte, so the same 16-bit store reduces it.
template <unsigned Op, class Bus, class State>
ZV_INLINE void ArithmeticIxIySp(State& s, Bus) {
  constexpr AluOp K = Op < 0x48 ? AluOp::Add : AluOp::Sub;
  constexpr unsigned dst = (Op >> 1) & 3;  // 0 IX, 1 IY, 2 SP
  const uint32_t b = Low16<Op & 1>(s);
  if constexpr (dst == 2) s.SP = Alu16<K>(s, s.SP, b);
  else SetLow16(Wide<dst + 2>(s), Alu16<K>(s, Low16<dst + 2>(s), b));
}

// ADD, SUB, CP and LD SP,#mmnn: the page's only entries with operands.
template <unsigned Op, class Bus, class State>
ZV_INLINE void StackImmediate(State& s, Bus bus) {
  const uint32_t mmnn = FetchWord(s, bus);
  s.PC += 2;
  if constexpr (Op == 0x68) s.SP = Alu16<AluOp::Add>(s, s.SP, mmnn);
  else if constexpr (Op == 0x6A) s.SP = Alu16<AluOp::Sub>(s, s.SP, mmnn);
  else if constexpr (Op == 0x6C) Alu16<AluOp::Cp>(s, s.SP, mmnn);
  else s.SP = mmnn;
}

// ---- 0xB0-0xBF: byte pushes and pops, and the whole register set ----

// PUSH ALL and PUSH ALE: B, A, H, L, IX, IY and BR from the highest offset down; PUSH ALE
// then EP, XP and YP at the three lowest addresses.
template <bool WithPages, class Bus, class State>
ZV_INLINE void PushRegisterSet(State& s, Bus bus) {
  constexpr uint32_t size = WithPages ? 12 : 9;
  s.SP = (s.SP - size) & 0xFFFF;
  const uint32_t base = s.SP + (WithPages ? 3 : 0);
  bus.Write(base + 8, static_cast<uint8_t>(RegB(s)));
  bus.Write(base + 7, static_cast<uint8_t>(RegA(s)));
  bus.Write(base + 6, static_cast<uint8_t>(RegH(s)));
  bus.Write(base + 5, static_cast<uint8_t>(RegL(s)));
  bus.Write(base + 4, static_cast<uint8_t>(s.IX >> 8));
  bus.Write(base + 3, static_cast<uint8_t>(s.IX));
  bus.Write(base + 2, static_cast<uint8_t>(s.IY >> 8));
  bus.Write(base + 1, static_cast<uint8_t>(s.IY));
  bus.Write(base + 0, static_cast<uint8_t>(s.BR >> 8));
  if constexpr (WithPages) {
    bus.Write(s.SP + 2, static_cast<uint8_t>(s.HL >> 16));
    bus.Write(s.SP + 1, static_cast<uint8_t>(s.IX >> 16));
    bus.Write(s.SP + 0, static_cast<uint8_t>(s.IY >> 16));
  }
}

// POP ALL keeps EP, XP and YP; POP ALE first reads them from the three lowest addresses
// and replaces each register whole, page byte included.
template <bool WithPages, class Bus, class State>
ZV_INLINE void PopRegisterSet(State& s, Bus bus) {
  const uint32_t sp = s.SP;
  uint32_t yp = s.IY >> 16, xp = s.IX >> 16, ep = s.HL >> 16;
  if constexpr (WithPages) {
    yp = bus.Read(sp);
    xp = bus.Read(sp + 1);
    ep = bus.Read(sp + 2);
  }
  const uint32_t base = sp + (WithPages ? 3 : 0);
  s.BR = static_cast<uint32_t>(bus.Read(base)) << 8;
  s.IY = (yp << 16) | ReadWord(base + 1, bus);
  s.IX = (xp << 16) | ReadWord(base + 3, bus);
  s.HL = (ep << 16) | ReadWord(base + 5, bus);
  s.BA = ReadWord(base + 7, bus);
  s.SP = (sp + (WithPages ? 12 : 9)) & 0xFFFF;
}

// PUSH A, B, L, H and POP A, B, L, H.
template <unsigned Op, class Bus, class State>
ZV_INLINE void PushPopByte(State& s, Bus bus) {
  if constexpr (Op < 0xB4) Push8(s, GetByte<Op & 3>(s), bus);
  else SetByte<Op & 3>(s, Pop8(s, bus));
}

// ---- 0xC0-0xDF: word loads and stores through [HL], [IX] and [IY] ----

// A run of eight through one address register (HL at 0xC0, IX at 0xD0, IY at 0xD8): the
// first four load BA, HL, IX, IY, the last four store them. The address is the register's
// whole 24-bit field, taken before a load into that register replaces it.
template <unsigned Op, class Bus, class State>
ZV_INLINE void TransferWord(State& s, Bus bus) {
  constexpr unsigned base = Op < 0xD0 ? 1 : Op < 0xD8 ? 2 : 3;
  const uint32_t address = Wide<base>(s);
  if constexpr ((Op & 4) != 0) WriteWord(address, Low16<Op & 3>(s), bus);
  else SetLow16(Wide<Op & 3>(s), ReadWord(address, bus));
}

// LD d,s for 0xE0-0xEF: bits 3-2 the destination, bits 1-0 the source. The self-moves
// (E0, E5, EA, EF) copy a register onto itself, which changes nothing.
template <unsigned Op, class Bus, class State>
ZV_INLINE void Move16(State& s, Bus) {
  SetLow16(Wide<(Op >> 2) & 3>(s), Low16<Op & 3>(s));
}

}  // namespace cf_page

struct CfPage {
  template <unsigned Op, class Bus, class State>
  ZV_INLINE static void Execute(State& s, Bus bus) {
    using namespace cf_page;
    switch (Op) {
      // ---- 0x00-0x3F: 16-bit arithmetic into BA and HL; each row of four from BA, HL, IX, IY
      ZV_ROW4(0x00, ArithmeticBaHl)  // ADD BA,s
      ZV_ROW4(0x04, ArithmeticBaHl)  // ADC BA,s
      ZV_ROW4(0x08, ArithmeticBaHl)  // SUB BA,s
      ZV_ROW4(0x0C, ArithmeticBaHl)  // SBC BA,s
      ZV_ROW8(0x10, Unimplemented)   // (none)
      ZV_ROW4(0x18, ArithmeticBaHl)  // CP BA,s
      ZV_ROW4(0x1C, Unimplemented)   // (none)
      ZV_ROW4(0x20, ArithmeticBaHl)  // ADD HL,s
      ZV_ROW4(0x24, ArithmeticBaHl)  // ADC HL,s
      ZV_ROW4(0x28, ArithmeticBaHl)  // SUB HL,s
      ZV_ROW4(0x2C, ArithmeticBaHl)  // SBC HL,s
      ZV_ROW8(0x30, Unimplemented)   // (none)
      ZV_ROW4(0x38, ArithmeticBaHl)  // CP HL,s
      ZV_ROW4(0x3C, Unimplemented)   // (none)

      // ---- 0x40-0x6F: 16-bit arithmetic into IX, IY and SP
      case 0x40: ArithmeticIxIySp<0x40>(s, bus); return;  // ADD IX,BA
      case 0x41: ArithmeticIxIySp<0x41>(s, bus); return;  // ADD IX,HL
      case 0x42: ArithmeticIxIySp<0x42>(s, bus); return;  // ADD IY,BA
      case 0x43: ArithmeticIxIySp<0x43>(s, bus); return;  // ADD IY,HL
      case 0x44: ArithmeticIxIySp<0x44>(s, bus); return;  // ADD SP,BA
      case 0x45: ArithmeticIxIySp<0x45>(s, bus); return;  // ADD SP,HL
      case 0x46: Unimplemented<0x46>(s, bus); return;  // (none)
      case 0x47: Unimplemented<0x47>(s, bus); return;  // (none)
      case 0x48: ArithmeticIxIySp<0x48>(s, bus); return;  // SUB IX,BA
      case 0x49: ArithmeticIxIySp<0x49>(s, bus); return;  // SUB IX,HL
      case 0x4A: ArithmeticIxIySp<0x4A>(s, bus); return;  // SUB IY,BA
      case 0x4B: ArithmeticIxIySp<0x4B>(s, bus); return;  // SUB IY,HL
      case 0x4C: ArithmeticIxIySp<0x4C>(s, bus); return;  // SUB SP,BA
      case 0x4D: ArithmeticIxIySp<0x4D>(s, bus); return;  // SUB SP,HL
      case 0x4E: Unimplemented<0x4E>(s, bus); return;  // (none)
      case 0x4F: Unimplemented<0x4F>(s, bus); return;  // (none)
      ZV_ROW8(0x50, Unimplemented)  // (none)
      ZV_ROW4(0x58, Unimplemented)  // (none)
      case 0x5C: Alu16<AluOp::Cp>(s, s.SP, Low16<0>(s)); return;  // CP SP,BA
      case 0x5D: Alu16<AluOp::Cp>(s, s.SP, Low16<1>(s)); return;  // CP SP,HL
      case 0x5E: Unimplemented<0x5E>(s, bus); return;  // (none)
      case 0x5F: Unimplemented<0x5F>(s, bus); return;  // (none)
      ZV_ROW8(0x60, Unimplemented)  // (none)
      case 0x68: StackImmediate<0x68>(s, bus); return;  // ADD SP,#mmnn
      case 0x69: Unimplemented<0x69>(s, bus); return;  // (none)
      case 0x6A: StackImmediate<0x6A>(s, bus); return;  // SUB SP,#mmnn
      case 0x6B: Unimplemented<0x6B>(s, bus); return;  // (none)
      case 0x6C: StackImmediate<0x6C>(s, bus); return;  // CP SP,#mmnn
      case 0x6D: Unimplemented<0x6D>(s, bus); return;  // (none)
      case 0x6E: StackImmediate<0x6E>(s, bus); return;  // LD SP,#mmnn
      case 0x6F: Unimplemented<0x6F>(s, bus); return;  // (none)

      // ---- 0x70-0xAF: none carried out
      ZV_ROW8(0x70, Unimplemented)  // (none)
      ZV_ROW8(0x78, Unimplemented)  // (none)
      ZV_ROW8(0x80, Unimplemented)  // (none)
      ZV_ROW8(0x88, Unimplemented)  // (none)
      ZV_ROW8(0x90, Unimplemented)  // (none)
      ZV_ROW8(0x98, Unimplemented)  // (none)
      ZV_ROW8(0xA0, Unimplemented)  // (none)
      ZV_ROW8(0xA8, Unimplemented)  // (none)

      // ---- 0xB0-0xBF: byte pushes and pops, and the whole register set
      case 0xB0: PushPopByte<0xB0>(s, bus); return;  // PUSH A
      case 0xB1: PushPopByte<0xB1>(s, bus); return;  // PUSH B
      case 0xB2: PushPopByte<0xB2>(s, bus); return;  // PUSH L
      case 0xB3: PushPopByte<0xB3>(s, bus); return;  // PUSH H
      case 0xB4: PushPopByte<0xB4>(s, bus); return;  // POP A
      case 0xB5: PushPopByte<0xB5>(s, bus); return;  // POP B
      case 0xB6: PushPopByte<0xB6>(s, bus); return;  // POP L
      case 0xB7: PushPopByte<0xB7>(s, bus); return;  // POP H
      case 0xB8: PushRegisterSet<false>(s, bus); return;  // PUSH ALL
      case 0xB9: PushRegisterSet<true>(s, bus); return;  // PUSH ALE
      case 0xBA: Unimplemented<0xBA>(s, bus); return;  // (none)
      case 0xBB: Unimplemented<0xBB>(s, bus); return;  // (none)
      case 0xBC: PopRegisterSet<false>(s, bus); return;  // POP ALL
      case 0xBD: PopRegisterSet<true>(s, bus); return;  // POP ALE
      case 0xBE: Unimplemented<0xBE>(s, bus); return;  // (none)
      case 0xBF: Unimplemented<0xBF>(s, bus); return;  // (none)

      // ---- 0xC0-0xDF: word loads and stores; each row of eight loads then stores BA, HL, IX, IY
      ZV_ROW8(0xC0, TransferWord)   // LD r,[HL] / LD [HL],r
      ZV_ROW8(0xC8, Unimplemented)  // (none)
      ZV_ROW8(0xD0, TransferWord)   // LD r,[IX] / LD [IX],r
      ZV_ROW8(0xD8, TransferWord)   // LD r,[IY] / LD [IY],r

      // ---- 0xE0-0xFF: 16-bit register moves
      ZV_ROW4(0xE0, Move16)  // LD BA,BA / HL / IX / IY
      ZV_ROW4(0xE4, Move16)  // LD HL,BA / HL / IX / IY
      ZV_ROW4(0xE8, Move16)  // LD IX,BA / HL / IX / IY
      ZV_ROW4(0xEC, Move16)  // LD IY,BA / HL / IX / IY
      ZV_ROW4(0xF0, Unimplemented)  // (none)
      case 0xF4: SetLow16(s.HL, s.SP); return;  // LD HL,SP
      case 0xF5: SetLow16(s.HL, s.PC); return;  // LD HL,PC: the next instruction's, bits 16-19 dropped
      case 0xF6: Unimplemented<0xF6>(s, bus); return;  // (none)
      case 0xF7: Unimplemented<0xF7>(s, bus); return;  // (none)
      case 0xF8: s.BA = s.SP; return;  // LD BA,SP
      case 0xF9: s.BA = s.PC & 0xFFFF; return;  // LD BA,PC
      case 0xFA: SetLow16(s.IX, s.SP); return;  // LD IX,SP
      case 0xFB: Unimplemented<0xFB>(s, bus); return;  // (none)
      case 0xFC: Unimplemented<0xFC>(s, bus); return;  // (none)
      case 0xFD: Unimplemented<0xFD>(s, bus); return;  // (none)
      case 0xFE: SetLow16(s.IY, s.SP); return;  // LD IY,SP
      case 0xFF: Unimplemented<0xFF>(s, bus); return;  // (none)
    }
  }
};
