// The one-byte opcode page: the handler of every first byte of an instruction, laid out
// in opcode order group by group. 0xCE and 0xCF lead into the two extension pages.
#include "cpu/cpu.h"

namespace {

// ---- Operand accessors, numbered as the opcode bits number them ----

// A, B, L, H: the byte registers of the INC/DEC, immediate-load and 8-bit load groups.
template <unsigned R>
uint32_t GetByte(const CpuState& s) {
  if constexpr (R == 0) return RegA(s);
  else if constexpr (R == 1) return RegB(s);
  else if constexpr (R == 2) return RegL(s);
  else return RegH(s);
}

template <unsigned R>
void SetByte(CpuState& s, uint32_t v) {
  if constexpr (R == 0) SetA(s, v);
  else if constexpr (R == 1) SetB(s, v);
  else if constexpr (R == 2) SetL(s, v);
  else SetH(s, v);
}

// BA, HL, IX, IY: the fields whose low 16 bits the 16-bit groups work on; the page byte
// above them (always 0 for BA) is kept by SetLow16.
template <unsigned R>
uint32_t& Wide(CpuState& s) {
  if constexpr (R == 0) return s.BA;
  else if constexpr (R == 1) return s.HL;
  else if constexpr (R == 2) return s.IX;
  else return s.IY;
}

// ---- 0x00-0x3F: arithmetic and logic on A ----

// Bits 0-2: A, B, #nn, [HL], [BR:ll], [nnnn], [IX], [IY].
constexpr uint32_t ArithSourceBytes[8] = {0, 0, 1, 0, 1, 2, 0, 0};

template <unsigned Src>
uint32_t ArithSource(const CpuState& s) {
  if constexpr (Src == 0) return RegA(s);
  else if constexpr (Src == 1) return RegB(s);
  else if constexpr (Src == 2) return ReadMemory(s.PC);
  else if constexpr (Src == 3) return ReadMemory(s.HL);
  else if constexpr (Src == 4) return ReadMemory(AddrBR(s));
  else if constexpr (Src == 5) return ReadMemory(AddrAbs(s));
  else if constexpr (Src == 6) return ReadMemory(s.IX);
  else return ReadMemory(s.IY);
}

// Bits 3-5: ADD, ADC, SUB, SBC, AND, OR, CP, XOR.
template <unsigned Op>
void ArithOnA(CpuState& s) {
  constexpr unsigned Src = Op & 7;
  const uint32_t a = RegA(s);
  const uint32_t b = ArithSource<Src>(s);
  if constexpr ((Op >> 3) == 0) SetA(s, Add8(s, a, b));
  else if constexpr ((Op >> 3) == 1) SetA(s, Adc8(s, a, b));
  else if constexpr ((Op >> 3) == 2) SetA(s, Sub8(s, a, b));
  else if constexpr ((Op >> 3) == 3) SetA(s, Sbc8(s, a, b));
  else if constexpr ((Op >> 3) == 4) SetA(s, And8(s, a, b));
  else if constexpr ((Op >> 3) == 5) SetA(s, Or8(s, a, b));
  else if constexpr ((Op >> 3) == 6) Cmp8(s, a, b);
  else SetA(s, Xor8(s, a, b));
  s.PC += ArithSourceBytes[Src];
}

// ---- 0x40-0x7F: 8-bit loads ----

// Bits 0-2: A, B, L, H, [BR:ll], [HL], [IX], [IY].
template <unsigned Src>
uint32_t LoadSource(const CpuState& s) {
  if constexpr (Src < 4) return GetByte<Src>(s);
  else if constexpr (Src == 4) return ReadMemory(AddrBR(s));
  else if constexpr (Src == 5) return ReadMemory(s.HL);
  else if constexpr (Src == 6) return ReadMemory(s.IX);
  else return ReadMemory(s.IY);
}

// Bits 3-5: A, B, L, H, [IX], [HL], [IY], [BR:ll].
template <unsigned Dst>
void LoadDestination(CpuState& s, uint32_t v) {
  if constexpr (Dst < 4) SetByte<Dst>(s, v);
  else if constexpr (Dst == 4) WriteMemory(s.IX, static_cast<uint8_t>(v));
  else if constexpr (Dst == 5) WriteMemory(s.HL, static_cast<uint8_t>(v));
  else if constexpr (Dst == 6) WriteMemory(s.IY, static_cast<uint8_t>(v));
  else WriteMemory(AddrBR(s), static_cast<uint8_t>(v));
}

template <unsigned Op>
void Load8(CpuState& s) {
  constexpr unsigned Dst = (Op >> 3) & 7;
  constexpr unsigned Src = Op & 7;
  if constexpr (Dst == Src && Dst < 4) {
    // LD A,A, LD B,B, LD L,L, LD H,H: nothing at all.
  } else if constexpr (Op == 0x7C) {
    // LD [BR:ll],[BR:ll] is not carried out, and its ll byte runs next as an opcode.
    UnimplementedOpcode(0x7C);
  } else {
    // The memory-to-itself forms (0x66, 0x6D, 0x77) go through the bus both ways, so an
    // I/O register sees the write.
    LoadDestination<Dst>(s, LoadSource<Src>(s));
    if constexpr (Src == 4 || Dst == 7) s.PC += 1;
  }
}

// ---- 0x80-0x8F: 8-bit increments and decrements ----

template <unsigned R>
void IncByte(CpuState& s) { SetByte<R>(s, Inc8(s, GetByte<R>(s))); }

template <unsigned R>
void DecByte(CpuState& s) { SetByte<R>(s, Dec8(s, GetByte<R>(s))); }

// The flags come from the value computed, also where the bus drops the store.
void IncMemory(CpuState& s, uint32_t x) { WriteMemory(x, static_cast<uint8_t>(Inc8(s, ReadMemory(x)))); }
void DecMemory(CpuState& s, uint32_t x) { WriteMemory(x, static_cast<uint8_t>(Dec8(s, ReadMemory(x)))); }

// ---- 0x90-0x9F: 16-bit increments and decrements, bit tests, SC ----

template <unsigned R>
void IncWide(CpuState& s) { SetLow16(Wide<R>(s), Inc16(s, Wide<R>(s) & 0xFFFF)); }

template <unsigned R>
void DecWide(CpuState& s) { SetLow16(Wide<R>(s), Dec16(s, Wide<R>(s) & 0xFFFF)); }

// ---- 0xB0-0xBF: immediate loads, absolute 16-bit transfers ----

template <unsigned R>
void LoadByteImmediate(CpuState& s) {
  SetByte<R>(s, ReadMemory(s.PC));
  s.PC += 1;
}

// x + 1 is formed on the whole address, so nnnn = 0xFFFF reaches into the next page.
template <unsigned R>
void LoadWideAbsolute(CpuState& s) {
  const uint32_t x = AddrAbs(s);
  SetLow16(Wide<R>(s), ReadMemory(x) | (static_cast<uint32_t>(ReadMemory(x + 1)) << 8));
  s.PC += 2;
}

template <unsigned R>
void StoreWideAbsolute(CpuState& s) {
  const uint32_t x = AddrAbs(s);
  const uint32_t v = Wide<R>(s);
  WriteMemory(x, static_cast<uint8_t>(v));
  WriteMemory(x + 1, static_cast<uint8_t>(v >> 8));
  s.PC += 2;
}

// ---- 0xC0-0xCF: 16-bit immediates and exchanges ----

template <unsigned R>
void AddWideImmediate(CpuState& s) {
  SetLow16(Wide<R>(s), Add16(s, Wide<R>(s) & 0xFFFF, FetchWord(s)));
  s.PC += 2;
}

template <unsigned R>
void LoadWideImmediate(CpuState& s) {
  SetLow16(Wide<R>(s), FetchWord(s));
  s.PC += 2;
}

// The 16 bits swap; each page byte stays in its own field.
template <unsigned R>
void ExchangeWithBA(CpuState& s) {
  uint32_t& other = Wide<R>(s);
  const uint32_t ba = s.BA & 0xFFFF;
  SetLow16(s.BA, other);
  SetLow16(other, ba);
}

// ---- 0xD0-0xDF: 16-bit SUB and CP, byte operations on [BR:ll] ----

template <unsigned R>
void SubWideImmediate(CpuState& s) {
  SetLow16(Wide<R>(s), Sub16(s, Wide<R>(s) & 0xFFFF, FetchWord(s)));
  s.PC += 2;
}

template <unsigned R>
void CompareWideImmediate(CpuState& s) {
  Sub16(s, Wide<R>(s) & 0xFFFF, FetchWord(s));
  s.PC += 2;
}

// BIT [BR:ll],#nn's own rule: Z from r, C cleared, N set by bit 7 of r but never cleared
// by it, V kept.
inline void FlagsTestBR8(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~(FlagZ | FlagC)) | (r == 0 ? FlagZ : 0) | ((r & 0x80) ? FlagN : 0);
}

