// SPDX-License-Identifier: MIT
// The one-byte opcode page: the handler of every first byte of an instruction, laid out
// in opcode order group by group. 0xCE and 0xCF lead into the two extension pages.
#pragma once

#include <cstdint>

#include "cpu/alu.h"
#include "cpu/cpu_state.h"
#include "cpu/opcode_page.h"
#include "cpu/operands.h"
#include "cpu/page_ce.h"
#include "cpu/page_cf.h"

namespace main_page {

template <unsigned Op, class Bus, class State>
ZV_INLINE void Unimplemented(State&, Bus bus) { bus.Unimplemented(Op); }

// ---- 0x00-0x3F: arithmetic and logic on A ----

// Bits 0-2: A, B, #nn, [HL], [BR:ll], [nnnn], [IX], [IY].
constexpr uint32_t ArithSourceBytes[8] = {0, 0, 1, 0, 1, 2, 0, 0};

template <unsigned Src, class Bus, class State>
ZV_INLINE uint32_t ArithSource(const State& s, Bus bus) {
  if constexpr (Src == 0) return RegA(s);
  else if constexpr (Src == 1) return RegB(s);
  else if constexpr (Src == 2) return bus.Code(s.PC);
  else if constexpr (Src == 3) return bus.Read(s.HL);
  else if constexpr (Src == 4) return bus.Read(AddrBR(s, bus));
  else if constexpr (Src == 5) return bus.Read(AddrAbs(s, bus));
  else if constexpr (Src == 6) return bus.Read(s.IX);
  else return bus.Read(s.IY);
}

// Bits 3-5: ADD, ADC, SUB, SBC, AND, OR, CP, XOR.
template <unsigned Op, class Bus, class State>
ZV_INLINE void ArithOnA(State& s, Bus bus) {
  constexpr AluOp K = static_cast<AluOp>(Op >> 3);
  const uint32_t r = Alu8<K>(s, RegA(s), ArithSource<Op & 7>(s, bus));
  if constexpr (AluStores(K)) SetA(s, r);
  s.PC += ArithSourceBytes[Op & 7];
}

// ---- 0x40-0x7F: 8-bit loads ----

// Bits 0-2: A, B, L, H, [BR:ll], [HL], [IX], [IY].
template <unsigned Src, class Bus, class State>
ZV_INLINE uint32_t LoadSource(const State& s, Bus bus) {
  if constexpr (Src < 4) return GetByte<Src>(s);
  else if constexpr (Src == 4) return bus.Read(AddrBR(s, bus));
  else if constexpr (Src == 5) return bus.Read(s.HL);
  else if constexpr (Src == 6) return bus.Read(s.IX);
  else return bus.Read(s.IY);
}

// Bits 3-5: A, B, L, H, [IX], [HL], [IY], [BR:ll].
template <unsigned Dst, class Bus, class State>
ZV_INLINE void LoadDestination(State& s, uint32_t v, Bus bus) {
  if constexpr (Dst < 4) SetByte<Dst>(s, v);
  else if constexpr (Dst == 4) bus.Write(s.IX, static_cast<uint8_t>(v));
  else if constexpr (Dst == 5) bus.Write(s.HL, static_cast<uint8_t>(v));
  else if constexpr (Dst == 6) bus.Write(s.IY, static_cast<uint8_t>(v));
  else bus.Write(AddrBR(s, bus), static_cast<uint8_t>(v));
}

template <unsigned Op, class Bus, class State>
ZV_INLINE void Load8(State& s, Bus bus) {
  constexpr unsigned Dst = (Op >> 3) & 7;
  constexpr unsigned Src = Op & 7;
  if constexpr (Dst == Src && Dst < 4) {
    // LD A,A, LD B,B, LD L,L, LD H,H: nothing at all.
  } else if constexpr (Op == 0x7C) {
    // LD [BR:ll],[BR:ll] is not carried out, and its ll byte runs next as an opcode.
    bus.Unimplemented(0x7C);
  } else {
    // The memory-to-itself forms (0x66, 0x6D, 0x77) go through the bus both ways, so an
    // I/O register sees the write.
    LoadDestination<Dst>(s, LoadSource<Src>(s, bus), bus);
    if constexpr (Src == 4 || Dst == 7) s.PC += 1;
  }
}

// ---- 0x80-0x8F: 8-bit increments and decrements ----

// Bits 0-2: A, B, L, H, BR, [BR:ll], [HL], SP; bit 3: INC or DEC. The flags come from the
// value computed, also where the bus drops the store.
template <unsigned Op, class Bus, class State>
ZV_INLINE void IncDec8(State& s, Bus bus) {
  constexpr unsigned Dst = Op & 7;
  constexpr bool inc = (Op & 8) == 0;
  if constexpr (Dst < 4) {
    SetByte<Dst>(s, IncDec<inc, 8>(s, GetByte<Dst>(s)));
  } else if constexpr (Dst == 4) {
    s.BR = IncDec<inc, 8>(s, s.BR >> 8) << 8;
  } else if constexpr (Dst == 5 || Dst == 6) {
    const uint32_t x = Dst == 5 ? AddrBR(s, bus) : s.HL;
    bus.Write(x, static_cast<uint8_t>(IncDec<inc, 8>(s, bus.Read(x))));
    if constexpr (Dst == 5) s.PC += 1;
  } else {
    s.SP = IncDec<inc, 16>(s, s.SP);
  }
}

// ---- 0x90-0x9F: 16-bit increments and decrements, bit tests, SC ----

// Bits 0-1: BA, HL, IX, IY; bit 3: INC or DEC.
template <unsigned Op, class Bus, class State>
ZV_INLINE void IncDec16(State& s, Bus) {
  constexpr unsigned R = Op & 3;
  SetLow16(Wide<R>(s), IncDec<(Op & 8) == 0, 16>(s, Low16<R>(s)));
}

// BIT A,B; BIT [HL],#nn; BIT A,#nn; BIT B,#nn.
template <unsigned Op, class Bus, class State>
ZV_INLINE void BitTest(State& s, Bus bus) {
  if constexpr (Op == 0x94) {
    Alu8<AluOp::Bit>(s, RegA(s), RegB(s));
  } else {
    const uint32_t a = Op == 0x95 ? bus.Read(s.HL) : Op == 0x96 ? RegA(s) : RegB(s);
    Alu8<AluOp::Bit>(s, a, bus.Code(s.PC));
    s.PC += 1;
  }
}

// AND, OR, XOR and LD SC,#nn.
template <unsigned Op, class Bus, class State>
ZV_INLINE void OnSC(State& s, Bus bus) {
  const uint32_t nn = bus.Code(s.PC);
  if constexpr (Op == 0x9C) s.SC &= nn;
  else if constexpr (Op == 0x9D) s.SC |= nn;
  else if constexpr (Op == 0x9E) s.SC ^= nn;
  else s.SC = nn;
  s.PC += 1;
}

// ---- 0xA0-0xAF: pushes and pops; IP is YP at the lower address, XP above it ----

template <unsigned Op, class Bus, class State>
ZV_INLINE void Push(State& s, Bus bus) {
  if constexpr (Op < 0xA4) Push16(s, Wide<Op & 3>(s), bus);
  else if constexpr (Op == 0xA4) Push8(s, s.BR >> 8, bus);
  else if constexpr (Op == 0xA5) Push8(s, s.HL >> 16, bus);
  else if constexpr (Op == 0xA6) Push16(s, (s.IY >> 16) | ((s.IX >> 16) << 8), bus);
  else Push8(s, s.SC, bus);
}

template <unsigned Op, class Bus, class State>
ZV_INLINE void Pop(State& s, Bus bus) {
  if constexpr (Op == 0xA8) {
    s.BA = Pop16(s, bus);
  } else if constexpr (Op < 0xAC) {
    SetLow16(Wide<Op & 3>(s), Pop16(s, bus));
  } else if constexpr (Op == 0xAC) {
    s.BR = Pop8(s, bus) << 8;
  } else if constexpr (Op == 0xAD) {
    SetPage(s.HL, Pop8(s, bus));
  } else if constexpr (Op == 0xAE) {
    const uint32_t ip = Pop16(s, bus);
    SetPage(s.IY, ip);
    SetPage(s.IX, ip >> 8);
  } else {
    s.SC = Pop8(s, bus);
  }
}

// ---- 0xB0-0xBF: immediate loads, absolute 16-bit transfers ----

// Bits 0-2: A, B, L, H, BR, [HL], [IX], [IY].
template <unsigned Op, class Bus, class State>
ZV_INLINE void LoadImmediate8(State& s, Bus bus) {
  constexpr unsigned Dst = Op & 7;
  const uint32_t nn = bus.Code(s.PC);
  if constexpr (Dst < 4) SetByte<Dst>(s, nn);
  else if constexpr (Dst == 4) s.BR = nn << 8;
  else if constexpr (Dst == 5) bus.Write(s.HL, static_cast<uint8_t>(nn));
  else if constexpr (Dst == 6) bus.Write(s.IX, static_cast<uint8_t>(nn));
  else bus.Write(s.IY, static_cast<uint8_t>(nn));
  s.PC += 1;
}

// LD r,[nnnn] and LD [nnnn],r for BA, HL, IX, IY. x + 1 is formed on the whole address, so
// nnnn = 0xFFFF reaches into the next page.
template <unsigned Op, class Bus, class State>
ZV_INLINE void WideAbsolute(State& s, Bus bus) {
  constexpr unsigned R = Op & 3;
  const uint32_t x = AddrAbs(s, bus);
  if constexpr (Op < 0xBC) SetLow16(Wide<R>(s), ReadWord(x, bus));
  else WriteWord(x, Wide<R>(s), bus);
  s.PC += 2;
}

// ---- 0xC0-0xCF: 16-bit immediates and exchanges ----

// ADD r,#mmnn and LD r,#mmnn for BA, HL, IX, IY.
template <unsigned Op, class Bus, class State>
ZV_INLINE void WideImmediate(State& s, Bus bus) {
  constexpr unsigned R = Op & 3;
  const uint32_t mmnn = FetchWord(s, bus);
  if constexpr (Op < 0xC4) SetLow16(Wide<R>(s), Alu16<AluOp::Add>(s, Low16<R>(s), mmnn));
  else SetLow16(Wide<R>(s), mmnn);
  s.PC += 2;
}

// EX BA,HL, EX BA,IX, EX BA,IY: the 16 bits swap; each page byte stays in its own field.
template <unsigned Op, class Bus, class State>
ZV_INLINE void ExchangeWithBA(State& s, Bus) {
  uint32_t& other = Wide<(Op & 3) + 1>(s);
  const uint32_t ba = s.BA & 0xFFFF;
  SetLow16(s.BA, other);
  SetLow16(other, ba);
}

// ---- 0xD0-0xDF: 16-bit SUB and CP, byte operations on [BR:ll] ----

// SUB r,#mmnn and CP r,#mmnn for BA, HL, IX, IY.
template <unsigned Op, class Bus, class State>
ZV_INLINE void WideSubtract(State& s, Bus bus) {
  constexpr unsigned R = Op & 3;
  const uint32_t r = Alu16<AluOp::Sub>(s, Low16<R>(s), FetchWord(s, bus));
  if constexpr (Op < 0xD4) SetLow16(Wide<R>(s), r);
  s.PC += 2;
}

// AND, OR, XOR, CP, BIT [BR:ll],#nn: ll at PC, nn at PC+1. BIT has its own rule.
template <unsigned Op, class Bus, class State>
ZV_INLINE void OnBR(State& s, Bus bus) {
  constexpr AluOp kinds[5] = {AluOp::And, AluOp::Or, AluOp::Xor, AluOp::Cp, AluOp::Bit};
  constexpr AluOp K = kinds[Op - 0xD8];
  const uint32_t x = AddrBR(s, bus);
  const uint32_t m = bus.Read(x);
  const uint32_t nn = bus.Code(s.PC + 1);
  if constexpr (K == AluOp::Bit) {
    s.LastResult = m & nn;
    FlagsTestBR8(s, m & nn);
  } else {
    const uint32_t r = Alu8<K>(s, m, nn);
    if constexpr (AluStores(K)) bus.Write(x, static_cast<uint8_t>(r));
  }
  s.PC += 2;
}

// ---- 0xE0-0xEF: conditional calls and jumps ----

// Bits 0-1: C, NC, Z, NZ.
template <unsigned Cc, class State>
ZV_INLINE bool Condition(const State& s) {
  if constexpr (Cc == 0) return (s.SC & FlagC) != 0;
  else if constexpr (Cc == 1) return (s.SC & FlagC) == 0;
  else if constexpr (Cc == 2) return (s.SC & FlagZ) != 0;
  else return (s.SC & FlagZ) == 0;
}

// A call pushes the address of the next instruction (unreduced, so 0x100000 pushes 0x10
// as its top byte) before it reads its displacement: a stack over the code shows it.
template <class Bus, class State>
ZV_INLINE void CallRel8(State& s, Bus bus) {
  PushReturn(s, s.PC + 1, bus);
  s.PC = Rel8Target(s, bus);
}

template <class Bus, class State>
ZV_INLINE void CallRel16(State& s, Bus bus) {
  PushReturn(s, s.PC + 2, bus);
  s.PC = Rel16Target(s, bus);
}

// Bits 2-3: CARS, JRS, CARL, JRL.
template <unsigned Op, class Bus, class State>
ZV_INLINE void Conditional(State& s, Bus bus) {
  constexpr unsigned Kind = (Op >> 2) & 3;
  if (!Condition<Op & 3>(s)) {
    s.PC += Kind < 2 ? 1 : 2;
    return;
  }
  if constexpr (Kind == 0) CallRel8(s, bus);
  else if constexpr (Kind == 1) s.PC = Rel8Target(s, bus);
  else if constexpr (Kind == 2) CallRel16(s, bus);
  else s.PC = Rel16Target(s, bus);
}

// ---- 0xF0-0xFF: unconditional transfers, returns and the rest ----

// DJR NZ,rr: no flag changes.
template <class Bus, class State>
ZV_INLINE void DecrementAndJump(State& s, Bus bus) {
  SetB(s, RegB(s) - 1);
  s.PC = RegB(s) != 0 ? Rel8Target(s, bus) : s.PC + 1;
}

// RETE: SC below the return address, all four bytes at SP.. as computed.
template <class Bus, class State>
ZV_INLINE void ReturnFromException(State& s, Bus bus) {
  s.SC = bus.Read(s.SP);
  s.PC = ReadReturn(s.SP + 1, bus) & AddressMask;
  s.SP = (s.SP + 4) & 0xFFFF;
}

// CALL [nnnn]: x from the operand, then the push, then the target from x.
template <class Bus, class State>
ZV_INLINE void CallIndirect(State& s, Bus bus) {
  const uint32_t x = AddrAbs(s, bus);
  s.PC += 2;
  PushReturn(s, s.PC, bus);
  s.PC = ReadWord(x, bus);
}

// INT [kk]: the push comes before kk is read; no vector, SC untouched.
template <class Bus, class State>
ZV_INLINE void SoftwareInterrupt(State& s, Bus bus) {
  const uint32_t at = s.PC;
  s.PC += 1;
  PushReturn(s, s.PC, bus);
  s.PC = bus.Code(at);
}

}  // namespace main_page

