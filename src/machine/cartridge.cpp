// Cartridge loading and machine reset.
#include "machine/cartridge.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "files/files.h"

#include "machine/frame_driver.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/outputs.h"
#include "machine/rewind.h"

uint32_t CartridgeCrc = 0;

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

void ResetMachine() {
  LcdContrast = LcdContrastAtReset;
  ResetCpu(Cpu);
  RumbleActive.store(0, std::memory_order_relaxed);
  TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  ToneVolume.store(0, std::memory_order_relaxed);
}

void InsertImage(const uint8_t* image, std::size_t size) {
  std::memset(EmuMemory, 0, sizeof EmuMemory);
  size = std::min(size, CartridgeMaxBytes);
  if (size != 0) std::memcpy(EmuMemory, image, size);
  CartridgeCrc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), EmuMemory, static_cast<uInt>(size)));
  TimerSliceCount = 0;
  // RAM and the I/O block start clear whatever the image held there; the LCD data port
  // at 0x20FF is left alone.
  std::memset(EmuMemory + RamStart, 0, RegLcdData - RamStart);
  EmuMemory[RegKeys] = 0xFF;
  GiveSliceBudget();
  ResetMachine();
}

bool LoadCartridge(const std::string& path) {
  // Read whole before the machine is touched, outside the lock: a path that is not a
  // regular file (a FIFO, a device, a directory) or a failed read changes nothing. The
  // image is cut at the end of the address space.
  std::string image;
  if (!ReadWholeFile(path, CartridgeMaxBytes, image, OverCap::Cut)) {
    ShowMessage("Cant open file!", "Error");
    return false;
  }
  std::lock_guard<std::mutex> lock(SliceLock);
  InsertImage(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  Running.store(true, std::memory_order_relaxed);
  // The ring's frames are the last cartridge's.
  ClearRewindLocked();
  return true;
}

void ResetCommand() {
  std::lock_guard<std::mutex> lock(SliceLock);
  if (!Running.load(std::memory_order_relaxed)) return;
  ResetMachine();
}

void StopCommand() { Running.store(false, std::memory_order_relaxed); }
