// Cartridge loading and machine reset.
#include "machine/cartridge.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "files/files.h"

#include "machine/frame_driver.h"
#include "bus/memory.h"
#include "machine/platform.h"
#include "machine/outputs.h"
#include "machine/rewind.h"

namespace {

void RestTone() {
  TonePreset.store(TonePresetSilent, std::memory_order_relaxed);
  ToneVolume.store(0, std::memory_order_relaxed);
}

}  // namespace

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

bool LoadCartridge(const std::string& path) {
  // Read whole before the machine is touched, outside the lock: a path that is not a
  // regular file (a FIFO, a device, a directory) or a failed read changes nothing. The
  // image is cut at the end of the address space.
  std::string image;
  if (!ReadWholeFile(path, CartridgeMaxBytes, image, OverCap::Cut)) {
    ShowMessage("Cant open file!", "Error");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(SliceLock);
    std::memset(EmuMemory, 0, sizeof EmuMemory);
    std::memcpy(EmuMemory, image.data(), image.size());
    CartridgeCrc = static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), EmuMemory, static_cast<uInt>(image.size())));
    TimerSliceCount = 0;
    // RAM and the I/O block start clear whatever the image held there; the LCD data
    // port at 0x20FF is left alone.
    std::memset(EmuMemory + RamStart, 0, RegLcdData - RamStart);
    EmuMemory[RegKeys] = 0xFF;
    Cpu.BudgetReload = SliceBudget;
    Cpu.BudgetCounter = SliceBudget;
    LcdContrast = 31;
    ResetCpu(Cpu);
    Running.store(true, std::memory_order_relaxed);
    RumbleActive.store(0, std::memory_order_relaxed);
    RestTone();
    // The ring's frames are the last cartridge's.
    ClearRewindLocked();
  }
  return true;
}

void ResetCommand() {
  std::lock_guard<std::mutex> lock(SliceLock);
  if (!Running.load(std::memory_order_relaxed)) return;
  LcdContrast = 31;
  ResetCpu(Cpu);
  RumbleActive.store(0, std::memory_order_relaxed);
  RestTone();
}

void StopCommand() { Running.store(false, std::memory_order_relaxed); }