// The second byte of a CE or CF instruction, at PC; it costs no further budget.
template <class Bus, class State>
ZV_INLINE uint8_t FetchSecondByte(State& s, Bus bus) {
  const uint8_t second = bus.Code(s.PC);
  s.PC += 1;
  return second;
}

struct MainPage {
  template <unsigned Op, class Bus, class State>
  ZV_INLINE static void Execute(State& s, Bus bus) {
    using namespace main_page;
    switch (Op) {
      // ---- 0x00-0x3F: arithmetic and logic on A; src A, B, #nn, [HL], [BR:ll], [nnnn], [IX], [IY]
      ZV_ROW8(0x00, ArithOnA)  // ADD A,src
      ZV_ROW8(0x08, ArithOnA)  // ADC A,src
      ZV_ROW8(0x10, ArithOnA)  // SUB A,src
      ZV_ROW8(0x18, ArithOnA)  // SBC A,src
      ZV_ROW8(0x20, ArithOnA)  // AND A,src
      ZV_ROW8(0x28, ArithOnA)  // OR A,src
      ZV_ROW8(0x30, ArithOnA)  // CP A,src
      ZV_ROW8(0x38, ArithOnA)  // XOR A,src

      // ---- 0x40-0x7F: 8-bit loads; src A, B, L, H, [BR:ll], [HL], [IX], [IY]
      ZV_ROW8(0x40, Load8)  // LD A,src
      ZV_ROW8(0x48, Load8)  // LD B,src
      ZV_ROW8(0x50, Load8)  // LD L,src
      ZV_ROW8(0x58, Load8)  // LD H,src
      ZV_ROW8(0x60, Load8)  // LD [IX],src
      ZV_ROW8(0x68, Load8)  // LD [HL],src
      ZV_ROW8(0x70, Load8)  // LD [IY],src
      ZV_ROW8(0x78, Load8)  // LD [BR:ll],src; 0x7C is LD [BR:ll],[BR:ll], not carried out

      // ---- 0x80-0x8F: 8-bit increments and decrements
      case 0x80: IncDec8<0x80>(s, bus); return;  // INC A
      case 0x81: IncDec8<0x81>(s, bus); return;  // INC B
      case 0x82: IncDec8<0x82>(s, bus); return;  // INC L
      case 0x83: IncDec8<0x83>(s, bus); return;  // INC H
      case 0x84: IncDec8<0x84>(s, bus); return;  // INC BR
      case 0x85: IncDec8<0x85>(s, bus); return;  // INC [BR:ll]
      case 0x86: IncDec8<0x86>(s, bus); return;  // INC [HL]
      case 0x87: IncDec8<0x87>(s, bus); return;  // INC SP
      case 0x88: IncDec8<0x88>(s, bus); return;  // DEC A
      case 0x89: IncDec8<0x89>(s, bus); return;  // DEC B
      case 0x8A: IncDec8<0x8A>(s, bus); return;  // DEC L
      case 0x8B: IncDec8<0x8B>(s, bus); return;  // DEC H
      case 0x8C: IncDec8<0x8C>(s, bus); return;  // DEC BR
      case 0x8D: IncDec8<0x8D>(s, bus); return;  // DEC [BR:ll]
      case 0x8E: IncDec8<0x8E>(s, bus); return;  // DEC [HL]
      case 0x8F: IncDec8<0x8F>(s, bus); return;  // DEC SP

      // ---- 0x90-0x9F: 16-bit increments and decrements, bit tests, SC
      case 0x90: IncDec16<0x90>(s, bus); return;  // INC BA
      case 0x91: IncDec16<0x91>(s, bus); return;  // INC HL
      case 0x92: IncDec16<0x92>(s, bus); return;  // INC IX
      case 0x93: IncDec16<0x93>(s, bus); return;  // INC IY
      case 0x94: BitTest<0x94>(s, bus); return;  // BIT A,B
      case 0x95: BitTest<0x95>(s, bus); return;  // BIT [HL],#nn
      case 0x96: BitTest<0x96>(s, bus); return;  // BIT A,#nn
      case 0x97: BitTest<0x97>(s, bus); return;  // BIT B,#nn
      case 0x98: IncDec16<0x98>(s, bus); return;  // DEC BA
      case 0x99: IncDec16<0x99>(s, bus); return;  // DEC HL
      case 0x9A: IncDec16<0x9A>(s, bus); return;  // DEC IX
      case 0x9B: IncDec16<0x9B>(s, bus); return;  // DEC IY
      case 0x9C: OnSC<0x9C>(s, bus); return;  // AND SC,#nn
      case 0x9D: OnSC<0x9D>(s, bus); return;  // OR SC,#nn
      case 0x9E: OnSC<0x9E>(s, bus); return;  // XOR SC,#nn
      case 0x9F: OnSC<0x9F>(s, bus); return;  // LD SC,#nn

      // ---- 0xA0-0xAF: pushes and pops
      case 0xA0: Push<0xA0>(s, bus); return;  // PUSH BA
      case 0xA1: Push<0xA1>(s, bus); return;  // PUSH HL
      case 0xA2: Push<0xA2>(s, bus); return;  // PUSH IX
      case 0xA3: Push<0xA3>(s, bus); return;  // PUSH IY
      case 0xA4: Push<0xA4>(s, bus); return;  // PUSH BR
      case 0xA5: Push<0xA5>(s, bus); return;  // PUSH EP
      case 0xA6: Push<0xA6>(s, bus); return;  // PUSH IP
      case 0xA7: Push<0xA7>(s, bus); return;  // PUSH SC
      case 0xA8: Pop<0xA8>(s, bus); return;  // POP BA
      case 0xA9: Pop<0xA9>(s, bus); return;  // POP HL
      case 0xAA: Pop<0xAA>(s, bus); return;  // POP IX
      case 0xAB: Pop<0xAB>(s, bus); return;  // POP IY
      case 0xAC: Pop<0xAC>(s, bus); return;  // POP BR
      case 0xAD: Pop<0xAD>(s, bus); return;  // POP EP
      case 0xAE: Pop<0xAE>(s, bus); return;  // POP IP
      case 0xAF: Pop<0xAF>(s, bus); return;  // POP SC

      // ---- 0xB0-0xBF: immediate loads, absolute 16-bit transfers
      case 0xB0: LoadImmediate8<0xB0>(s, bus); return;  // LD A,#nn
      case 0xB1: LoadImmediate8<0xB1>(s, bus); return;  // LD B,#nn
      case 0xB2: LoadImmediate8<0xB2>(s, bus); return;  // LD L,#nn
      case 0xB3: LoadImmediate8<0xB3>(s, bus); return;  // LD H,#nn
      case 0xB4: LoadImmediate8<0xB4>(s, bus); return;  // LD BR,#nn
      case 0xB5: LoadImmediate8<0xB5>(s, bus); return;  // LD [HL],#nn
      case 0xB6: LoadImmediate8<0xB6>(s, bus); return;  // LD [IX],#nn
      case 0xB7: LoadImmediate8<0xB7>(s, bus); return;  // LD [IY],#nn
      case 0xB8: WideAbsolute<0xB8>(s, bus); return;  // LD BA,[nnnn]
      case 0xB9: WideAbsolute<0xB9>(s, bus); return;  // LD HL,[nnnn]
      case 0xBA: WideAbsolute<0xBA>(s, bus); return;  // LD IX,[nnnn]
      case 0xBB: WideAbsolute<0xBB>(s, bus); return;  // LD IY,[nnnn]
      case 0xBC: WideAbsolute<0xBC>(s, bus); return;  // LD [nnnn],BA
      case 0xBD: WideAbsolute<0xBD>(s, bus); return;  // LD [nnnn],HL
      case 0xBE: WideAbsolute<0xBE>(s, bus); return;  // LD [nnnn],IX
      case 0xBF: WideAbsolute<0xBF>(s, bus); return;  // LD [nnnn],IY

      // ---- 0xC0-0xCF: 16-bit immediates, exchanges, the two prefixes
      case 0xC0: WideImmediate<0xC0>(s, bus); return;  // ADD BA,#mmnn
      case 0xC1: WideImmediate<0xC1>(s, bus); return;  // ADD HL,#mmnn
      case 0xC2: WideImmediate<0xC2>(s, bus); return;  // ADD IX,#mmnn
      case 0xC3: WideImmediate<0xC3>(s, bus); return;  // ADD IY,#mmnn
      case 0xC4: WideImmediate<0xC4>(s, bus); return;  // LD BA,#mmnn
      case 0xC5: WideImmediate<0xC5>(s, bus); return;  // LD HL,#mmnn
      case 0xC6: WideImmediate<0xC6>(s, bus); return;  // LD IX,#mmnn
      case 0xC7: WideImmediate<0xC7>(s, bus); return;  // LD IY,#mmnn
      case 0xC8: ExchangeWithBA<0xC8>(s, bus); return;  // EX BA,HL
      case 0xC9: ExchangeWithBA<0xC9>(s, bus); return;  // EX BA,IX
      case 0xCA: ExchangeWithBA<0xCA>(s, bus); return;  // EX BA,IY
      case 0xCB: {  // EX BA,SP
        const uint32_t ba = s.BA;
        s.BA = s.SP;
        s.SP = ba;
        return;
      }
      case 0xCC: s.BA = ((s.BA & 0xFF) << 8) | (s.BA >> 8); return;  // EX A,B
      case 0xCD: {  // EX A,[HL]
        const uint32_t m = bus.Read(s.HL);
        bus.Write(s.HL, static_cast<uint8_t>(RegA(s)));
        SetA(s, m);
        return;
      }
      case 0xCE: ExecutePage<CePage>(s, FetchSecondByte(s, bus), bus); return;  // the CE page
      case 0xCF: ExecutePage<CfPage>(s, FetchSecondByte(s, bus), bus); return;  // the CF page

      // ---- 0xD0-0xDF: 16-bit SUB and CP, byte operations on [BR:ll]
      case 0xD0: WideSubtract<0xD0>(s, bus); return;  // SUB BA,#mmnn
      case 0xD1: WideSubtract<0xD1>(s, bus); return;  // SUB HL,#mmnn
      case 0xD2: WideSubtract<0xD2>(s, bus); return;  // SUB IX,#mmnn
      case 0xD3: WideSubtract<0xD3>(s, bus); return;  // SUB IY,#mmnn
      case 0xD4: WideSubtract<0xD4>(s, bus); return;  // CP BA,#mmnn
      case 0xD5: WideSubtract<0xD5>(s, bus); return;  // CP HL,#mmnn
      case 0xD6: WideSubtract<0xD6>(s, bus); return;  // CP IX,#mmnn
      case 0xD7: WideSubtract<0xD7>(s, bus); return;  // CP IY,#mmnn
      case 0xD8: OnBR<0xD8>(s, bus); return;  // AND [BR:ll],#nn
      case 0xD9: OnBR<0xD9>(s, bus); return;  // OR [BR:ll],#nn
      case 0xDA: OnBR<0xDA>(s, bus); return;  // XOR [BR:ll],#nn
      case 0xDB: OnBR<0xDB>(s, bus); return;  // CP [BR:ll],#nn
      case 0xDC: OnBR<0xDC>(s, bus); return;  // BIT [BR:ll],#nn
      case 0xDD: {  // LD [BR:ll],#nn
        const uint32_t x = AddrBR(s, bus);
        bus.Write(x, bus.Code(s.PC + 1));
        s.PC += 2;
        return;
      }
      case 0xDE: Unimplemented<0xDE>(s, bus); return;  // (none); no operand skipped
      case 0xDF: Unimplemented<0xDF>(s, bus); return;  // (none)

      // ---- 0xE0-0xEF: conditional calls and jumps; conditions C, NC, Z, NZ
      case 0xE0: Conditional<0xE0>(s, bus); return;  // CARS C,rr
      case 0xE1: Conditional<0xE1>(s, bus); return;  // CARS NC,rr
      case 0xE2: Conditional<0xE2>(s, bus); return;  // CARS Z,rr
      case 0xE3: Conditional<0xE3>(s, bus); return;  // CARS NZ,rr
      case 0xE4: Conditional<0xE4>(s, bus); return;  // JRS C,rr
      case 0xE5: Conditional<0xE5>(s, bus); return;  // JRS NC,rr
      case 0xE6: Conditional<0xE6>(s, bus); return;  // JRS Z,rr
      case 0xE7: Conditional<0xE7>(s, bus); return;  // JRS NZ,rr
      case 0xE8: Conditional<0xE8>(s, bus); return;  // CARL C,qqrr
      case 0xE9: Conditional<0xE9>(s, bus); return;  // CARL NC,qqrr
      case 0xEA: Conditional<0xEA>(s, bus); return;  // CARL Z,qqrr
      case 0xEB: Conditional<0xEB>(s, bus); return;  // CARL NZ,qqrr
      case 0xEC: Conditional<0xEC>(s, bus); return;  // JRL C,qqrr
      case 0xED: Conditional<0xED>(s, bus); return;  // JRL NC,qqrr
      case 0xEE: Conditional<0xEE>(s, bus); return;  // JRL Z,qqrr
      case 0xEF: Conditional<0xEF>(s, bus); return;  // JRL NZ,qqrr

      // ---- 0xF0-0xFF: unconditional transfers, returns and the rest
      case 0xF0: CallRel8(s, bus); return;  // CARS rr
      case 0xF1: s.PC = Rel8Target(s, bus); return;  // JRS rr
      case 0xF2: CallRel16(s, bus); return;  // CARL qqrr
      case 0xF3: s.PC = Rel16Target(s, bus); return;  // JRL qqrr
      case 0xF4: s.PC = s.HL & AddressMask; return;  // JP HL: EP:HL, folded to 20 bits
      case 0xF5: DecrementAndJump(s, bus); return;  // DJR NZ,rr
      case 0xF6: Unimplemented<0xF6>(s, bus); return;  // (none)
      case 0xF7: Unimplemented<0xF7>(s, bus); return;  // (none)
      case 0xF8: s.PC = PopReturn(s, bus) & AddressMask; return;  // RET
      case 0xF9: ReturnFromException(s, bus); return;  // RETE
      case 0xFA: s.PC = (PopReturn(s, bus) + 2) & AddressMask; return;  // RETS
      case 0xFB: CallIndirect(s, bus); return;  // CALL [nnnn]
      case 0xFC: SoftwareInterrupt(s, bus); return;  // INT [kk]
      case 0xFD: s.PC = bus.Code(s.PC); return;  // JP [kk]: address kk of page 0, no vector
      case 0xFE: Unimplemented<0xFE>(s, bus); return;  // (none)
      case 0xFF: return;  // NOP
    }
  }
};

// One whole instruction but for its cost, which no handler reads or changes: the opcode
// fetch, the handler with PC at the first operand byte, PC folded to 20 bits.
template <class Bus, class State>
ZV_INLINE void ExecuteInstruction(State& s, Bus bus) {
  const uint8_t opcode = bus.Code(s.PC);
  s.PC += 1;
  ExecutePage<MainPage>(s, opcode, bus);
  s.PC &= AddressMask;
}
