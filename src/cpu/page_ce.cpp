// The extension page behind prefix 0xCE: indexed arithmetic and loads, shifts and rotates,
// the page registers, page-0 absolute loads, multiply and divide, and the signed branches.
#include "cpu/cpu.h"

namespace {

void Unimplemented(uint8_t op) { UnimplementedOpcode(0xCE00 + op); }

// The run of four indexed forms, by the low two bits of the second byte: [IX+dd], [IY+dd],
// [IX+L], [IY+L]. The two displaced forms consume their dd byte.
inline uint32_t IndexedAddress(CpuState& s, uint8_t op) {
  uint32_t address;
  switch (op & 3) {
    case 0: address = AddrIXd(s); s.PC += 1; return address;
    case 1: address = AddrIYd(s); s.PC += 1; return address;
    case 2: return AddrIXL(s);
    default: return AddrIYL(s);
  }
}

// [nnnn] of this page: a 16-bit address in page 0, whatever EP holds.
inline uint32_t PageZeroAddress(CpuState& s) {
  const uint32_t address = FetchWord(s);
  s.PC += 2;
  return address;
}

enum class Alu { Add, Adc, Sub, Sbc, And, Or, Cp, Xor };

// 0x00-0x3F. Bits 2-0: A with one of the four indexed forms, or [HL] with A, #nn, [IX], [IY].
// The store comes before the flags, and a store the bus drops still sets them.
template <Alu K>
void ArithLogic(CpuState& s, uint8_t op) {
  const bool intoA = (op & 7) < 4;
  uint32_t a, b;
  if (intoA) {
    a = RegA(s);
    b = ReadMemory(IndexedAddress(s, op));
  } else {
    a = ReadMemory(s.HL);
    switch (op & 7) {
      case 4: b = RegA(s); break;
      case 5: b = ReadMemory(s.PC); s.PC += 1; break;
      case 6: b = ReadMemory(s.IX); break;
      default: b = ReadMemory(s.IY); break;
    }
  }
  uint32_t r;
  if constexpr (K == Alu::Add) r = a + b;
  else if constexpr (K == Alu::Adc) r = a + b + CarryIn(s);
  else if constexpr (K == Alu::Sub || K == Alu::Cp) r = a - b;
  else if constexpr (K == Alu::Sbc) r = a - b - CarryIn(s);
  else if constexpr (K == Alu::And) r = a & b;
  else if constexpr (K == Alu::Or) r = a | b;
  else r = a ^ b;
  s.LastResult = r;
  if constexpr (K != Alu::Cp) {
    if (intoA) SetA(s, r);
    else WriteMemory(s.HL, static_cast<uint8_t>(r));
  }
  if constexpr (K == Alu::Add || K == Alu::Adc) FlagsAdd8(s, a, b, r);
  else if constexpr (K == Alu::Sub || K == Alu::Sbc || K == Alu::Cp) FlagsSub8(s, a, b, r);  // CP keeps V here
  else FlagsLogic8(s, r);
}

// The operand quartet of 0x80-0xA7, by the low two bits: A, B, [BR:ll], [HL]. A memory operand
// is read once and written back before the flags are set.
template <typename Compute, typename SetFlags>
inline void OnQuartet(CpuState& s, uint8_t op, Compute compute, SetFlags setFlags) {
  uint32_t address = 0, x;
  switch (op & 3) {
    case 0: x = RegA(s); break;
    case 1: x = RegB(s); break;
    case 2: address = AddrBR(s); s.PC += 1; x = ReadMemory(address); break;
    default: address = s.HL; x = ReadMemory(address); break;
  }
  const uint32_t r = compute(x);
  s.LastResult = r;
  switch (op & 3) {
    case 0: SetA(s, r); break;
    case 1: SetB(s, r); break;
    default: WriteMemory(address, static_cast<uint8_t>(r)); break;
  }
  setFlags(x, r & 0xFF);
}

enum class Shift { Sla, Sll, Sra, Srl, Rl, Rlc, Rr, Rrc };

template <Shift K, bool ClearV>
void ShiftRotate(CpuState& s, uint8_t op) {
  constexpr bool left = K == Shift::Sla || K == Shift::Sll || K == Shift::Rl || K == Shift::Rlc;
  const uint32_t c = CarryIn(s);  // RL and RR shift in C as the instruction finds it
  OnQuartet(
      s, op,
      [=](uint32_t x) -> uint32_t {
        if constexpr (K == Shift::Sla || K == Shift::Sll) return x << 1;
        else if constexpr (K == Shift::Sra) return (x >> 1) | (x & 0x80);
        else if constexpr (K == Shift::Srl) return x >> 1;
        else if constexpr (K == Shift::Rl) return (x << 1) | c;
        else if constexpr (K == Shift::Rlc) return (x << 1) | (x >> 7);
        else if constexpr (K == Shift::Rr) return (x >> 1) | (c << 7);
        else return (x >> 1) | ((x & 1) << 7);
      },
      [&s](uint32_t x, uint32_t r) { FlagsShift8(s, r, left ? x >> 7 : x & 1, ClearV); });
}

void Complement(CpuState& s, uint8_t op) {
  OnQuartet(s, op, [](uint32_t x) { return x ^ 0xFF; }, [&s](uint32_t, uint32_t r) { FlagsLogic8(s, r); });
}

// NEG is a subtraction from 0: its flags are those of 0 - x, V by the usual subtraction rule.
void Negate(CpuState& s, uint8_t op) {
  OnQuartet(s, op, [](uint32_t x) { return 0 - x; },
            [&s](uint32_t x, uint32_t) { FlagsSub8(s, 0, x, 0 - x); });
}

enum class Logic { And, Or, Xor };

// d OP #nn for 0xB0-0xBA; returns the byte to store.
template <Logic K>
uint32_t LogicImmediate(CpuState& s, uint32_t d) {
  const uint32_t nn = ReadMemory(s.PC);
  s.PC += 1;
  uint32_t r;
  if constexpr (K == Logic::And) r = d & nn;
  else if constexpr (K == Logic::Or) r = d | nn;
  else r = d ^ nn;
  s.LastResult = r;
  FlagsLogic8(s, r);
  return r;
}

// d - #nn for the flags only, for 0xBC-0xBF: the one-byte page's compare, V cleared.
void CompareImmediate(CpuState& s, uint32_t d) {
  const uint32_t r = d - ReadMemory(s.PC);
  s.PC += 1;
  s.LastResult = r;
  FlagsCmp8(s, r);
}

// The signed and overflow conditions of 0xE0-0xE7 and 0xF0-0xF7, by the low three bits.
inline bool SignedCondition(const CpuState& s, uint8_t op) {
  const bool z = s.SC & FlagZ, v = s.SC & FlagV, n = s.SC & FlagN;
  switch (op & 7) {
    case 0: return n != v;         // LT
    case 1: return z || n != v;    // LE
    case 2: return !z && n == v;   // GT
    case 3: return n == v;         // GE
    case 4: return v;              // V
    case 5: return !v;             // NV
    case 6: return !n;             // P
    default: return n;             // M
  }
}

}  // namespace

