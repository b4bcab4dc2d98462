// The extension page behind prefix 0xCF: the 16-bit side of the instruction set, i.e.
// arithmetic and compares on BA, HL, IX, IY and SP, the byte and whole-set stack
// operations, word transfers through [HL], [IX] and [IY], and the 16-bit register moves.
#include "cpu/cpu.h"

namespace {

void Unimplemented(uint8_t op) { UnimplementedOpcode(0xCF00 + op); }

inline uint32_t Low16(uint32_t reg) { return reg & 0xFFFF; }

// The four 16-bit registers in the order that two bits of the second byte select them:
// BA, HL, IX, IY. The page bytes above HL, IX and IY are never part of a 16-bit operand.
// Chosen by a switch rather than through a table of members, so that RunCpu's copy of
// the registers can live in machine registers.
inline uint32_t Source16(const CpuState& s, uint32_t index) {
  switch (index & 3) {
    case 0: return Low16(s.BA);
    case 1: return Low16(s.HL);
    case 2: return Low16(s.IX);
    default: return Low16(s.IY);
  }
}

inline void SetRegister16(CpuState& s, uint32_t index, uint32_t value) {
  switch (index & 3) {
    case 0: SetLow16(s.BA, value); return;
    case 1: SetLow16(s.HL, value); return;
    case 2: SetLow16(s.IX, value); return;
    default: SetLow16(s.IY, value); return;
  }
}

// The sum or difference r, unreduced, goes to the 16 bits of d (page byte kept) and to the
// flags. SP has no page byte: its upper bits are always 0, so the same store reduces it.
inline void StoreSum16(CpuState& s, uint32_t& d, uint32_t r) {
  s.LastResult = r;
  SetLow16(d, r);
  FlagsAdd16(s, r);
}

inline void StoreDifference16(CpuState& s, uint32_t& d, uint32_t r) {
  s.LastResult = r;
  SetLow16(d, r);
  FlagsSub16(s, r);
}

inline void Compare16(CpuState& s, uint32_t r) {
  s.LastResult = r;
  FlagsSub16(s, r);
}

// The immediate word of CF 68, 6A, 6C and 6E, which are the page's only entries with operands.
inline uint32_t Immediate16(CpuState& s) {
  const uint32_t mmnn = FetchWord(s);
  s.PC += 2;
  return mmnn;
}

// The word at a register's whole 24-bit field; its high byte is at address + 1 with no
// reduction, so a word at offset 0xFFFF of a page reaches into the next page.
inline uint32_t ReadWord(uint32_t address) {
  return ReadMemory(address) | (static_cast<uint32_t>(ReadMemory(address + 1)) << 8);
}

inline void WriteWord(uint32_t address, uint32_t value) {
  WriteMemory(address, static_cast<uint8_t>(value));
  WriteMemory(address + 1, static_cast<uint8_t>(value >> 8));
}

// A run of eight word transfers through one address register: the first four load BA, HL,
// IX, IY, the last four store them. The address is taken before a load into its own
// register replaces it.
inline void TransferWord(CpuState& s, uint32_t address, uint8_t op) {
  if (op & 4) WriteWord(address, Source16(s, op));
  else SetRegister16(s, op, ReadWord(address));
}

// LD d,s for CF E0-EF: bits 3-2 the destination, bits 1-0 the source. The self-moves
// (E0, E5, EA, EF) copy a register onto itself, which changes nothing.
inline void Move16(CpuState& s, uint8_t op) { SetRegister16(s, op >> 2, Source16(s, op)); }

// The stack frames of PUSH ALL and PUSH ALE, pushed from the highest offset down.
void PushAll(CpuState& s) {
  s.SP = (s.SP - 9) & 0xFFFF;
  const uint32_t sp = s.SP;
  WriteMemory(sp + 8, static_cast<uint8_t>(RegB(s)));
  WriteMemory(sp + 7, static_cast<uint8_t>(RegA(s)));
  WriteMemory(sp + 6, static_cast<uint8_t>(RegH(s)));
  WriteMemory(sp + 5, static_cast<uint8_t>(RegL(s)));
  WriteMemory(sp + 4, static_cast<uint8_t>(s.IX >> 8));
  WriteMemory(sp + 3, static_cast<uint8_t>(s.IX));
  WriteMemory(sp + 2, static_cast<uint8_t>(s.IY >> 8));
  WriteMemory(sp + 1, static_cast<uint8_t>(s.IY));
  WriteMemory(sp + 0, static_cast<uint8_t>(s.BR >> 8));
}

void PushAle(CpuState& s) {
  s.SP = (s.SP - 12) & 0xFFFF;
  const uint32_t sp = s.SP;
  WriteMemory(sp + 11, static_cast<uint8_t>(RegB(s)));
  WriteMemory(sp + 10, static_cast<uint8_t>(RegA(s)));
  WriteMemory(sp + 9, static_cast<uint8_t>(RegH(s)));
  WriteMemory(sp + 8, static_cast<uint8_t>(RegL(s)));
  WriteMemory(sp + 7, static_cast<uint8_t>(s.IX >> 8));
  WriteMemory(sp + 6, static_cast<uint8_t>(s.IX));
  WriteMemory(sp + 5, static_cast<uint8_t>(s.IY >> 8));
  WriteMemory(sp + 4, static_cast<uint8_t>(s.IY));
  WriteMemory(sp + 3, static_cast<uint8_t>(s.BR >> 8));
  WriteMemory(sp + 2, static_cast<uint8_t>(s.HL >> 16));
  WriteMemory(sp + 1, static_cast<uint8_t>(s.IX >> 16));
  WriteMemory(sp + 0, static_cast<uint8_t>(s.IY >> 16));
}

// POP ALL keeps EP, XP and YP; POP ALE replaces each register whole, page byte included.
void PopAll(CpuState& s) {
  const uint32_t sp = s.SP;
  s.BR = ReadMemory(sp) << 8;
  SetLow16(s.IY, ReadWord(sp + 1));
  SetLow16(s.IX, ReadWord(sp + 3));
  SetLow16(s.HL, ReadWord(sp + 5));
  s.BA = ReadWord(sp + 7);
  s.SP = (sp + 9) & 0xFFFF;
}

void PopAle(CpuState& s) {
  const uint32_t sp = s.SP;
  const uint32_t yp = ReadMemory(sp), xp = ReadMemory(sp + 1), ep = ReadMemory(sp + 2);
  s.BR = ReadMemory(sp + 3) << 8;
  s.IY = (yp << 16) | ReadWord(sp + 4);
  s.IX = (xp << 16) | ReadWord(sp + 6);
  s.HL = (ep << 16) | ReadWord(sp + 8);
  s.BA = ReadWord(sp + 10);
  s.SP = (sp + 12) & 0xFFFF;
}

}  // namespace

