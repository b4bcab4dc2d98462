// SPDX-License-Identifier: MIT
// The address space's storage and the I/O registers' write rules.
#include "bus/memory.h"

uint8_t ReadSpecialRegister(const Machine& m, uint32_t address) {
  if (address == RegKeys) return ReadKeyRegister(m);
  return m.LcdCommandLatch == LcdCommandContrast ? static_cast<uint8_t>(m.LcdContrast) : 0xFF;
}

void WriteIoRegister(Machine& m, uint32_t address, uint8_t value) {
  switch (address) {
    case RegTimer24Control:
      // Bit 1 clears the counter once and is not kept; bit 0, the enable, is.
      if (value & 0x02) {
        m.EmuMemory[RegTimer24Low] = 0;
        m.EmuMemory[RegTimer24Mid] = 0;
        m.EmuMemory[RegTimer24High] = 0;
      }
      m.EmuMemory[RegTimer24Control] = value & 0x01;
      return;
    case RegTimer8Control:
      if (value & 0x02) m.EmuMemory[RegTimer8] = 0;
      m.EmuMemory[RegTimer8Control] = value & 0x01;
      return;
    case RegTimer24Low:
    case RegTimer8:
    case RegKeys:
      return;  // counted by the frame driver, or read from the keys
    case RegLcdCommand:
      m.LcdCommandLatch = value;
      return;
    case RegLcdData:
      if (m.LcdCommandLatch == LcdCommandContrast) m.LcdContrast = value & 0x3F;
      return;
    default:
      m.EmuMemory[address] = value;
      return;
  }
}
