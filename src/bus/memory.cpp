// The address space's storage and the I/O registers' write rules.
#include "bus/memory.h"

uint8_t EmuMemory[EmuMemorySize] = {};
int32_t LcdContrast = LcdContrastAtReset;
int32_t LcdCommandLatch = 0;

uint8_t ReadSpecialRegister(uint32_t address) {
  if (address == RegKeys) return ReadKeyRegister();
  return LcdCommandLatch == LcdCommandContrast ? static_cast<uint8_t>(LcdContrast) : 0xFF;
}

void WriteIoRegister(uint32_t address, uint8_t value) {
  switch (address) {
    case RegTimer24Control:
      // Bit 1 clears the counter once and is not kept; bit 0, the enable, is.
      if (value & 0x02) {
        EmuMemory[RegTimer24Low] = 0;
        EmuMemory[RegTimer24Mid] = 0;
        EmuMemory[RegTimer24High] = 0;
      }
      EmuMemory[RegTimer24Control] = value & 0x01;
      return;
    case RegTimer8Control:
      if (value & 0x02) EmuMemory[RegTimer8] = 0;
      EmuMemory[RegTimer8Control] = value & 0x01;
      return;
    case RegTimer24Low:
    case RegTimer8:
    case RegKeys:
      return;  // counted by the frame driver, or read from the keys
    case RegLcdCommand:
      LcdCommandLatch = value;
      return;
    case RegLcdData:
      if (LcdCommandLatch == LcdCommandContrast) LcdContrast = value & 0x3F;
      return;
    default:
      EmuMemory[address] = value;
      return;
  }
}
