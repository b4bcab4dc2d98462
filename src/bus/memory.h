// SPDX-License-Identifier: MIT
// The emulated 20-bit address space and the CPU's bus onto it, with the I/O registers'
// side effects. ReadMemory and WriteMemory are the hottest calls of the program.
#pragma once

#include <cstdint>

#include "bus/machine.h"

// Region boundaries.
constexpr uint32_t RamStart = 0x1000;
constexpr uint32_t IoStart = 0x2000;
constexpr uint32_t CartridgeStart = 0x2100;

// I/O registers with a rule of their own or a user outside the CPU.
constexpr uint32_t RegTimer24Control = 0x2008;
constexpr uint32_t RegTimer24Low = 0x2009;
constexpr uint32_t RegTimer24Mid = 0x200A;
constexpr uint32_t RegTimer24High = 0x200B;
constexpr uint32_t RegTimer8Control = 0x2040;
constexpr uint32_t RegTimer8 = 0x2041;
constexpr uint32_t RegKeys = 0x2052;
constexpr uint32_t RegDisplayMode = 0x2080;
constexpr uint32_t RegDisplayEnable = 0x2081;
constexpr uint32_t RegTileBaseLow = 0x2082;
constexpr uint32_t RegTileBaseHigh = 0x2083;
constexpr uint32_t RegScrollY = 0x2085;
constexpr uint32_t RegScrollX = 0x2086;
constexpr uint32_t RegDisplayStatus = 0x208A;
constexpr uint32_t RegLcdCommand = 0x20FE;
constexpr uint32_t RegLcdData = 0x20FF;

// The LCD controller command that makes the data port address the contrast.
constexpr int32_t LcdCommandContrast = 0x81;

// The key register: active low, one bit per button (Shake has none).
inline uint8_t ReadKeyRegister(const Machine& m) {
  static constexpr uint8_t Masks[8] = {
      0x20,  // Left
      0x40,  // Right
      0x08,  // Up
      0x10,  // Down
      0x01,  // A
      0x02,  // B
      0x04,  // C
      0x80,  // Power
  };
  uint8_t value = 0;
  for (int i = 0; i < 8; ++i) {
    if (m.KeyState[i].load(std::memory_order_relaxed) == 0) value |= Masks[i];
  }
  return value;
}

// Register writes with side effects; out of line, they are rare.
void WriteIoRegister(Machine& m, uint32_t address, uint8_t value);

// The key register and the LCD data port, the two reads with a rule of their own.
// Out of line: the CPU's reads are inlined everywhere, and these are rare.
[[gnu::noinline, gnu::cold]] uint8_t ReadSpecialRegister(const Machine& m, uint32_t address);

// The CPU's read: the two special registers are matched on the whole address, before
// the fold to 20 bits. No side effects. 0x2052 and 0x20FF differ only in the bits of
// 0xAD, so one test finds the 32 addresses that may be either.
inline uint8_t ReadMemory(const Machine& m, uint32_t address) {
  if ((address | 0xAD) == (RegLcdData | 0xAD)) [[unlikely]] {
    if (address == RegKeys || address == RegLcdData) return ReadSpecialRegister(m, address);
  }
  return m.EmuMemory[address & AddressMask];
}

// The CPU's write: RAM stores, I/O follows the register rules, everything else
// (the low area, the cartridge, anything above 0xFFFFF) is dropped.
inline void WriteMemory(Machine& m, uint32_t address, uint8_t value) {
  if (address - RamStart < (IoStart - RamStart)) [[likely]] {
    m.EmuMemory[address] = value;
    return;
  }
  if (address - IoStart < (CartridgeStart - IoStart)) WriteIoRegister(m, address, value);
}
