// SPDX-License-Identifier: MIT
// The emulated frame: its slices, lines and timers.
#include "machine/frame.h"

#include "bus/memory.h"
#include "cpu/cpu.h"
#include "display/lcd.h"

namespace {

void RunCpuSlice(Machine& m) { RunCpu(m); }
void RenderIntoLcdPixels(Machine& m, int line) { RenderLcdLine(m, m.LcdPixels, line); }
void NoEndOfFrameStep(Machine&) {}

// The timers' registers, in the I/O block.
constexpr uint32_t Timer24Enable = 0x01;
constexpr uint32_t Timer8Enable = 0x01;
constexpr uint32_t Timer24SlicesPerStep = 256;

// The timers after each slice: the 8-bit one every slice, the 24-bit one every 256th.
void CountTimers(Machine& m) {
  uint8_t* memory = m.EmuMemory;
  ++m.TimerSliceCount;
  if (memory[RegTimer8Control] & Timer8Enable) ++memory[RegTimer8];
  if (m.TimerSliceCount >= Timer24SlicesPerStep) {
    m.TimerSliceCount = 0;
    if (memory[RegTimer24Control] & Timer24Enable) {
      // Little-endian, each byte carrying into the next; the high byte wraps alone.
      if (++memory[RegTimer24Low] == 0 && ++memory[RegTimer24Mid] == 0) ++memory[RegTimer24High];
    }
  }
}

// The slice's steps, written once: RunFrame's loop inlines them, and a debugger's frame
// takes them through BeginSlice and EndSlice.
inline void BeginSliceSteps(Machine& m, int slice) {
  uint8_t& status = m.EmuMemory[RegDisplayStatus];
  status = slice < LinesPerFrame ? status & ~DisplayStatusLateHalf : status | DisplayStatusLateHalf;
  GiveSliceBudget(m);
}

inline void EndSliceSteps(Machine& m, Screen& screen, const FrameSteps& steps, std::atomic<uint32_t>* slicesRun,
                          int slice) {
  if (slicesRun != nullptr) slicesRun->fetch_add(1, std::memory_order_relaxed);
  if (slice < LinesPerFrame) {
    steps.RenderLine(m, slice);
    steps.StoreLine(m, screen, slice);
  }
  CountTimers(m);
}

}  // namespace

FrameSteps DefaultFrameSteps() {
  return FrameSteps{RunCpuSlice, RenderIntoLcdPixels, StoreLcdLine, NoEndOfFrameStep, PresentFrame, BlankLcdArea};
}

void GiveSliceBudget(Machine& m) {
  m.Cpu.BudgetReload = SliceBudget;
  m.Cpu.BudgetCounter = SliceBudget;
}

void BeginSlice(Machine& m, int slice) { BeginSliceSteps(m, slice); }

void EndSlice(const FrameContext& frame, int slice) {
  EndSliceSteps(*frame.machine, *frame.screen, frame.steps, frame.slicesRun, slice);
}

void RunFrame(const FrameContext& frame, bool present) {
  Machine& m = *frame.machine;
  Screen& screen = *frame.screen;
  const FrameSteps steps = frame.steps;
  for (m.SliceIndex = 0; m.SliceIndex < SlicesPerFrame; ++m.SliceIndex) {
    if (frame.sliceLock != nullptr) frame.sliceLock->lock();
    BeginSliceSteps(m, m.SliceIndex);
    steps.RunSlice(m);
    EndSliceSteps(m, screen, steps, frame.slicesRun, m.SliceIndex);
    if (frame.sliceLock != nullptr) frame.sliceLock->unlock();
  }
  steps.EndOfFrame(m);
  if (present) steps.Present(screen);
}
