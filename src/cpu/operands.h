// SPDX-License-Identifier: MIT
// Operands and addressing: how the opcode pages reach the bus, the operand fetches, the
// effective addresses, the stack, the relative branches and the register pieces.
//
// The pages are templates over a bus policy, a small value passed to every handler with
// four calls: Code (an opcode or operand byte), Read (a data byte), Write (a data
// store) and Unimplemented (the hook for an instruction not carried out). Each holds the
// machine it reaches. DirectCodeBus below is the run loop's, PlainBus its exact one; debug_step.cpp has
// one that also records each access. A policy only observes: every access still goes to
// ReadMemory and WriteMemory (or, where that is exact, the array) with the address exactly
// as the instruction forms it.
//
// They are templates over the register record too (State): anything with CpuState's
// fields. The debug step works on a CpuState; the run loop on a record of its own that
// keeps some fields in machine registers and the rest in memory (cpu.cpp).
#pragma once

#include <cstdint>

#include "bus/memory.h"
#include "cpu/cpu_state.h"

// The exact bus: nothing between the CPU and ReadMemory/WriteMemory.
struct PlainBus {
  Machine* m;
  ZV_INLINE uint8_t Code(uint32_t address) const { return ReadMemory(*m, address); }
  ZV_INLINE uint8_t Read(uint32_t address) const { return ReadMemory(*m, address); }
  ZV_INLINE void Write(uint32_t address, uint8_t value) const { WriteMemory(*m, address, value); }
  ZV_INLINE void Unimplemented(int32_t code) const { UnimplementedOpcode(*m, code); }
};

// An instruction's bytes, up to four from its first, are read straight from the array
// where none of them can be one of the bus's two special registers or lie past the top:
// for a first byte below the I/O page or in the cartridge area up to 0xFFFFC. There
// EmuMemory[address] is exactly what ReadMemory returns.
constexpr uint32_t LastDirectCodeAddress = AddressMask - 3;
ZV_INLINE bool DirectCodeFetch(uint32_t pc) {
  return pc - CartridgeStart <= LastDirectCodeAddress - CartridgeStart || pc < IoStart;
}

// The run loop's bus for an instruction that DirectCodeFetch allows: its code bytes from
// the array, its data through the bus.
struct DirectCodeBus {
  Machine* m;
  ZV_INLINE uint8_t Code(uint32_t address) const { return m->EmuMemory[address]; }
  ZV_INLINE uint8_t Read(uint32_t address) const { return ReadMemory(*m, address); }
  ZV_INLINE void Write(uint32_t address, uint8_t value) const { WriteMemory(*m, address, value); }
  ZV_INLINE void Unimplemented(int32_t code) const { UnimplementedOpcode(*m, code); }
};

// ---- Register pieces; writes keep the page byte above ----

template <class State>
ZV_INLINE uint32_t RegA(const State& s) { return s.BA & 0xFF; }
template <class State>
ZV_INLINE uint32_t RegB(const State& s) { return (s.BA >> 8) & 0xFF; }
template <class State>
ZV_INLINE uint32_t RegL(const State& s) { return s.HL & 0xFF; }
template <class State>
ZV_INLINE uint32_t RegH(const State& s) { return (s.HL >> 8) & 0xFF; }
template <class State>
ZV_INLINE void SetA(State& s, uint32_t v) { s.BA = (s.BA & 0xFF00) | (v & 0xFF); }
template <class State>
ZV_INLINE void SetB(State& s, uint32_t v) { s.BA = (s.BA & 0x00FF) | ((v & 0xFF) << 8); }
template <class State>
ZV_INLINE void SetL(State& s, uint32_t v) { s.HL = (s.HL & 0xFFFF00) | (v & 0xFF); }
template <class State>
ZV_INLINE void SetH(State& s, uint32_t v) { s.HL = (s.HL & 0xFF00FF) | ((v & 0xFF) << 8); }
// The 16 bits of HL, IX or IY, keeping the page byte.
ZV_INLINE void SetLow16(uint32_t& reg, uint32_t v) { reg = (reg & 0xFF0000) | (v & 0xFFFF); }
// A page register (EP, XP or YP) above the 16 bits.
ZV_INLINE void SetPage(uint32_t& reg, uint32_t v) { reg = (reg & 0xFFFF) | ((v & 0xFF) << 16); }

// A, B, L, H by number, as two bits of an opcode number them.
template <unsigned R, class State>
ZV_INLINE uint32_t GetByte(const State& s) {
  if constexpr (R == 0) return RegA(s);
  else if constexpr (R == 1) return RegB(s);
  else if constexpr (R == 2) return RegL(s);
  else return RegH(s);
}

template <unsigned R, class State>
ZV_INLINE void SetByte(State& s, uint32_t v) {
  if constexpr (R == 0) SetA(s, v);
  else if constexpr (R == 1) SetB(s, v);
  else if constexpr (R == 2) SetL(s, v);
  else SetH(s, v);
}

// BA, HL, IX, IY by number: the fields whose low 16 bits the 16-bit instructions work on.
// The page byte above them (always 0 for BA) is never part of a 16-bit operand, and
// SetLow16 keeps it.
template <unsigned R, class State>
ZV_INLINE uint32_t& Wide(State& s) {
  if constexpr (R == 0) return s.BA;
  else if constexpr (R == 1) return s.HL;
  else if constexpr (R == 2) return s.IX;
  else return s.IY;
}