// AND, OR, XOR [BR:ll],#nn: ll at PC, nn at PC+1.
template <uint32_t (*Operation)(CpuState&, uint32_t, uint32_t)>
void LogicOnBR(CpuState& s) {
  const uint32_t x = AddrBR(s);
  const uint32_t r = Operation(s, ReadMemory(x), ReadMemory(s.PC + 1));
  WriteMemory(x, static_cast<uint8_t>(r));
  s.PC += 2;
}

// ---- 0xE0-0xEF: conditional calls and jumps ----

// Bits 0-1: C, NC, Z, NZ.
template <unsigned Cc>
bool Condition(const CpuState& s) {
  if constexpr (Cc == 0) return (s.SC & FlagC) != 0;
  else if constexpr (Cc == 1) return (s.SC & FlagC) == 0;
  else if constexpr (Cc == 2) return (s.SC & FlagZ) != 0;
  else return (s.SC & FlagZ) == 0;
}

// A call pushes the address of the next instruction (unreduced, so 0x100000 pushes 0x10
// as its top byte) before it reads its displacement: a stack over the code shows it.
void CallRel8(CpuState& s) {
  PushReturn(s, s.PC + 1);
  s.PC = Rel8Target(s);
}

void CallRel16(CpuState& s) {
  PushReturn(s, s.PC + 2);
  s.PC = Rel16Target(s);
}

