// Fuzzes the machine: any image, put into the address space as the loader puts it, runs a
// few frames of slices one instruction at a time. After every instruction the CPU record
// keeps its invariants; the address and undefined-behaviour sanitizers catch any access
// that leaves EmuMemory or the machine's other arrays.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu/cpu.h"
#include "display/lcd.h"
#include "machine/cartridge.h"
#include "machine/frame_driver.h"
#include "machine/memory.h"

namespace {

constexpr int FramesPerInput = 3;
constexpr int InstructionsPerSlice = SliceBudget / 4;

void Fail(const char* what, const CpuState& s) {
  std::fprintf(stderr,
               "CPU invariant broken: %s\n  PC=%05X SP=%X BA=%X HL=%X IX=%X IY=%X BR=%X SC=%X\n",
               what, s.PC, s.SP, s.BA, s.HL, s.IX, s.IY, s.BR, s.SC);
  std::abort();
}

void CheckInvariants(const CpuState& s) {
  if (s.PC > 0xFFFFF) Fail("PC above 0xFFFFF", s);
  if (s.SP > 0xFFFF) Fail("SP above 0xFFFF", s);
  if (s.BA > 0xFFFF) Fail("BA above 0xFFFF", s);
  if (s.SC > 0xFF) Fail("SC above 0xFF", s);
  if (s.BR > 0xFF00 || (s.BR & 0xFF) != 0) Fail("BR not a multiple of 256 below 0x10000", s);
  if ((s.HL | s.IX | s.IY) & 0xFF000000u) Fail("bits 24-31 of HL, IX or IY set", s);
}

// The loader's steps after the file is read, on bytes held in memory.
void PutImage(const uint8_t* data, std::size_t size) {
  std::memset(EmuMemory, 0, sizeof EmuMemory);
  std::memcpy(EmuMemory, data, size < CartridgeMaxBytes ? size : CartridgeMaxBytes);
  TimerSliceCount = 0;
  std::memset(EmuMemory + RamStart, 0, RegLcdData - RamStart);
  EmuMemory[RegKeys] = 0xFF;
  Cpu.BudgetReload = SliceBudget;
  Cpu.BudgetCounter = SliceBudget;
  LcdContrast = 31;
  ResetCpu(Cpu);
}

// The frame driver's timer counting after a slice.
void StepTimers() {
  if (EmuMemory[RegTimer8Control] & 1) ++EmuMemory[RegTimer8];
  if (++TimerSliceCount < 256) return;
  TimerSliceCount = 0;
  if ((EmuMemory[RegTimer24Control] & 1) && ++EmuMemory[RegTimer24Low] == 0 && ++EmuMemory[RegTimer24Mid] == 0)
    ++EmuMemory[RegTimer24High];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  PutImage(data, size);
  // The image's last byte, if any, holds the buttons for the run (bit i = KeyState[i]).
  const uint8_t keys = size > 0 ? data[size - 1] : 0;
  for (int i = 0; i < KeyCount; ++i) KeyState[i].store((keys >> (i & 7)) & 1, std::memory_order_relaxed);
  CheckInvariants(Cpu);
  for (int frame = 0; frame < FramesPerInput; ++frame) {
    for (int slice = 0; slice < SlicesPerFrame; ++slice) {
      EmuMemory[RegDisplayStatus] = static_cast<uint8_t>(
          slice < LinesPerFrame ? EmuMemory[RegDisplayStatus] & ~0x10 : EmuMemory[RegDisplayStatus] | 0x10);
      for (int i = 0; i < InstructionsPerSlice; ++i) {
        // A budget of 1 runs exactly one instruction; a reload of 0 keeps it from running more.
        Cpu.BudgetReload = 0;
        Cpu.BudgetCounter = 1;
        RunCpu(Cpu);
        CheckInvariants(Cpu);
      }
      if (slice < LinesPerFrame) RenderLcdLine(LcdPixels, slice);
      StepTimers();
    }
  }
  return 0;
}