template <unsigned R, class State>
ZV_INLINE uint32_t Low16(State& s) { return Wide<R>(s) & 0xFFFF; }

// ---- Operands ----

// nn at PC, mm at PC+1; PC not moved.
template <class Bus, class State>
ZV_INLINE uint32_t FetchWord(const State& s, Bus bus) {
  const uint32_t nn = bus.Code(s.PC);
  return nn | (static_cast<uint32_t>(bus.Code(s.PC + 1)) << 8);
}

template <class State>
ZV_INLINE uint32_t EpBase(const State& s) { return s.HL & 0xFF0000; }

// [BR:ll]: EP page, BR high byte, ll at PC. Not reduced to 20 bits.
template <class Bus, class State>
ZV_INLINE uint32_t AddrBR(const State& s, Bus bus) { return EpBase(s) + s.BR + bus.Code(s.PC); }

// [nnnn]: EP page, nnnn at PC. Not reduced to 20 bits.
template <class Bus, class State>
ZV_INLINE uint32_t AddrAbs(const State& s, Bus bus) { return EpBase(s) + FetchWord(s, bus); }

ZV_INLINE uint32_t SignedByte(uint32_t b) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
}

// The displaced forms carry into and borrow from the page byte, then fold to 20 bits.
template <class Bus, class State>
ZV_INLINE uint32_t AddrIXd(const State& s, Bus bus) { return (s.IX + SignedByte(bus.Code(s.PC))) & AddressMask; }
template <class Bus, class State>
ZV_INLINE uint32_t AddrIYd(const State& s, Bus bus) { return (s.IY + SignedByte(bus.Code(s.PC))) & AddressMask; }
template <class State>
ZV_INLINE uint32_t AddrIXL(const State& s) { return (s.IX + SignedByte(s.HL & 0xFF)) & AddressMask; }
template <class State>
ZV_INLINE uint32_t AddrIYL(const State& s) { return (s.IY + SignedByte(s.HL & 0xFF)) & AddressMask; }

// A word at an address as formed: the high byte at address + 1 with no reduction, so a
// word at offset 0xFFFF of a page reaches into the next page.
template <class Bus>
ZV_INLINE uint32_t ReadWord(uint32_t address, Bus bus) {
  const uint32_t low = bus.Read(address);
  return low | (static_cast<uint32_t>(bus.Read(address + 1)) << 8);
}

template <class Bus>
ZV_INLINE void WriteWord(uint32_t address, uint32_t value, Bus bus) {
  bus.Write(address, static_cast<uint8_t>(value));
  bus.Write(address + 1, static_cast<uint8_t>(value >> 8));
}

// ---- Stack: page 0, addresses SP.. exactly as computed ----

template <class Bus, class State>
ZV_INLINE void Push8(State& s, uint32_t value, Bus bus) {
  s.SP = (s.SP - 1) & 0xFFFF;
  bus.Write(s.SP, static_cast<uint8_t>(value));
}

template <class Bus, class State>
ZV_INLINE void Push16(State& s, uint32_t value, Bus bus) {
  s.SP = (s.SP - 2) & 0xFFFF;
  WriteWord(s.SP, value, bus);
}

// A call's return address: bits 0-23 of the value, low byte first.
template <class Bus, class State>
ZV_INLINE void PushReturn(State& s, uint32_t address, Bus bus) {
  s.SP = (s.SP - 3) & 0xFFFF;
  bus.Write(s.SP, static_cast<uint8_t>(address));
  bus.Write(s.SP + 1, static_cast<uint8_t>(address >> 8));
  bus.Write(s.SP + 2, static_cast<uint8_t>(address >> 16));
}

template <class Bus, class State>
ZV_INLINE uint32_t Pop8(State& s, Bus bus) {
  const uint32_t v = bus.Read(s.SP);
  s.SP = (s.SP + 1) & 0xFFFF;
  return v;
}

template <class Bus, class State>
ZV_INLINE uint32_t Pop16(State& s, Bus bus) {
  const uint32_t v = ReadWord(s.SP, bus);
  s.SP = (s.SP + 2) & 0xFFFF;
  return v;
}

// Bits 0-23 from SP, SP+1 and SP+2 as computed.
template <class Bus>
ZV_INLINE uint32_t ReadReturn(uint32_t sp, Bus bus) {
  const uint32_t low = ReadWord(sp, bus);
  return low | (static_cast<uint32_t>(bus.Read(sp + 2)) << 16);
}

template <class Bus, class State>
ZV_INLINE uint32_t PopReturn(State& s, Bus bus) {
  const uint32_t v = ReadReturn(s.SP, bus);
  s.SP = (s.SP + 3) & 0xFFFF;
  return v;
}

// ---- Relative branches; PC is the address of the (low) displacement byte ----
// The targets folded to 20 bits, as every PC an instruction forms is folded where it is
// formed (so that the run loop's dispatch needs no fold of its own).

template <class Bus, class State>
ZV_INLINE uint32_t Rel8Target(const State& s, Bus bus) {
  return (s.PC + SignedByte(bus.Code(s.PC))) & AddressMask;
}

// s = displacement + 1 (1..65536); bit 15 of s set means backwards. So 0x7FFF goes
// 32768 back and 0xFFFF goes 65536 forward.
template <class Bus, class State>
ZV_INLINE uint32_t Rel16Target(const State& s, Bus bus) {
  const uint32_t sv = FetchWord(s, bus) + 1;
  return ((sv & 0x8000) ? s.PC + sv - 0x10000 : s.PC + sv) & AddressMask;
}
