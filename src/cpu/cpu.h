// The S1C88 interpreter's shared pieces: the register record, the run loop, the flag
// rules, the effective addresses, the stack and the relative branches. The three opcode
// pages (page_main, page_ce, page_cf) are built from these.
#pragma once

#include <cstdint>

#include "bus/memory.h"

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

// Runs instructions until the slice's budget is spent, 4 per instruction; returns PC.
uint32_t RunCpu(CpuState& s);

// The hook for instructions that are not carried out: the opcode itself on the one-byte
// page, 0xCE00 or 0xCF00 plus the second byte on the extension pages. It only counts.
void UnimplementedOpcode(int32_t code);

// How often each code reached UnimplementedOpcode, indexed by the code. Emulation thread;
// read for diagnostics while the machine does not run.
extern uint32_t UnimplementedCounts[0x10000];
void ClearUnimplementedCounts();

// The pages' entry points: the opcode's handler runs with PC at its first operand byte.
void ExecuteMainPage(CpuState& s, uint8_t opcode);
void ExecuteCePage(CpuState& s, uint8_t opcode);
void ExecuteCfPage(CpuState& s, uint8_t opcode);

// ---- Operands ----

// nn at PC, mm at PC+1; PC not moved.
inline uint32_t FetchWord(const CpuState& s) {
  return ReadMemory(s.PC) | (static_cast<uint32_t>(ReadMemory(s.PC + 1)) << 8);
}

inline uint32_t EpBase(const CpuState& s) { return s.HL & 0xFF0000; }

// [BR:ll]: EP page, BR high byte, ll at PC. Not reduced to 20 bits.
inline uint32_t AddrBR(const CpuState& s) { return EpBase(s) + s.BR + ReadMemory(s.PC); }

// [nnnn]: EP page, nnnn at PC. Not reduced to 20 bits.
inline uint32_t AddrAbs(const CpuState& s) { return EpBase(s) + FetchWord(s); }

inline uint32_t SignedByte(uint32_t b) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
}

// The displaced forms carry into and borrow from the page byte, then fold to 20 bits.
inline uint32_t AddrIXd(const CpuState& s) { return (s.IX + SignedByte(ReadMemory(s.PC))) & AddressMask; }
inline uint32_t AddrIYd(const CpuState& s) { return (s.IY + SignedByte(ReadMemory(s.PC))) & AddressMask; }
inline uint32_t AddrIXL(const CpuState& s) { return (s.IX + SignedByte(s.HL & 0xFF)) & AddressMask; }
inline uint32_t AddrIYL(const CpuState& s) { return (s.IY + SignedByte(s.HL & 0xFF)) & AddressMask; }

// ---- Stack: page 0, addresses SP.. exactly as computed ----

inline void Push8(CpuState& s, uint32_t value) {
  s.SP = (s.SP - 1) & 0xFFFF;
  WriteMemory(s.SP, static_cast<uint8_t>(value));
}

inline void Push16(CpuState& s, uint32_t value) {
  s.SP = (s.SP - 2) & 0xFFFF;
  WriteMemory(s.SP, static_cast<uint8_t>(value));
  WriteMemory(s.SP + 1, static_cast<uint8_t>(value >> 8));
}

// A call's return address: bits 0-23 of the value, low byte first.
inline void PushReturn(CpuState& s, uint32_t address) {
  s.SP = (s.SP - 3) & 0xFFFF;
  WriteMemory(s.SP, static_cast<uint8_t>(address));
  WriteMemory(s.SP + 1, static_cast<uint8_t>(address >> 8));
  WriteMemory(s.SP + 2, static_cast<uint8_t>(address >> 16));
}

inline uint32_t Pop8(CpuState& s) {
  uint32_t v = ReadMemory(s.SP);
  s.SP = (s.SP + 1) & 0xFFFF;
  return v;
}

inline uint32_t Pop16(CpuState& s) {
  uint32_t v = ReadMemory(s.SP) | (static_cast<uint32_t>(ReadMemory(s.SP + 1)) << 8);
  s.SP = (s.SP + 2) & 0xFFFF;
  return v;
}

inline uint32_t PopReturn(CpuState& s) {
  uint32_t v = ReadMemory(s.SP) | (static_cast<uint32_t>(ReadMemory(s.SP + 1)) << 8) |
               (static_cast<uint32_t>(ReadMemory(s.SP + 2)) << 16);
  s.SP = (s.SP + 3) & 0xFFFF;
  return v;
}