void ExecuteCfPage(CpuState& s, uint8_t op) {
  switch (op) {
    // 0x00-0x3F: 16-bit arithmetic into BA and HL; bits 1-0 the source BA, HL, IX, IY
    case 0x00: case 0x01: case 0x02: case 0x03:  // ADD BA,s
      StoreSum16(s, s.BA, Low16(s.BA) + Source16(s, op)); return;
    case 0x04: case 0x05: case 0x06: case 0x07:  // ADC BA,s
      StoreSum16(s, s.BA, Low16(s.BA) + Source16(s, op) + CarryIn(s)); return;
    case 0x08: case 0x09: case 0x0A: case 0x0B:  // SUB BA,s
      StoreDifference16(s, s.BA, Low16(s.BA) - Source16(s, op)); return;
    case 0x0C: case 0x0D: case 0x0E: case 0x0F:  // SBC BA,s
      StoreDifference16(s, s.BA, Low16(s.BA) - Source16(s, op) - CarryIn(s)); return;
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
      Unimplemented(op); return;
    case 0x18: case 0x19: case 0x1A: case 0x1B:  // CP BA,s
      Compare16(s, Low16(s.BA) - Source16(s, op)); return;
    case 0x1C: case 0x1D: case 0x1E: case 0x1F: Unimplemented(op); return;
    case 0x20: case 0x21: case 0x22: case 0x23:  // ADD HL,s
      StoreSum16(s, s.HL, Low16(s.HL) + Source16(s, op)); return;
    case 0x24: case 0x25: case 0x26: case 0x27:  // ADC HL,s
      StoreSum16(s, s.HL, Low16(s.HL) + Source16(s, op) + CarryIn(s)); return;
    case 0x28: case 0x29: case 0x2A: case 0x2B:  // SUB HL,s
      StoreDifference16(s, s.HL, Low16(s.HL) - Source16(s, op)); return;
    // SBC HL,s adds the carry where SBC BA,s subtracts it. With HL = 0xFFFF, s = 0 and C = 1
    // r is 0x10000: the bit above bit 15 clears C, and HL becomes 0 with Z set.
    case 0x2C: case 0x2D: case 0x2E: case 0x2F:
      StoreDifference16(s, s.HL, Low16(s.HL) - Source16(s, op) + CarryIn(s)); return;
    case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37:
      Unimplemented(op); return;
    case 0x38: case 0x39: case 0x3A: case 0x3B:  // CP HL,s
      Compare16(s, Low16(s.HL) - Source16(s, op)); return;
    case 0x3C: case 0x3D: case 0x3E: case 0x3F: Unimplemented(op); return;

    // 0x40-0x6F: 16-bit arithmetic into IX, IY and SP; bit 0 the source BA or HL
    case 0x40: case 0x41: StoreSum16(s, s.IX, Low16(s.IX) + Source16(s, op & 1)); return;
    case 0x42: case 0x43: StoreSum16(s, s.IY, Low16(s.IY) + Source16(s, op & 1)); return;
    case 0x44: case 0x45: StoreSum16(s, s.SP, s.SP + Source16(s, op & 1)); return;
    case 0x46: case 0x47: Unimplemented(op); return;
    case 0x48: case 0x49: StoreDifference16(s, s.IX, Low16(s.IX) - Source16(s, op & 1)); return;
    case 0x4A: case 0x4B: StoreDifference16(s, s.IY, Low16(s.IY) - Source16(s, op & 1)); return;
    case 0x4C: case 0x4D: StoreDifference16(s, s.SP, s.SP - Source16(s, op & 1)); return;
    case 0x4E: case 0x4F:
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
    case 0x58: case 0x59: case 0x5A: case 0x5B:
      Unimplemented(op); return;
    case 0x5C: case 0x5D: Compare16(s, s.SP - Source16(s, op & 1)); return;  // CP SP,BA / CP SP,HL
    case 0x5E: case 0x5F:
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
      Unimplemented(op); return;
    case 0x68: StoreSum16(s, s.SP, s.SP + Immediate16(s)); return;
    case 0x69: Unimplemented(op); return;
    case 0x6A: StoreDifference16(s, s.SP, s.SP - Immediate16(s)); return;
    case 0x6B: Unimplemented(op); return;
    case 0x6C: Compare16(s, s.SP - Immediate16(s)); return;
    case 0x6D: Unimplemented(op); return;
    case 0x6E: s.SP = Immediate16(s); return;
    case 0x6F: Unimplemented(op); return;

    // 0x70-0xAF: unimplemented
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F:
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8E: case 0x8F:
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9E: case 0x9F:
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA6: case 0xA7:
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAE: case 0xAF:
      Unimplemented(op); return;

    // 0xB0-0xBF: byte pushes and pops, and the whole register set
    case 0xB0: Push8(s, RegA(s)); return;
    case 0xB1: Push8(s, RegB(s)); return;
    case 0xB2: Push8(s, RegL(s)); return;
    case 0xB3: Push8(s, RegH(s)); return;
    case 0xB4: SetA(s, Pop8(s)); return;
    case 0xB5: SetB(s, Pop8(s)); return;
    case 0xB6: SetL(s, Pop8(s)); return;
    case 0xB7: SetH(s, Pop8(s)); return;
    case 0xB8: PushAll(s); return;
    case 0xB9: PushAle(s); return;
    case 0xBA: case 0xBB: Unimplemented(op); return;
    case 0xBC: PopAll(s); return;
    case 0xBD: PopAle(s); return;
    case 0xBE: case 0xBF: Unimplemented(op); return;

    // 0xC0-0xDF: word loads and stores through [HL], [IX] and [IY]
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC4: case 0xC5: case 0xC6: case 0xC7:
      TransferWord(s, s.HL, op); return;
    case 0xC8: case 0xC9: case 0xCA: case 0xCB: case 0xCC: case 0xCD: case 0xCE: case 0xCF:
      Unimplemented(op); return;
    case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
      TransferWord(s, s.IX, op); return;
    case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
      TransferWord(s, s.IY, op); return;

    // 0xE0-0xFF: 16-bit register moves; the self-moves E0, E5, EA, EF call no hook
    case 0xE0: case 0xE1: case 0xE2: case 0xE3: case 0xE4: case 0xE5: case 0xE6: case 0xE7:
    case 0xE8: case 0xE9: case 0xEA: case 0xEB: case 0xEC: case 0xED: case 0xEE: case 0xEF:
      Move16(s, op); return;
    case 0xF0: case 0xF1: case 0xF2: case 0xF3: Unimplemented(op); return;
    case 0xF4: SetLow16(s.HL, s.SP); return;
    // PC is already the address of the next instruction; bits 16-19 are dropped.
    case 0xF5: SetLow16(s.HL, s.PC); return;
    case 0xF6: case 0xF7: Unimplemented(op); return;
    case 0xF8: s.BA = s.SP; return;
    case 0xF9: s.BA = Low16(s.PC); return;
    case 0xFA: SetLow16(s.IX, s.SP); return;
    case 0xFB: case 0xFC: case 0xFD: Unimplemented(op); return;
    case 0xFE: SetLow16(s.IY, s.SP); return;
    case 0xFF: Unimplemented(op); return;
  }
}