// Bits 2-3: CARS, JRS, CARL, JRL.
template <unsigned Op>
void Conditional(CpuState& s) {
  constexpr unsigned Kind = (Op >> 2) & 3;
  if (!Condition<Op & 3>(s)) {
    s.PC += Kind < 2 ? 1 : 2;
    return;
  }
  if constexpr (Kind == 0) CallRel8(s);
  else if constexpr (Kind == 1) s.PC = Rel8Target(s);
  else if constexpr (Kind == 2) CallRel16(s);
  else s.PC = Rel16Target(s);
}

}  // namespace

// Eight consecutive opcodes that one template decodes from their own bits.
#define ZV_ROW8(base, Handler)        \
  case (base) + 0: Handler<(base) + 0>(s); return; \
  case (base) + 1: Handler<(base) + 1>(s); return; \
  case (base) + 2: Handler<(base) + 2>(s); return; \
  case (base) + 3: Handler<(base) + 3>(s); return; \
  case (base) + 4: Handler<(base) + 4>(s); return; \
  case (base) + 5: Handler<(base) + 5>(s); return; \
  case (base) + 6: Handler<(base) + 6>(s); return; \
  case (base) + 7: Handler<(base) + 7>(s); return;

void ExecuteMainPage(CpuState& s, uint8_t op) {
  switch (op) {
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
    ZV_ROW8(0x78, Load8)  // LD [BR:ll],src

    // ---- 0x80-0x8F: 8-bit increments and decrements
    case 0x80: IncByte<0>(s); return;  // INC A
    case 0x81: IncByte<1>(s); return;  // INC B
    case 0x82: IncByte<2>(s); return;  // INC L
    case 0x83: IncByte<3>(s); return;  // INC H
    case 0x84: s.BR = Inc8(s, s.BR >> 8) << 8; return;  // INC BR
    case 0x85: IncMemory(s, AddrBR(s)); s.PC += 1; return;  // INC [BR:ll]
    case 0x86: IncMemory(s, s.HL); return;  // INC [HL]
    case 0x87: s.SP = Inc16(s, s.SP); return;  // INC SP
    case 0x88: DecByte<0>(s); return;  // DEC A
    case 0x89: DecByte<1>(s); return;  // DEC B
    case 0x8A: DecByte<2>(s); return;  // DEC L
    case 0x8B: DecByte<3>(s); return;  // DEC H
    case 0x8C: s.BR = Dec8(s, s.BR >> 8) << 8; return;  // DEC BR
    case 0x8D: DecMemory(s, AddrBR(s)); s.PC += 1; return;  // DEC [BR:ll]
    case 0x8E: DecMemory(s, s.HL); return;  // DEC [HL]
    case 0x8F: s.SP = Dec16(s, s.SP); return;  // DEC SP

    // ---- 0x90-0x9F: 16-bit increments and decrements, bit tests, SC
    case 0x90: IncWide<0>(s); return;  // INC BA
    case 0x91: IncWide<1>(s); return;  // INC HL
    case 0x92: IncWide<2>(s); return;  // INC IX
    case 0x93: IncWide<3>(s); return;  // INC IY
    case 0x94: Test8(s, RegA(s), RegB(s)); return;  // BIT A,B
    case 0x95: Test8(s, ReadMemory(s.HL), ReadMemory(s.PC)); s.PC += 1; return;  // BIT [HL],#nn
    case 0x96: Test8(s, RegA(s), ReadMemory(s.PC)); s.PC += 1; return;  // BIT A,#nn
    case 0x97: Test8(s, RegB(s), ReadMemory(s.PC)); s.PC += 1; return;  // BIT B,#nn
    case 0x98: DecWide<0>(s); return;  // DEC BA
    case 0x99: DecWide<1>(s); return;  // DEC HL
    case 0x9A: DecWide<2>(s); return;  // DEC IX
    case 0x9B: DecWide<3>(s); return;  // DEC IY
    case 0x9C: s.SC &= ReadMemory(s.PC); s.PC += 1; return;  // AND SC,#nn
    case 0x9D: s.SC |= ReadMemory(s.PC); s.PC += 1; return;  // OR SC,#nn
    case 0x9E: s.SC ^= ReadMemory(s.PC); s.PC += 1; return;  // XOR SC,#nn
    case 0x9F: s.SC = ReadMemory(s.PC); s.PC += 1; return;  // LD SC,#nn

    // ---- 0xA0-0xAF: pushes and pops; IP is YP at the lower address, XP above it
    case 0xA0: Push16(s, s.BA); return;  // PUSH BA
    case 0xA1: Push16(s, s.HL); return;  // PUSH HL
    case 0xA2: Push16(s, s.IX); return;  // PUSH IX
    case 0xA3: Push16(s, s.IY); return;  // PUSH IY
    case 0xA4: Push8(s, s.BR >> 8); return;  // PUSH BR
    case 0xA5: Push8(s, s.HL >> 16); return;  // PUSH EP
    case 0xA6: Push16(s, (s.IY >> 16) | ((s.IX >> 16) << 8)); return;  // PUSH IP
    case 0xA7: Push8(s, s.SC); return;  // PUSH SC
    case 0xA8: s.BA = Pop16(s); return;  // POP BA
    case 0xA9: SetLow16(s.HL, Pop16(s)); return;  // POP HL
    case 0xAA: SetLow16(s.IX, Pop16(s)); return;  // POP IX
    case 0xAB: SetLow16(s.IY, Pop16(s)); return;  // POP IY
    case 0xAC: s.BR = Pop8(s) << 8; return;  // POP BR
    case 0xAD: SetPage(s.HL, Pop8(s)); return;  // POP EP
    case 0xAE: {  // POP IP
      const uint32_t ip = Pop16(s);
      SetPage(s.IY, ip);
      SetPage(s.IX, ip >> 8);
      return;
    }
    case 0xAF: s.SC = Pop8(s); return;  // POP SC

    // ---- 0xB0-0xBF: immediate loads, absolute 16-bit transfers
    case 0xB0: LoadByteImmediate<0>(s); return;  // LD A,#nn
    case 0xB1: LoadByteImmediate<1>(s); return;  // LD B,#nn
    case 0xB2: LoadByteImmediate<2>(s); return;  // LD L,#nn
    case 0xB3: LoadByteImmediate<3>(s); return;  // LD H,#nn
    case 0xB4: s.BR = static_cast<uint32_t>(ReadMemory(s.PC)) << 8; s.PC += 1; return;  // LD BR,#nn
    case 0xB5: WriteMemory(s.HL, ReadMemory(s.PC)); s.PC += 1; return;  // LD [HL],#nn
    case 0xB6: WriteMemory(s.IX, ReadMemory(s.PC)); s.PC += 1; return;  // LD [IX],#nn
    case 0xB7: WriteMemory(s.IY, ReadMemory(s.PC)); s.PC += 1; return;  // LD [IY],#nn
    case 0xB8: LoadWideAbsolute<0>(s); return;  // LD BA,[nnnn]
    case 0xB9: LoadWideAbsolute<1>(s); return;  // LD HL,[nnnn]
    case 0xBA: LoadWideAbsolute<2>(s); return;  // LD IX,[nnnn]
    case 0xBB: LoadWideAbsolute<3>(s); return;  // LD IY,[nnnn]
    case 0xBC: StoreWideAbsolute<0>(s); return;  // LD [nnnn],BA
    case 0xBD: StoreWideAbsolute<1>(s); return;  // LD [nnnn],HL
    case 0xBE: StoreWideAbsolute<2>(s); return;  // LD [nnnn],IX
    case 0xBF: StoreWideAbsolute<3>(s); return;  // LD [nnnn],IY

    // ---- 0xC0-0xCF: 16-bit immediates, exchanges, the two prefixes
    case 0xC0: AddWideImmediate<0>(s); return;  // ADD BA,#mmnn
    case 0xC1: AddWideImmediate<1>(s); return;  // ADD HL,#mmnn
    case 0xC2: AddWideImmediate<2>(s); return;  // ADD IX,#mmnn
    case 0xC3: AddWideImmediate<3>(s); return;  // ADD IY,#mmnn
    case 0xC4: LoadWideImmediate<0>(s); return;  // LD BA,#mmnn
    case 0xC5: LoadWideImmediate<1>(s); return;  // LD HL,#mmnn
    case 0xC6: LoadWideImmediate<2>(s); return;  // LD IX,#mmnn
    case 0xC7: LoadWideImmediate<3>(s); return;  // LD IY,#mmnn
    case 0xC8: ExchangeWithBA<1>(s); return;  // EX BA,HL
    case 0xC9: ExchangeWithBA<2>(s); return;  // EX BA,IX
    case 0xCA: ExchangeWithBA<3>(s); return;  // EX BA,IY
    case 0xCB: {  // EX BA,SP
      const uint32_t ba = s.BA;
      s.BA = s.SP;
      s.SP = ba;
      return;
    }
    case 0xCC: s.BA = ((s.BA & 0xFF) << 8) | (s.BA >> 8); return;  // EX A,B
    case 0xCD: {  // EX A,[HL]
      const uint32_t m = ReadMemory(s.HL);
      WriteMemory(s.HL, static_cast<uint8_t>(RegA(s)));
      SetA(s, m);
      return;
    }
    case 0xCE: {  // the CE page; its second byte costs no further budget
      const uint8_t second = ReadMemory(s.PC);
      s.PC += 1;
      ExecuteCePage(s, second);
      return;
    }
    case 0xCF: {  // the CF page
      const uint8_t second = ReadMemory(s.PC);
      s.PC += 1;
      ExecuteCfPage(s, second);
      return;
    }

    // ---- 0xD0-0xDF: 16-bit SUB and CP, byte operations on [BR:ll]; ll at PC, nn at PC+1
    case 0xD0: SubWideImmediate<0>(s); return;  // SUB BA,#mmnn
    case 0xD1: SubWideImmediate<1>(s); return;  // SUB HL,#mmnn
    case 0xD2: SubWideImmediate<2>(s); return;  // SUB IX,#mmnn
    case 0xD3: SubWideImmediate<3>(s); return;  // SUB IY,#mmnn
    case 0xD4: CompareWideImmediate<0>(s); return;  // CP BA,#mmnn
    case 0xD5: CompareWideImmediate<1>(s); return;  // CP HL,#mmnn
    case 0xD6: CompareWideImmediate<2>(s); return;  // CP IX,#mmnn
    case 0xD7: CompareWideImmediate<3>(s); return;  // CP IY,#mmnn
    case 0xD8: LogicOnBR<And8>(s); return;  // AND [BR:ll],#nn
    case 0xD9: LogicOnBR<Or8>(s); return;  // OR [BR:ll],#nn
    case 0xDA: LogicOnBR<Xor8>(s); return;  // XOR [BR:ll],#nn
    case 0xDB: Cmp8(s, ReadMemory(AddrBR(s)), ReadMemory(s.PC + 1)); s.PC += 2; return;  // CP [BR:ll],#nn
    case 0xDC: {  // BIT [BR:ll],#nn
      const uint32_t r = ReadMemory(AddrBR(s)) & ReadMemory(s.PC + 1);
      s.LastResult = r;
      FlagsTestBR8(s, r);
      s.PC += 2;
      return;
    }
    case 0xDD: WriteMemory(AddrBR(s), ReadMemory(s.PC + 1)); s.PC += 2; return;  // LD [BR:ll],#nn
    case 0xDE: UnimplementedOpcode(0xDE); return;  // no operand skipped
    case 0xDF: UnimplementedOpcode(0xDF); return;

    // ---- 0xE0-0xEF: conditional calls and jumps; conditions C, NC, Z, NZ
    case 0xE0: Conditional<0xE0>(s); return;  // CARS C,rr
    case 0xE1: Conditional<0xE1>(s); return;  // CARS NC,rr
    case 0xE2: Conditional<0xE2>(s); return;  // CARS Z,rr
    case 0xE3: Conditional<0xE3>(s); return;  // CARS NZ,rr
    case 0xE4: Conditional<0xE4>(s); return;  // JRS C,rr
    case 0xE5: Conditional<0xE5>(s); return;  // JRS NC,rr
    case 0xE6: Conditional<0xE6>(s); return;  // JRS Z,rr
    case 0xE7: Conditional<0xE7>(s); return;  // JRS NZ,rr
    case 0xE8: Conditional<0xE8>(s); return;  // CARL C,qqrr
    case 0xE9: Conditional<0xE9>(s); return;  // CARL NC,qqrr
    case 0xEA: Conditional<0xEA>(s); return;  // CARL Z,qqrr
    case 0xEB: Conditional<0xEB>(s); return;  // CARL NZ,qqrr
    case 0xEC: Conditional<0xEC>(s); return;  // JRL C,qqrr
    case 0xED: Conditional<0xED>(s); return;  // JRL NC,qqrr
    case 0xEE: Conditional<0xEE>(s); return;  // JRL Z,qqrr
    case 0xEF: Conditional<0xEF>(s); return;  // JRL NZ,qqrr

    // ---- 0xF0-0xFF: unconditional transfers, returns and the rest
    case 0xF0: CallRel8(s); return;  // CARS rr
    case 0xF1: s.PC = Rel8Target(s); return;  // JRS rr
    case 0xF2: CallRel16(s); return;  // CARL qqrr
    case 0xF3: s.PC = Rel16Target(s); return;  // JRL qqrr
    case 0xF4: s.PC = s.HL; return;  // JP HL: EP:HL, folded to 20 bits by the run loop
    case 0xF5:  // DJR NZ,rr; no flag changes
      SetB(s, RegB(s) - 1);
      s.PC = RegB(s) != 0 ? Rel8Target(s) : s.PC + 1;
      return;
    case 0xF6: UnimplementedOpcode(0xF6); return;
    case 0xF7: UnimplementedOpcode(0xF7); return;
    case 0xF8: s.PC = PopReturn(s); return;  // RET
    case 0xF9:  // RETE: SC below the return address, all four bytes at SP.. as computed
      s.SC = ReadMemory(s.SP);
      s.PC = ReadMemory(s.SP + 1) | (static_cast<uint32_t>(ReadMemory(s.SP + 2)) << 8) |
             (static_cast<uint32_t>(ReadMemory(s.SP + 3)) << 16);
      s.SP = (s.SP + 4) & 0xFFFF;
      return;
    case 0xFA: s.PC = (PopReturn(s) + 2) & AddressMask; return;  // RETS
    case 0xFB: {  // CALL [nnnn]: x from the operand, then the push, then the target from x
      const uint32_t x = AddrAbs(s);
      s.PC += 2;
      PushReturn(s, s.PC);
      s.PC = ReadMemory(x) | (static_cast<uint32_t>(ReadMemory(x + 1)) << 8);
      return;
    }
    case 0xFC: {  // INT [kk]: the push comes before kk is read; no vector, SC untouched
      const uint32_t at = s.PC;
      s.PC += 1;
      PushReturn(s, s.PC);
      s.PC = ReadMemory(at);
      return;
    }
    case 0xFD: s.PC = ReadMemory(s.PC); return;  // JP [kk]: address kk of page 0, no vector
    case 0xFE: UnimplementedOpcode(0xFE); return;
    case 0xFF: return;  // NOP
  }
}

#undef ZV_ROW8