// ---- Relative branches; PC is the address of the (low) displacement byte ----

inline uint32_t Rel8Target(const CpuState& s) { return s.PC + SignedByte(ReadMemory(s.PC)); }

// s = displacement + 1 (1..65536); bit 15 of s set means backwards. So 0x7FFF goes
// 32768 back and 0xFFFF goes 65536 forward.
inline uint32_t Rel16Target(const CpuState& s) {
  uint32_t sv = FetchWord(s) + 1;
  return (sv & 0x8000) ? s.PC + sv - 0x10000 : s.PC + sv;
}

// ---- Overflow tests on 8-bit values ----

inline uint32_t OverflowAdd(uint32_t a, uint32_t b, uint32_t r) { return ((~(a ^ b) & (b ^ r)) >> 7) & 1; }
// Set when a and b differ in sign and r has the sign of a.
inline uint32_t OverflowSub(uint32_t a, uint32_t b, uint32_t r) { return (((a ^ b) & (b ^ r)) >> 7) & 1; }

// ---- Flag rules. r is unreduced unless the rule says otherwise. ----

inline void FlagsAdd8(CpuState& s, uint32_t a, uint32_t b, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFF) == 0 ? FlagZ : 0) | (r > 0xFF ? FlagC : 0) |
         (OverflowAdd(a, b, r & 0xFF) << 2) | (((r >> 7) & 1) << 3);
}

// C means no borrow: set unless r has a bit above bit 7.
inline void FlagsSub8(CpuState& s, uint32_t a, uint32_t b, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFF) == 0 ? FlagZ : 0) | ((r >> 8) == 0 ? FlagC : 0) |
         (OverflowSub(a, b, r & 0xFF) << 2) | (((r >> 7) & 1) << 3);
}

// The one-byte page's CP: as FlagsSub8 with V cleared.
inline void FlagsCmp8(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFF) == 0 ? FlagZ : 0) | ((r >> 8) == 0 ? FlagC : 0) |
         (((r >> 7) & 1) << 3);
}

inline void FlagsLogic8(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~(FlagZ | FlagN)) | (r == 0 ? FlagZ : 0) | (((r >> 7) & 1) << 3);
}

inline void FlagsTest8(CpuState& s, uint32_t r) { s.SC = (s.SC & ~(FlagZ | FlagC)) | (r == 0 ? FlagZ : 0); }

// INC and DEC take the stored, reduced result.
inline void FlagsInc8(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? (FlagZ | FlagC) : 0) | (((r >> 7) & 1) << 3);
}

inline void FlagsDec8(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? FlagZ : 0) | (r != 0xFF ? FlagC : 0) | (((r >> 7) & 1) << 3);
}

inline void FlagsAdd16(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFFFF) == 0 ? FlagZ : 0) | (r > 0xFFFF ? FlagC : 0) |
         (((r >> 15) & 1) << 3);
}

inline void FlagsSub16(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | ((r & 0xFFFF) == 0 ? FlagZ : 0) | ((r >> 16) == 0 ? FlagC : 0) |
         (((r >> 15) & 1) << 3);
}

inline void FlagsInc16(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? (FlagZ | FlagC) : 0) | (((r >> 15) & 1) << 3);
}

inline void FlagsDec16(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? FlagZ : 0) | (r != 0xFFFF ? FlagC : 0) | (((r >> 15) & 1) << 3);
}

inline uint32_t CarryIn(const CpuState& s) { return (s.SC >> 1) & 1; }

// ---- Arithmetic shared by the opcode pages ----
// Each forms r in 32 bits, keeps it in LastResult, applies its flag rule and returns the
// stored (reduced) value. a and b are the operands as the instruction found them; ADC and
// SBC take C as found, so an SBC after a SUB that did not borrow subtracts one more.

inline uint32_t Add8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a + b;
  s.LastResult = r;
  FlagsAdd8(s, a, b, r);
  return r & 0xFF;
}

inline uint32_t Adc8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a + b + CarryIn(s);
  s.LastResult = r;
  FlagsAdd8(s, a, b, r);
  return r & 0xFF;
}

inline uint32_t Sub8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a - b;
  s.LastResult = r;
  FlagsSub8(s, a, b, r);
  return r & 0xFF;
}

