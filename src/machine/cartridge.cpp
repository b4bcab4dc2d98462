// SPDX-License-Identifier: MIT
// Cartridge images and machine reset.
#include "machine/cartridge.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bus/memory.h"
#include "files/files.h"
#include "machine/frame.h"

bool ReadCartridgeImage(const std::string& path, std::string& image) {
  image.clear();
  if (ReadWholeFile(path, CartridgeMaxBytes, image, OverCap::Cut)) return true;
  image.clear();
  return false;
}

void ResetCpu(CpuState& state) {
  state.BA = 0;
  state.HL = 0;
  state.IX = 0;
  state.IY = 0;
  state.BR = 0;
  state.SC = 0;
  state.SP = 0x2000;  // just above RAM: the stack grows down from its top
  state.PC = 0x009A;
  state.CpuEnabled = 1;
  state.BudgetCounter = state.BudgetReload;
}

void ResetMachine(Machine& m) {
  m.LcdContrast = LcdContrastAtReset;
  ResetCpu(m.Cpu);
  m.RumbleActive.store(0, std::memory_order_relaxed);
  m.TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  m.ToneVolume.store(0, std::memory_order_relaxed);
}

void InsertImage(Machine& m, const uint8_t* image, std::size_t size) {
  DropDecodedCode(m);
  std::memset(m.EmuMemory, 0, sizeof m.EmuMemory);
  size = std::min(size, CartridgeMaxBytes);
  if (size != 0) std::memcpy(m.EmuMemory, image, size);
  m.CartridgeCrc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), m.EmuMemory, static_cast<uInt>(size)));
  m.TimerSliceCount = 0;
  // RAM and the I/O block start clear whatever the image held there; the LCD data port
  // at 0x20FF is left alone.
  std::memset(m.EmuMemory + RamStart, 0, RegLcdData - RamStart);
  m.EmuMemory[RegKeys] = 0xFF;
  GiveSliceBudget(m);
  ResetMachine(m);
}