void ExecuteCePage(CpuState& s, uint8_t op) {
  switch (op) {
    // 0x00-0x3F: 8-bit arithmetic and logic; bits 5-3 the operation, bits 2-0 the operands
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
      ArithLogic<Alu::Add>(s, op); return;
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
      ArithLogic<Alu::Adc>(s, op); return;
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
      ArithLogic<Alu::Sub>(s, op); return;
    case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
      ArithLogic<Alu::Sbc>(s, op); return;
    case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
      ArithLogic<Alu::And>(s, op); return;
    case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
      ArithLogic<Alu::Or>(s, op); return;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37:
      ArithLogic<Alu::Cp>(s, op); return;
    case 0x38: case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F:
      ArithLogic<Alu::Xor>(s, op); return;

    // 0x40-0x7F: byte loads and memory moves, each run of four over the indexed forms
    case 0x40: case 0x41: case 0x42: case 0x43: SetA(s, ReadMemory(IndexedAddress(s, op))); return;
    case 0x44: case 0x45: case 0x46: case 0x47: WriteMemory(IndexedAddress(s, op), RegA(s)); return;
    case 0x48: case 0x49: case 0x4A: case 0x4B: SetB(s, ReadMemory(IndexedAddress(s, op))); return;
    case 0x4C: case 0x4D: case 0x4E: case 0x4F: WriteMemory(IndexedAddress(s, op), RegB(s)); return;
    // [IX+L] and [IY+L] are formed with L as it was before the load.
    case 0x50: case 0x51: case 0x52: case 0x53: SetL(s, ReadMemory(IndexedAddress(s, op))); return;
    case 0x54: case 0x55: case 0x56: case 0x57: WriteMemory(IndexedAddress(s, op), RegL(s)); return;
    case 0x58: case 0x59: case 0x5A: case 0x5B: SetH(s, ReadMemory(IndexedAddress(s, op))); return;
    case 0x5C: case 0x5D: case 0x5E: case 0x5F: WriteMemory(IndexedAddress(s, op), RegH(s)); return;
    case 0x60: case 0x61: case 0x62: case 0x63: {
      const uint8_t v = ReadMemory(IndexedAddress(s, op));
      WriteMemory(s.HL, v);
      return;
    }
    case 0x64: case 0x65: case 0x66: case 0x67: Unimplemented(op); return;
    case 0x68: case 0x69: case 0x6A: case 0x6B: {
      const uint8_t v = ReadMemory(IndexedAddress(s, op));
      WriteMemory(s.IX, v);
      return;
    }
    case 0x6C: case 0x6D: case 0x6E: case 0x6F:
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
      Unimplemented(op); return;
    case 0x78: case 0x79: case 0x7A: case 0x7B: {
      const uint8_t v = ReadMemory(IndexedAddress(s, op));
      WriteMemory(s.IY, v);
      return;
    }
    case 0x7C: case 0x7D: case 0x7E: case 0x7F: Unimplemented(op); return;

    // 0x80-0x9F: shifts and rotates, each run of four over A, B, [BR:ll], [HL]
    case 0x80: case 0x81: case 0x82: case 0x83: ShiftRotate<Shift::Sla, true>(s, op); return;
    case 0x84: case 0x85: case 0x86: case 0x87: ShiftRotate<Shift::Sll, false>(s, op); return;
    case 0x88: case 0x89: case 0x8A: ShiftRotate<Shift::Sra, true>(s, op); return;
    case 0x8B: ShiftRotate<Shift::Sra, false>(s, op); return;  // SRA [HL] alone keeps V
    case 0x8C: case 0x8D: case 0x8E: case 0x8F: ShiftRotate<Shift::Srl, false>(s, op); return;
    case 0x90: case 0x91: case 0x92: case 0x93: ShiftRotate<Shift::Rl, false>(s, op); return;
    case 0x94: case 0x95: case 0x96: case 0x97: ShiftRotate<Shift::Rlc, false>(s, op); return;
    case 0x98: case 0x99: case 0x9A: case 0x9B: ShiftRotate<Shift::Rr, false>(s, op); return;
    case 0x9C: case 0x9D: case 0x9E: case 0x9F: ShiftRotate<Shift::Rrc, false>(s, op); return;

    // 0xA0-0xAF: complement, negate, sign extension
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: Complement(s, op); return;
    case 0xA4: case 0xA5: case 0xA6: case 0xA7: Negate(s, op); return;
    case 0xA8: SetB(s, (RegA(s) & 0x80) ? 0xFF : 0x00); return;  // SEP
    case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF: Unimplemented(op); return;

    // 0xB0-0xBF: logic and compare with an immediate byte
    case 0xB0: SetB(s, LogicImmediate<Logic::And>(s, RegB(s))); return;
    case 0xB1: SetL(s, LogicImmediate<Logic::And>(s, RegL(s))); return;
    case 0xB2: SetH(s, LogicImmediate<Logic::And>(s, RegH(s))); return;
    case 0xB3: Unimplemented(op); return;
    case 0xB4: SetB(s, LogicImmediate<Logic::Or>(s, RegB(s))); return;
    case 0xB5: SetL(s, LogicImmediate<Logic::Or>(s, RegL(s))); return;
    case 0xB6: SetH(s, LogicImmediate<Logic::Or>(s, RegH(s))); return;
    case 0xB7: Unimplemented(op); return;
    case 0xB8: SetB(s, LogicImmediate<Logic::Xor>(s, RegB(s))); return;
    case 0xB9: SetL(s, LogicImmediate<Logic::Xor>(s, RegL(s))); return;
    case 0xBA: SetH(s, LogicImmediate<Logic::Xor>(s, RegH(s))); return;
    case 0xBB: Unimplemented(op); return;
    case 0xBC: CompareImmediate(s, RegB(s)); return;
    case 0xBD: CompareImmediate(s, RegL(s)); return;
    case 0xBE: CompareImmediate(s, RegH(s)); return;
    case 0xBF: CompareImmediate(s, s.BR >> 8); return;

    // 0xC0-0xCF: special and page registers
    case 0xC0: SetA(s, s.BR >> 8); return;
    case 0xC1: SetA(s, s.SC); return;
    case 0xC2: s.BR = RegA(s) << 8; return;
    case 0xC3: s.SC = RegA(s); return;  // all eight bits
    case 0xC4: Unimplemented(op); s.PC += 1; return;  // LD NB,#nn: NB is not held, nn skipped
    case 0xC5: SetPage(s.HL, ReadMemory(s.PC)); s.PC += 1; return;
    case 0xC6: SetPage(s.IX, ReadMemory(s.PC)); s.PC += 1; return;
    case 0xC7: SetPage(s.IY, ReadMemory(s.PC)); s.PC += 1; return;
    case 0xC8: Unimplemented(op); return;
    case 0xC9: SetA(s, s.HL >> 16); return;
    case 0xCA: SetA(s, s.IX >> 16); return;
    case 0xCB: SetA(s, s.IY >> 16); return;
    case 0xCC: Unimplemented(op); return;
    case 0xCD: SetPage(s.HL, RegA(s)); return;
    case 0xCE: SetPage(s.IX, RegA(s)); return;
    case 0xCF: SetPage(s.IY, RegA(s)); return;

    // 0xD0-0xDF: loads and stores at a page-0 address, multiply, divide
    case 0xD0: SetA(s, ReadMemory(PageZeroAddress(s))); return;
    case 0xD1: SetB(s, ReadMemory(PageZeroAddress(s))); return;
    case 0xD2: SetL(s, ReadMemory(PageZeroAddress(s))); return;
    case 0xD3: SetH(s, ReadMemory(PageZeroAddress(s))); return;
    case 0xD4: WriteMemory(PageZeroAddress(s), RegA(s)); return;
    case 0xD5: WriteMemory(PageZeroAddress(s), RegB(s)); return;
    case 0xD6: WriteMemory(PageZeroAddress(s), RegL(s)); return;
    case 0xD7: WriteMemory(PageZeroAddress(s), RegH(s)); return;
    case 0xD8: {  // MLT: HL = L x A
      const uint32_t r = RegL(s) * RegA(s);
      s.LastResult = r;
      SetLow16(s.HL, r);
      FlagsMulDiv16(s, r);
      return;
    }
    case 0xD9: {  // DIV: HL = HL / A, the remainder dropped; a zero divisor gives 0
      const uint32_t divisor = RegA(s);
      const uint32_t r = divisor == 0 ? 0 : (s.HL & 0xFFFF) / divisor;
      s.LastResult = r;
      SetLow16(s.HL, r);
      FlagsMulDiv16(s, r);
      return;
    }
    case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: Unimplemented(op); return;

    // 0xE0-0xEF: JRS on the signed and overflow conditions
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE6: case 0xE7:
      s.PC = SignedCondition(s, op) ? Rel8Target(s) : s.PC + 1;
      return;
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: case 0xEF:
      Unimplemented(op); return;

    // 0xF0-0xFF: CARS on the same conditions. The return address goes to the stack before
    // rr is read, and goes there unreduced: past the top of memory it reads 0x100000.
    case 0xF0: case 0xF1: case 0xF2: case 0xF3: case 0xF4: case 0xF5: case 0xF6: case 0xF7:
      if (SignedCondition(s, op)) {
        PushReturn(s, s.PC + 1);
        s.PC = Rel8Target(s);
      } else {
        s.PC += 1;
      }
      return;
    case 0xF8: case 0xF9: case 0xFA: case 0xFB: case 0xFC: case 0xFD: case 0xFE: case 0xFF:
      Unimplemented(op); return;
  }
}