inline uint32_t Sbc8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a - b - CarryIn(s);
  s.LastResult = r;
  FlagsSub8(s, a, b, r);
  return r & 0xFF;
}

// The compare whose V is always cleared; nothing is stored.
inline void Cmp8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a - b;
  s.LastResult = r;
  FlagsCmp8(s, r);
}

inline uint32_t And8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a & b;
  s.LastResult = r;
  FlagsLogic8(s, r);
  return r;
}

inline uint32_t Or8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a | b;
  s.LastResult = r;
  FlagsLogic8(s, r);
  return r;
}

inline uint32_t Xor8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a ^ b;
  s.LastResult = r;
  FlagsLogic8(s, r);
  return r;
}

// BIT: an AND whose result is only tested.
inline void Test8(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a & b;
  s.LastResult = r;
  FlagsTest8(s, r);
}

inline uint32_t Inc8(CpuState& s, uint32_t a) {
  s.LastResult = a + 1;
  uint32_t r = (a + 1) & 0xFF;
  FlagsInc8(s, r);
  return r;
}

inline uint32_t Dec8(CpuState& s, uint32_t a) {
  s.LastResult = a - 1;
  uint32_t r = (a - 1) & 0xFF;
  FlagsDec8(s, r);
  return r;
}

// a and b are 16-bit values (the page byte is not part of them).
inline uint32_t Add16(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a + b;
  s.LastResult = r;
  FlagsAdd16(s, r);
  return r & 0xFFFF;
}

inline uint32_t Sub16(CpuState& s, uint32_t a, uint32_t b) {
  uint32_t r = a - b;
  s.LastResult = r;
  FlagsSub16(s, r);
  return r & 0xFFFF;
}

inline uint32_t Inc16(CpuState& s, uint32_t a) {
  s.LastResult = a + 1;
  uint32_t r = (a + 1) & 0xFFFF;
  FlagsInc16(s, r);
  return r;
}

inline uint32_t Dec16(CpuState& s, uint32_t a) {
  s.LastResult = a - 1;
  uint32_t r = (a - 1) & 0xFFFF;
  FlagsDec16(s, r);
  return r;
}

// ---- End of the shared arithmetic ----

// ---- Register pieces; writes keep the page byte above ----

inline uint32_t RegA(const CpuState& s) { return s.BA & 0xFF; }
inline uint32_t RegB(const CpuState& s) { return (s.BA >> 8) & 0xFF; }
inline uint32_t RegL(const CpuState& s) { return s.HL & 0xFF; }
inline uint32_t RegH(const CpuState& s) { return (s.HL >> 8) & 0xFF; }
inline void SetA(CpuState& s, uint32_t v) { s.BA = (s.BA & 0xFF00) | (v & 0xFF); }
inline void SetB(CpuState& s, uint32_t v) { s.BA = (s.BA & 0x00FF) | ((v & 0xFF) << 8); }
inline void SetL(CpuState& s, uint32_t v) { s.HL = (s.HL & 0xFFFF00) | (v & 0xFF); }
inline void SetH(CpuState& s, uint32_t v) { s.HL = (s.HL & 0xFF00FF) | ((v & 0xFF) << 8); }
// The 16 bits of HL, IX or IY, keeping the page byte.
inline void SetLow16(uint32_t& reg, uint32_t v) { reg = (reg & 0xFF0000) | (v & 0xFFFF); }
// A page register (EP, XP or YP) above the 16 bits.
inline void SetPage(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFF) | ((v & 0xFF) << 16); }

// ---- Flag rules of the CE page's shifts, multiply and divide ----

// r is the 8-bit result, carry the bit that left the operand. SLA and most SRA forms clear
// V; the other shifts and rotates leave it as it was.
inline void FlagsShift8(CpuState& s, uint32_t r, uint32_t carry, bool clearV) {
  const uint32_t kept = clearV ? ~FlagsZCVN : ~(FlagZ | FlagC | FlagN);
  s.SC = (s.SC & kept) | (r == 0 ? FlagZ : 0) | ((carry & 1) << 1) | (((r >> 7) & 1) << 3);
}

// r is the 16-bit product or quotient; C and V always end up clear.
inline void FlagsMulDiv16(CpuState& s, uint32_t r) {
  s.SC = (s.SC & ~FlagsZCVN) | (r == 0 ? FlagZ : 0) | (((r >> 15) & 1) << 3);
}
